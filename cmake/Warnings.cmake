# merovan_warnings: the warning set every target of ours compiles with.
add_library(merovan_warnings INTERFACE)
target_compile_options(merovan_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
  -Wformat=2
  # Asio's awaitable frames trip a false positive in g++ 12.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>)
if(MEROVAN_WERROR)
  target_compile_options(merovan_warnings INTERFACE -Werror)
endif()

# merovan_add_warnings(target): attach the warning set to a target.
function(merovan_add_warnings target)
  target_link_libraries(${target} PRIVATE merovan_warnings)
endfunction()
