# The Linux launcher's file layout, so that a download cut anywhere inside the launcher gives
# the incomplete-download message or the kernel's refusal, never a crash (app/EarlyCheck.cpp).
#
# The kernel maps the file's segments even where the file has been cut short, and the first
# access to a page past the file's end kills the process. Before any code of ours runs, the
# kernel clears the tail of the last page of the writable data and the dynamic loader reads its
# tables and relocates the writable data; with the default layout all of that lies near the
# file's end. This layout is the toolchain's default linker script with two changes:
#  - the writable data moves from after the code and read-only data to right after the dynamic
#    linking tables at the start of the file;
#  - after it come the first check (the code and read-only data of EARLY_SOURCE, the entry point),
#    the procedure linkage table and the room for the program header table, then the code and
#    read-only data as before; the zero-filled data gets a segment of its own at the end.
# After linking, qv_program_headers moves the program header table into that room, so that the
# kernel, which reads the table before it commits to running the file, refuses a file cut
# before the table's end ("exec format error"), and the check runs whenever the table is whole.
#
# qv_launcher_layout(TARGET EARLY_SOURCE): EARLY_SOURCE is one of TARGET's sources.
function(qv_launcher_layout target early_source)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-layout)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/probe.cpp "int main() { return 0; }\n")
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} ${flags} probe.cpp -o probe -Wl,--verbose
    WORKING_DIRECTORY ${dir}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "\n=+\n(.*)\n=+\n")
    message(FATAL_ERROR "The launcher's layout needs the GNU linker's default script (-Wl,--verbose): ${err}")
  endif()
  set(script "${CMAKE_MATCH_1}")

  # Three lines mark the writable data: DATA_SEGMENT_ALIGN starts the data that has file bytes,
  # __bss_start the zero-filled data, DATA_SEGMENT_END their end.
  set(at "")
  foreach(mark "\\. = DATA_SEGMENT_ALIGN" "__bss_start = \\.;" "\\. = DATA_SEGMENT_END")
    string(REGEX MATCH "\n[^\n]*${mark}[^\n]*" line "${script}")
    string(FIND "${script}" "${line}" pos)
    if(line STREQUAL "" OR pos LESS 0)
      message(FATAL_ERROR "The linker's default script has no line matching '${mark}'")
    endif()
    string(LENGTH "${line}" length)
    list(APPEND at ${pos})
  endforeach()
  list(GET at 0 dataAt)
  list(GET at 1 bssAt)
  list(GET at 2 endAt)
  math(EXPR dataLength "${bssAt} - ${dataAt}")
  math(EXPR bssLength "${endAt} - ${bssAt}")
  math(EXPR restAt "${endAt} + ${length}")
  string(SUBSTRING "${script}" ${dataAt} ${dataLength} data)
  string(SUBSTRING "${script}" ${bssAt} ${bssLength} bss)
  string(SUBSTRING "${script}" 0 ${dataAt} head)
  string(SUBSTRING "${script}" ${restAt} -1 tail)
  # The zero-filled data stays after the read-only data, in a segment of its own with no file
  # bytes: the kernel then clears no page of the file. The data with file bytes starts on a page
  # of its own in memory as in the file, so that every address up to the table is its own file
  # offset, as kernels before 5.18 take the table's address to be.
  set(script "${head}
  . = ALIGN(CONSTANT (MAXPAGESIZE));${bss}${tail}")
  # The procedure linkage table goes with the check: a call the compiler makes for it into the C
  # library (memcpy for a loop, say) then finds everything it needs before the table too.
  string(REGEX MATCHALL "\n[ \t]*\\.plt(\\.got|\\.sec)?[ \t]*:[^\n]*" plt "${script}")
  if(plt STREQUAL "")
    message(FATAL_ERROR "The linker's default script has no .plt")
  endif()
  set(plts "")
  foreach(line IN LISTS plt)
    string(REPLACE "${line}" "" script "${script}")
    string(APPEND plts "${line}")
  endforeach()
  get_filename_component(early ${early_source} NAME)
  set(front "
  /* Zeros to the end of the page, so that the data starts on a page of its own in the file as
     in memory (see cmake/LauncherLayout.cmake). */
  .qv_align       : { BYTE(0) . = ALIGN(CONSTANT (MAXPAGESIZE)); }${data}
  . = DATA_SEGMENT_END (.);
  /* The launcher's first check, and the program header table's place (see
     cmake/LauncherLayout.cmake). */
  . = ALIGN(CONSTANT (MAXPAGESIZE));
  .qv_early       : { *${early}.o(.text .text.*) *${early}.o(.rodata .rodata.*) }${plts}
  .qv_phdrs       : { KEEP (*(.qv_phdrs)) }
  .init           :")
  string(REGEX REPLACE "\n[^\n]*\\. = ALIGN\\(CONSTANT \\(MAXPAGESIZE\\)\\);\n[ \t]*\\.init[ \t]*:"
         "${front}" moved "${script}")
  string(REPLACE "ENTRY(_start)" "ENTRY(qv_early_entry)" moved "${moved}")
  if(moved STREQUAL script OR NOT moved MATCHES "ENTRY\\(qv_early_entry\\)")
    message(FATAL_ERROR "The linker's default script has no page alignment before .init, or no ENTRY(_start)")
  endif()
  file(WRITE ${dir}/launcher.ld "/* Made by cmake/LauncherLayout.cmake from the linker's default script. */\n${moved}")

  target_link_options(${target} PRIVATE "LINKER:-T,${dir}/launcher.ld")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${dir}/launcher.ld)
  # The check runs before the program is started, with its own code and data only: no stack
  # protector, no sanitizer's instrumentation, no table of jumps among the read-only data.
  set_source_files_properties(${early_source} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS
    "-fno-stack-protector;-fno-sanitize=all;-fno-jump-tables")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND qv_program_headers $<TARGET_FILE:${target}>
    COMMENT "Moving the program header table of ${target} behind what the loader reads" VERBATIM)
  add_dependencies(${target} qv_program_headers)
endfunction()
