# Sanitizer builds apply to every target, third-party code included.
if(MEROVAN_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(MEROVAN_SANITIZE STREQUAL "thread")
  # -Wno-tsan: g++ 12 notes that TSan cannot instrument the fences of Asio's
  # fenced blocks; Asio's handler hand-over is mutex-based, which TSan sees.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
elseif(NOT MEROVAN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "MEROVAN_SANITIZE must be empty, 'address' or 'thread'")
endif()
