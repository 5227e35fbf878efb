# Makes the man page of quorvelin from the program's own help (run as a script with cmake -P):
# help2man on the top-level help, with each command's help in a COMMANDS section, gzipped.
#   cmake -DCLI=<quorvelin> -DHELP2MAN=<help2man> -DOUT=<dir>/quorvelin.1 -P ManPage.cmake
set(commands pack create list extract info test rename remove)
set(text "[COMMANDS]\n")
foreach(command IN LISTS commands)
  execute_process(COMMAND ${CLI} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${CLI} ${command} --help failed (${rc})")
  endif()
  string(REPLACE "\\" "\\e" help "${help}")
  string(APPEND text ".SS ${command}\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${OUT}.include "${text}")
execute_process(
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr
          --name "make packaged e-books and archives, and look into them"
          --include ${OUT}.include --output ${OUT} ${CLI}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed (${rc})")
endif()
execute_process(COMMAND gzip -9nf ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed (${rc})")
endif()
