# merovan_warnings: the warning set every target of ours compiles with.
add_library(merovan_warnings INTERFACE)
target_compile_options(merovan_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
  -Wformat=2
  # Asio's awaitable frames trip a false positive in g++ 12.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>
  # g++ 12 at -O2 (tsan, release) reports null dereferences inside inlined
  # std::shared_ptr, Asio executor and GoogleTest code (false positives).
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<NOT:$<CONFIG:Debug>>>:-Wno-null-dereference>)
if(MEROVAN_WERROR)
  target_compile_options(merovan_warnings INTERFACE -Werror)
endif()

# merovan_add_warnings(target): attach the warning set to a target.
function(merovan_add_warnings target)
  target_link_libraries(${target} PRIVATE merovan_warnings)
endfunction()
