# Runs COMMAND (a ;-list) and passes when it fails cleanly: exit status 1 or
# 2 (not a signal), nothing on standard output, and exactly one line on
# standard error that matches MESSAGE (for 2, a usage error, then the usage
# line).
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status MATCHES "^[12]$")
  message(FATAL_ERROR "exit status '${status}', wanted 1 or 2\n${err}")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "unexpected output: ${out}")
endif()
if(status EQUAL 2)
  string(FIND "${err}" "\nusage: qzr " usage)
  if(usage LESS 0)
    message(FATAL_ERROR "exit status 2 without the usage line:\n${err}")
  endif()
  string(SUBSTRING "${err}" 0 ${usage} first)
  set(err "${first}\n")
endif()
string(REGEX MATCHALL "\n" lines "${err}")
list(LENGTH lines count)
if(NOT count EQUAL 1 OR NOT err MATCHES "${MESSAGE}")
  message(FATAL_ERROR "wanted one line matching '${MESSAGE}', got:\n${err}")
endif()
