# qzr.exe for the Windows presets: the same tool, linked statically against
# the runtime, calling the shipped QZRAttend.dll. Debian has no MinGW build
# of SQLite: its source package is fetched with `apt-get source sqlite3`
# (a deb-src entry for the suite is needed; ./run adds one) and its
# amalgamation built once per build tree. CLI11, fmt (header-only) and
# nlohmann-json are the Debian packages' headers, copied into the build tree
# so that no other header of the build machine is seen.
set(QZR_DEPS ${PROJECT_BINARY_DIR}/deps)
set(QZR_SQLITE ${QZR_DEPS}/sqlite-build/sqlite3.c)
if(NOT EXISTS ${QZR_SQLITE})
  file(MAKE_DIRECTORY ${QZR_DEPS}/sqlite-build)
  file(GLOB QZR_SQLITE_SOURCE_DIRS LIST_DIRECTORIES true ${QZR_DEPS}/sqlite3-*)
  if(NOT QZR_SQLITE_SOURCE_DIRS)
    execute_process(COMMAND apt-get source -qq sqlite3 WORKING_DIRECTORY ${QZR_DEPS} RESULT_VARIABLE fetched
                    OUTPUT_QUIET ERROR_QUIET)
    file(GLOB QZR_SQLITE_SOURCE_DIRS LIST_DIRECTORIES true ${QZR_DEPS}/sqlite3-*)
  endif()
  list(FILTER QZR_SQLITE_SOURCE_DIRS EXCLUDE REGEX "\\.(tar|dsc)")
  if(NOT QZR_SQLITE_SOURCE_DIRS)
    message(WARNING "no SQLite source (apt-get source sqlite3 needs a deb-src entry): qzr.exe is not built")
    return()
  endif()
  list(GET QZR_SQLITE_SOURCE_DIRS 0 QZR_SQLITE_SOURCE)
  # The amalgamation is made by the build machine's tools, not the cross compiler.
  execute_process(COMMAND env -u CC -u CXX ${QZR_SQLITE_SOURCE}/configure --disable-tcl
                  WORKING_DIRECTORY ${QZR_DEPS}/sqlite-build OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND make sqlite3.c WORKING_DIRECTORY ${QZR_DEPS}/sqlite-build OUTPUT_QUIET ERROR_QUIET)
  if(NOT EXISTS ${QZR_SQLITE})
    message(WARNING "building the SQLite amalgamation failed (in ${QZR_DEPS}/sqlite-build): qzr.exe is not built")
    return()
  endif()
endif()
foreach(dir fmt CLI nlohmann)
  if(NOT EXISTS /usr/include/${dir})
    message(WARNING "/usr/include/${dir} is missing: qzr.exe is not built")
    return()
  endif()
  file(COPY /usr/include/${dir} DESTINATION ${QZR_DEPS}/include)
endforeach()

add_library(qzr_sqlite3 STATIC ${QZR_SQLITE})
target_include_directories(qzr_sqlite3 PUBLIC ${QZR_DEPS}/sqlite-build)
target_compile_definitions(qzr_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DQS=0)
target_compile_options(qzr_sqlite3 PRIVATE -w)

# No simulator inside: qzr-terminal serves one on the network.
add_library(qzr_cli STATIC ${QZR_CLI_SOURCES} ${QZR_ENGINE_SOURCES} no_sim/sim_host_none.cpp)
target_include_directories(qzr_cli PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/../engine
                                          ${QZR_DEPS}/include ${PROJECT_SOURCE_DIR}/include
                                          ${PROJECT_BINARY_DIR}/include ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(qzr_cli PUBLIC FMT_HEADER_ONLY _WIN32_WINNT=0x0601 NOMINMAX WIN32_LEAN_AND_MEAN)
target_link_libraries(qzr_cli PUBLIC qzr_sqlite3 ws2_32)
add_executable(qzr main.cpp)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # The DLL exports the stdcall names without their @N; a host that calls
  # them by the header links an import library that maps the one to the other.
  string(REPLACE "windres" "dlltool" QZR_DLLTOOL ${CMAKE_RC_COMPILER})
  set(QZR_STDCALL_IMPORTS ${PROJECT_BINARY_DIR}/lib/libQZRAttend-stdcall.a)
  add_custom_command(OUTPUT ${QZR_STDCALL_IMPORTS}
                     COMMAND ${QZR_DLLTOOL} --kill-at --input-def ${PROJECT_SOURCE_DIR}/src/api/qzrattend_x86.def
                             --output-lib ${QZR_STDCALL_IMPORTS}
                     DEPENDS ${PROJECT_SOURCE_DIR}/src/api/qzrattend_x86.def VERBATIM)
  add_custom_target(qzr_stdcall_imports DEPENDS ${QZR_STDCALL_IMPORTS})
  add_dependencies(qzr qzr_stdcall_imports qzrattend)
  target_link_libraries(qzr PRIVATE qzr_cli ${QZR_STDCALL_IMPORTS} -static)
else()
  target_link_libraries(qzr PRIVATE qzr_cli qzrattend -static)
endif()

# Under wine against a qzr-terminal process: info, logs and backup.
if(QZR_BUILD_TESTS)
  foreach(case info logs backup)
    add_test(NAME qzr.windows.${case}
             COMMAND ${CMAKE_COMMAND} -DCASE=${case} -DQZR=$<TARGET_FILE:qzr> -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
                     -DTERMINAL=${PROJECT_BINARY_DIR}/native-terminal/bin/qzr-terminal
                     -DSTATE=${PROJECT_SOURCE_DIR}/sim/sample_state.json -DWORK=${PROJECT_BINARY_DIR}/qzr-windows-${case}
                     -P ${PROJECT_SOURCE_DIR}/tests/qzr/windows_qzr.cmake)
  endforeach()
endif()
