# qzr.exe under wine against a qzr-terminal process of its own: CASE is
# info, logs or backup. QZR is the program, EMULATOR runs it, TERMINAL is
# the native simulator, STATE its state file, WORK a folder of this test's.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# The terminal's clock stands still: qzr.exe, slow to start under wine on a
# loaded machine, reads the time the state says.
file(READ ${STATE} state)
string(REPLACE "\"clockRunning\": true" "\"clockRunning\": false" state "${state}")
file(WRITE ${WORK}/state.json "${state}")
execute_process(COMMAND ${TERMINAL} --state ${WORK}/state.json --tcp 0 --announce ${WORK}/terminal.txt --detach
                        --lifetime 300
                RESULT_VARIABLE started OUTPUT_QUIET)
if(NOT started EQUAL 0)
  message(FATAL_ERROR "qzr-terminal did not start (${started})")
endif()
file(STRINGS ${WORK}/terminal.txt tcp REGEX "^terminal 0 machine [0-9]+ tcp ")
string(REGEX REPLACE ".* tcp ([^ ]+) ([0-9]+)$" "\\1:\\2" address "${tcp}")

set(failures "")
# Runs qzr.exe with ARGN; its output in `out`, and a failure noted unless
# it exits 0 and prints every one of the regular expressions in EXPECT.
function(qzr_case name)
  cmake_parse_arguments(C "" "" "ARGS;EXPECT" ${ARGN})
  execute_process(COMMAND ${EMULATOR} ${QZR} --net ${address} ${C_ARGS} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    set(failures "${failures}\n${name}: exit ${status}: ${err}" PARENT_SCOPE)
    return()
  endif()
  foreach(expect ${C_EXPECT})
    if(NOT out MATCHES "${expect}")
      set(failures "${failures}\n${name}: no '${expect}' in:\n${out}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

set(windows_work "Z:${WORK}")
if(CASE STREQUAL "info")
  qzr_case(info ARGS info --format json
           EXPECT "\"clock\": \"2024-05-06T07:08:09[+-Z]" "\"enrolledUsers\": 3," "\"attendanceRecords\": 6,"
                  "\"bellSetting\": 0" "\"productNumber\": \"20240506\"")
  qzr_case(version ARGS --version EXPECT "^qzr [0-9]+\\.[0-9]+\\.[0-9]+\n$")
elseif(CASE STREQUAL "logs")
  qzr_case(logs ARGS logs --format csv -o ${windows_work}/new.csv EXPECT "^wrote 4 records to ")
  file(READ ${WORK}/new.csv csv)
  if(NOT csv MATCHES "^enroll,verify,attend,time\n1,1,1,2024-05-06T12:02:30[^\n]*\n" OR
     NOT csv MATCHES "\n2,20,2,2024-05-06T17:45:12[^\n]*\n$")
    set(failures "${failures}\nlogs: new.csv holds:\n${csv}")
  endif()
  # They were marked read: none is new now, and --all still lists all six.
  qzr_case(none-new ARGS logs --format csv EXPECT "^enroll,verify,attend,time\n$")
  qzr_case(all ARGS logs --all --format json EXPECT "\"enroll\":1,\"verify\":1,\"attend\":0,\"time\":\"2024-05-06T08:30:00")
elseif(CASE STREQUAL "backup")
  qzr_case(backup ARGS backup ${windows_work}/users.dat EXPECT "^backed up 3 users, 6 backups from ")
  qzr_case(file ARGS usb-users ${windows_work}/users.dat --format csv
           EXPECT "^enroll,name,backups\n1,[^\n]*,0 10\n2,[^\n]*,0 1 10\n3,[^\n]*,12\n$")
  file(READ ${WORK}/users.dat.marks.json marks)
  if(NOT marks MATCHES "\"name\": \"Ada\"" OR NOT marks MATCHES "\"photo\": \"ffd8ffe000104a464946\"")
    set(failures "${failures}\nbackup: the marks file lacks the name or the photo:\n${marks}")
  endif()
  # And back onto the terminal, read back as written.
  qzr_case(restore ARGS restore ${windows_work}/users.dat EXPECT "all as written")
else()
  set(failures "no case ${CASE}")
endif()

execute_process(COMMAND ${TERMINAL} --stop ${WORK}/terminal.txt OUTPUT_QUIET)
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
