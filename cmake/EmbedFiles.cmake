# merovan_embed_file(target symbol file): compiles `file` into `target` as
#   extern const unsigned char <symbol>[]; extern const std::size_t <symbol>_size;
# The bytes go in through the assembler's .incbin, so no generated source grows
# with the file and the build needs no run-time file lookup.
function(merovan_embed_file target symbol file)
  get_filename_component(abs ${file} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S)
  file(WRITE ${out}.in
    "    .section .rodata\n"
    "    .global @SYMBOL@\n"
    "    .global @SYMBOL@_size\n"
    "    .balign 16\n"
    "@SYMBOL@:\n"
    "    .incbin \"@FILE@\"\n"
    "@SYMBOL@_end:\n"
    "    .byte 0\n"
    "    .balign 8\n"
    "@SYMBOL@_size:\n"
    "    .quad @SYMBOL@_end - @SYMBOL@\n"
    "    .section .note.GNU-stack,\"\",@progbits\n")
  set(SYMBOL ${symbol})
  set(FILE ${abs})
  configure_file(${out}.in ${out} @ONLY)
  set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS ${abs})
  target_sources(${target} PRIVATE ${out})
endfunction()
