# qv_embed_file(<target> <file> <symbol>): compiles the bytes of <file> into <target> as
#   extern const unsigned char <symbol>[];  extern const unsigned long <symbol>_size;
# (declare them in C++ inside no namespace). The .cpp is regenerated when the file changes.
# Run as a script (-P) it writes that .cpp: -DQV_IN=<file> -DQV_OUT=<cpp> -DQV_SYMBOL=<symbol>.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${QV_IN}" hex HEX)
  string(LENGTH "${hex}" len)
  math(EXPR size "${len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  file(WRITE "${QV_OUT}.tmp"
    "// Generated from ${QV_IN}; do not edit.\n"
    "extern const unsigned char ${QV_SYMBOL}[];\n"
    "extern const unsigned long ${QV_SYMBOL}_size;\n"
    "const unsigned char ${QV_SYMBOL}[] = {\n${bytes}0};\n"
    "const unsigned long ${QV_SYMBOL}_size = ${size};\n")
  file(RENAME "${QV_OUT}.tmp" "${QV_OUT}")
  return()
endif()

function(qv_embed_file target file symbol)
  get_filename_component(abs "${file}" ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DQV_IN=${abs} -DQV_OUT=${out} -DQV_SYMBOL=${symbol}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    DEPENDS ${abs} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE ${out})
endfunction()
