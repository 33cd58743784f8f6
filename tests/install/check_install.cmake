# cmake --install into a temporary prefix, then: exactly the expected files,
# SONAME libqzrattend.so.1, programs that find the installed library, and
# consumers built against the prefix alone, through pkg-config (a C99
# program) and find_package(QZRAttend 1.0 REQUIRED) (the examples), run
# against files and a simulated terminal.
#   cmake -DBUILD_DIR= -DSOURCE_DIR= -DLIBDIR= -DDOCDIR= -DINCLUDEDIR= -DBINDIR= -DVERSION=
#         -DC_COMPILER= [-DSANITIZE=] [-DCONFIG=] -P check_install.cmake
include(${CMAKE_CURRENT_LIST_DIR}/install_common.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/installed_files.cmake)

qzr_make_temp_dir(work)
set(prefix ${work}/prefix)
set(log_file ${SOURCE_DIR}/tests/qzr/data/general_log.txt)
if(SANITIZE)
  # A sanitized library needs its runtime first in the program.
  set(sanitize_flags -fsanitize=${SANITIZE})
endif()

set(install_args --install ${BUILD_DIR} --prefix ${prefix})
if(CONFIG)
  list(APPEND install_args --config ${CONFIG})
endif()
qzr_run(ignored COMMAND ${CMAKE_COMMAND} ${install_args})

qzr_installed_files(expected LIBDIR ${LIBDIR} INCLUDEDIR ${INCLUDEDIR} BINDIR ${BINDIR} DOCDIR ${DOCDIR}
                    VERSION ${VERSION} CONFIG "${CONFIG}")
qzr_expect_tree(${prefix} ${expected})

qzr_dynamic_section(${prefix}/${LIBDIR}/libqzrattend.so.${VERSION} soname runpath)
if(NOT soname STREQUAL "libqzrattend.so.1" OR NOT runpath STREQUAL "")
  message(FATAL_ERROR "the installed library has SONAME '${soname}' and RUNPATH '${runpath}'")
endif()
qzr_check_installed_program(${prefix}/${BINDIR}/qzr ${LIBDIR} ${BUILD_DIR} ${log_file})
qzr_dynamic_section(${prefix}/${BINDIR}/qzr-terminal soname runpath)
if(NOT runpath STREQUAL "")
  message(FATAL_ERROR "qzr-terminal links no shared library of ours, yet has RUNPATH '${runpath}'")
endif()

# The version header says what the package says.
file(READ ${prefix}/${INCLUDEDIR}/qzrattend_version.h version_header)
string(REPLACE "." ";" parts ${VERSION})
list(GET parts 0 major)
list(GET parts 1 minor)
list(GET parts 2 patch)
if(NOT version_header MATCHES "#define QZRATTEND_VERSION_MAJOR ${major}\n"
   OR NOT version_header MATCHES "#define QZRATTEND_VERSION_MINOR ${minor}\n"
   OR NOT version_header MATCHES "#define QZRATTEND_VERSION_PATCH ${patch}\n"
   OR NOT version_header MATCHES "#define QZRATTEND_VERSION_STRING \"${VERSION}\"\n")
  message(FATAL_ERROR "qzrattend_version.h does not say ${VERSION}:\n${version_header}")
endif()

# pkg-config: a C99 consumer with nothing but the prefix.
set(pc_env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig PKG_CONFIG_LIBDIR=${prefix}/${LIBDIR}/pkgconfig)
qzr_run(pc_version COMMAND pkg-config --modversion qzrattend ENV ${pc_env})
string(STRIP "${pc_version}" pc_version)
if(NOT pc_version STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config says version ${pc_version}, not ${VERSION}")
endif()
qzr_run(pc_flags COMMAND pkg-config --cflags --libs qzrattend ENV ${pc_env})
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
qzr_run(ignored COMMAND ${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${sanitize_flags}
                        ${SOURCE_DIR}/tests/install/version_consumer.c ${pc_flags} -o ${work}/version_consumer)
qzr_run(said COMMAND ${work}/version_consumer ${VERSION} ${log_file} ENV LD_LIBRARY_PATH=${prefix}/${LIBDIR})
if(NOT said MATCHES "QZRAttend ${VERSION}: 4 records")
  message(FATAL_ERROR "the pkg-config consumer said:\n${said}")
endif()

# find_package: the examples, built on their own against the prefix.
qzr_run(ignored COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples -B ${work}/examples
                        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER}
                        "-DCMAKE_C_FLAGS=${sanitize_flags}" "-DCMAKE_EXE_LINKER_FLAGS=${sanitize_flags}")
qzr_run(ignored COMMAND ${CMAKE_COMMAND} --build ${work}/examples)
# They find the library through the imported target's location.
set(no_path ENV --unset=LD_LIBRARY_PATH)

qzr_run(listing COMMAND ${work}/examples/usb_log_file ${log_file} ${no_path})
if(NOT listing MATCHES "^2024-05-06 07:58:02  user 1001  verify 1  attend 0\n.*\n4 records\n$")
  message(FATAL_ERROR "usb_log_file ${log_file} gave:\n${listing}")
endif()

qzr_run(errors COMMAND ${work}/examples/error_handling 127.0.0.1 1 ${work}/missing.txt ${no_path})
foreach(expected "TQ_ConnectNet +-> QZR_E_NO_CONNECTION \\(-2\\)" "TQ_GetDeviceStatus\\(slot 7\\) +-> QZR_NOT_CONNECTED \\(0\\)"
                 "TQ_USBLoadGeneralLogDataFromFile +-> QZR_E_ARGUMENT \\(-5\\)")
  if(NOT errors MATCHES "${expected}")
    message(FATAL_ERROR "error_handling gave:\n${errors}")
  endif()
endforeach()

# The network example against the installed simulator, which it must list
# as the installed qzr does.
set(announce ${work}/terminal.announce)
qzr_run(ignored COMMAND ${prefix}/${BINDIR}/qzr-terminal --tcp 0 --announce ${announce} --detach --lifetime 300)
file(READ ${announce} endpoints)
if(NOT endpoints MATCHES "tcp 127\\.0\\.0\\.1 ([0-9]+)")
  message(FATAL_ERROR "the simulator announced no TCP port:\n${endpoints}")
endif()
set(port ${CMAKE_MATCH_1})
execute_process(COMMAND ${work}/examples/network_logs 127.0.0.1 ${port} OUTPUT_VARIABLE records
                ERROR_VARIABLE records_error RESULT_VARIABLE records_rc)
execute_process(COMMAND ${prefix}/${BINDIR}/qzr --net 127.0.0.1:${port} logs --all --format csv
                OUTPUT_VARIABLE csv ERROR_VARIABLE csv_error RESULT_VARIABLE csv_rc)
execute_process(COMMAND ${prefix}/${BINDIR}/qzr-terminal --stop ${announce})
if(NOT records_rc EQUAL 0 OR NOT csv_rc EQUAL 0)
  message(FATAL_ERROR "against the simulator: network_logs (${records_rc}) ${records}${records_error}\n"
                      "qzr logs (${csv_rc}) ${csv_error}")
endif()
string(REGEX MATCHALL "\n[0-9]" csv_rows "${csv}")
list(LENGTH csv_rows csv_count)
if(csv_count EQUAL 0 OR NOT records MATCHES "\n${csv_count} records\n$")
  message(FATAL_ERROR "network_logs listed:\n${records}\nqzr listed ${csv_count}:\n${csv}")
endif()

file(REMOVE_RECURSE ${work})
message(STATUS "installed, and consumers built and ran against ${VERSION}")
