# Runs a load-test host RUNS times in one of its modes against a simulator of
# its own, in a fresh folder, and fails when any run does not exit 0: a crash
# that comes once in a few runs cannot pass.
#
#   cmake -DHOST="prog;args" -DMODE=exit -DRUNS=50 -DSIMULATOR=qzr-terminal
#         -DLIBRARY=path [-DPATH_PREFIX=Z:] -P run_hosts.cmake
foreach(var HOST MODE RUNS SIMULATOR LIBRARY)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_hosts.cmake: ${var} not given")
  endif()
endforeach()

if(DEFINED ENV{TMPDIR})
  set(base $ENV{TMPDIR})
else()
  set(base /tmp)
endif()
# A folder no one else has: a random name, taken again if it exists.
foreach(attempt RANGE 100)
  string(RANDOM LENGTH 12 ALPHABET abcdefghijklmnopqrstuvwxyz0123456789 name)
  set(dir ${base}/qzr-load-${name})
  if(NOT EXISTS ${dir})
    file(MAKE_DIRECTORY ${dir})
    break()
  endif()
endforeach()

set(announce ${dir}/simulator.announce)
execute_process(COMMAND ${SIMULATOR} --control 0 --announce ${announce} --detach --lifetime 900
                RESULT_VARIABLE started OUTPUT_QUIET TIMEOUT 60)
if(NOT started EQUAL 0 OR NOT EXISTS ${announce})
  file(REMOVE_RECURSE ${dir})
  message(FATAL_ERROR "the simulator did not start: ${started}")
endif()

set(failures 0)
set(first_failure "")
set(slowest 0)
foreach(run RANGE 1 ${RUNS})
  string(TIMESTAMP started "%s")
  # Into files: wine's own processes, when a run starts them, inherit the
  # output and would hold a pipe open for seconds after the host is gone.
  execute_process(COMMAND ${HOST} ${MODE} ${PATH_PREFIX}${announce} ${LIBRARY}
                  RESULT_VARIABLE result OUTPUT_FILE ${dir}/out.txt ERROR_FILE ${dir}/err.txt TIMEOUT 120)
  file(READ ${dir}/out.txt out)
  file(READ ${dir}/err.txt err)
  string(TIMESTAMP ended "%s")
  math(EXPR took "${ended} - ${started}")
  if(took GREATER slowest)
    set(slowest ${took})
  endif()
  string(STRIP "${out}" out)
  if(NOT result STREQUAL "0" OR NOT out STREQUAL "ok")
    math(EXPR failures "${failures} + 1")
    if(first_failure STREQUAL "")
      set(first_failure "run ${run}: exit ${result}\n${out}\n${err}")
    endif()
  endif()
endforeach()

execute_process(COMMAND ${SIMULATOR} --stop ${announce} TIMEOUT 60)
file(REMOVE_RECURSE ${dir})
if(failures GREATER 0)
  message(FATAL_ERROR "${MODE}: ${failures} of ${RUNS} runs failed; the first:\n${first_failure}")
endif()
message(STATUS "${MODE}: ${RUNS} of ${RUNS} runs exited 0; the slowest took about ${slowest} s")
