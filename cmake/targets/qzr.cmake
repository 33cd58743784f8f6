# qzr, the command-line tool. It uses only the public C API and links the
# shipped library as any host does; its tests link the core instead, so that
# they can put a fake clock behind the library's pauses. The Windows presets
# build qzr.exe in cmake/qzr_windows.cmake.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/../qzr_windows.cmake)
  return()
endif()
if(CMAKE_CROSSCOMPILING)
  return()
endif()

find_package(CLI11 REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(SQLite3 REQUIRED)

set(QZR_TOOL_DIR ${CMAKE_CURRENT_LIST_DIR}/../../tools/qzr)
file(GLOB QZR_CLI_SOURCES CONFIGURE_DEPENDS ${QZR_TOOL_DIR}/*.cpp)
list(FILTER QZR_CLI_SOURCES EXCLUDE REGEX "/main\\.cpp$")

# --sim embeds the terminal simulator (cmake/targets/sim.cmake, included
# after this file; the name resolves when the build is generated). The
# simulator brings a static copy of the core for its own end of the wire;
# the tool's calls still go to the shipped library, which comes first.
add_library(qzr_cli STATIC ${QZR_CLI_SOURCES})
# The calendar arithmetic is header-only; the tool calls nothing of the
# library but its public API.
target_include_directories(qzr_cli PUBLIC ${QZR_TOOL_DIR} ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(qzr_cli PUBLIC CLI11::CLI11 fmt::fmt nlohmann_json::nlohmann_json SQLite::SQLite3)
target_link_libraries(qzr_cli PRIVATE qzr_sim)
# Until the version header is in the tree, the tool's version comes from here.
target_compile_definitions(qzr_cli PRIVATE QZR_TOOL_VERSION="1.0.0")

add_executable(qzr ${QZR_TOOL_DIR}/main.cpp)
target_link_libraries(qzr PRIVATE qzr_cli qzrattend qzr_sim)

# The manual page, made from qzr --help and --version at build time.
include(GNUInstallDirs)
find_program(HELP2MAN help2man)
if(HELP2MAN)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/qzr.1
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND ${HELP2MAN} --no-info --no-discard-stderr --help-option=--help-all
                             "--name=attendance terminals from the command line" --output=${CMAKE_BINARY_DIR}/man/qzr.1
                             $<TARGET_FILE:qzr>
                     DEPENDS qzr VERBATIM)
  add_custom_target(qzr_man ALL DEPENDS ${CMAKE_BINARY_DIR}/man/qzr.1)
  install(FILES ${CMAKE_BINARY_DIR}/man/qzr.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no manual page for qzr")
endif()
install(TARGETS qzr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QZR_TOOL_DIR}/completion/qzr.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME qzr)

if(QZR_BUILD_TESTS)
  include(GoogleTest)
  set(QZR_CLI_TEST_DIR ${CMAKE_SOURCE_DIR}/tests/qzr)
  file(GLOB QZR_CLI_TEST_SOURCES CONFIGURE_DEPENDS ${QZR_CLI_TEST_DIR}/*.cpp)
  file(GLOB QZR_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  add_executable(qzr_cli_tests ${QZR_CLI_TEST_SOURCES} ${QZR_TEST_SUPPORT})
  target_include_directories(qzr_cli_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${QZR_CLI_TEST_DIR})
  target_link_libraries(qzr_cli_tests PRIVATE qzr_cli qzr_sim qzr_core GTest::gtest GTest::gmock)
  target_compile_definitions(qzr_cli_tests PRIVATE QZR_CLI_TEST_DATA="${QZR_CLI_TEST_DIR}/data"
                                                   QZR_PROGRAM="$<TARGET_FILE:qzr>")
  add_dependencies(qzr_cli_tests qzr)
  gtest_discover_tests(qzr_cli_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_PREFIX "qzr.")

  add_test(NAME qzr.binary.BashCompletion
           COMMAND bash ${QZR_CLI_TEST_DIR}/completion_test.sh $<TARGET_FILE:qzr> ${QZR_TOOL_DIR}/completion/qzr.bash)
  add_test(NAME qzr.binary.CallsTheShippedLibrary
           COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DPROGRAM=$<TARGET_FILE:qzr>
                   -P ${QZR_CLI_TEST_DIR}/check_linkage.cmake)
  # The shipped binary itself: bad input gives one line and a failing exit.
  function(qzr_expect_failure name message)
    add_test(NAME qzr.binary.${name}
             COMMAND ${CMAKE_COMMAND} "-DCOMMAND=$<TARGET_FILE:qzr>;${ARGN}" "-DMESSAGE=${message}"
                     -P ${QZR_CLI_TEST_DIR}/expect_failure.cmake)
  endfunction()
  qzr_expect_failure(UnknownOption "^qzr: .*--bogus" --bogus info)
  qzr_expect_failure(NoTerminalGiven "^qzr: no terminal given" info)
  qzr_expect_failure(Unreachable "^qzr: connection refused by 127.0.0.1:1 \\(QZR_E_NO_CONNECTION, -2\\): "
                     --net 127.0.0.1:1 --timeout 2000 info)
  qzr_expect_failure(NotALogFile "^qzr: .*not_a_log.txt.*QZR_E_" usb-logs ${QZR_CLI_TEST_DIR}/data/not_a_log.txt)
  qzr_expect_failure(NotAnEnrollmentFile "^qzr: .*not_a_log.txt.*QZR_E_" usb-users
                     ${QZR_CLI_TEST_DIR}/data/not_a_log.txt)
endif()
