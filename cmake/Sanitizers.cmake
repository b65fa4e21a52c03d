# Sanitizer builds apply to every target, third-party code included.
if(MEROVAN_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(MEROVAN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT MEROVAN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "MEROVAN_SANITIZE must be empty, 'address' or 'thread'")
endif()
