# qzr, the command-line tool. It uses only the public C API and links the
# shipped library as any host does; its tests link the core instead, so that
# they can put a fake clock behind the library's pauses. Native builds only:
# the Windows cross builds have no CLI11, fmt or SQLite for their target,
# and the simulator that --sim embeds is built natively only.
if(WIN32 OR CMAKE_CROSSCOMPILING)
  return()
endif()

find_package(CLI11 REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(tomlplusplus REQUIRED)
find_package(PostgreSQL REQUIRED)
find_package(CURL REQUIRED)
find_package(date REQUIRED)

set(QZR_TOOL_DIR ${CMAKE_CURRENT_LIST_DIR}/../../tools/qzr)
set(QZR_ENGINE_DIR ${CMAKE_CURRENT_LIST_DIR}/../../tools/engine)
# qzr serve and qzr watch: the fleet service.
set(QZR_FLEET_DIR ${CMAKE_CURRENT_LIST_DIR}/../../tools/fleet)
file(GLOB QZR_CLI_SOURCES CONFIGURE_DEPENDS ${QZR_TOOL_DIR}/*.cpp ${QZR_FLEET_DIR}/*.cpp)
list(FILTER QZR_CLI_SOURCES EXCLUDE REGEX "/main\\.cpp$")

# The collect engine that `qzr collect` and `qzr serve` share.
file(GLOB QZR_ENGINE_SOURCES CONFIGURE_DEPENDS ${QZR_ENGINE_DIR}/*.cpp)
add_library(qzr_engine STATIC ${QZR_ENGINE_SOURCES})
target_include_directories(qzr_engine PUBLIC ${QZR_ENGINE_DIR} ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(qzr_engine PUBLIC fmt::fmt SQLite::SQLite3)

# --sim embeds the terminal simulator (cmake/targets/sim.cmake, included
# after this file; the name resolves when the build is generated). The
# simulator brings a static copy of the core for its own end of the wire;
# the tool's calls still go to the shipped library, which comes first.
add_library(qzr_cli STATIC ${QZR_CLI_SOURCES})
# The calendar arithmetic is header-only; the tool calls nothing of the
# library but its public API.
target_include_directories(qzr_cli PUBLIC ${QZR_TOOL_DIR} ${QZR_FLEET_DIR} ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(qzr_cli PUBLIC qzr_engine CLI11::CLI11 fmt::fmt nlohmann_json::nlohmann_json SQLite::SQLite3
                                     tomlplusplus::tomlplusplus PostgreSQL::PostgreSQL CURL::libcurl date::date-tz)
target_link_libraries(qzr_cli PRIVATE qzr_sim)

add_executable(qzr ${QZR_TOOL_DIR}/main.cpp)
target_link_libraries(qzr PRIVATE qzr_cli qzrattend qzr_sim)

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

  add_test(NAME qzr.binary.CallsTheShippedLibrary
           COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DPROGRAM=$<TARGET_FILE:qzr>
                   -P ${QZR_CLI_TEST_DIR}/check_linkage.cmake)
  # The shipped binary itself: bad input gives one line and a failing exit.
  function(qzr_expect_failure name message)
    add_test(NAME qzr.binary.${name}
             COMMAND ${CMAKE_COMMAND} "-DCOMMAND=$<TARGET_FILE:qzr>;${ARGN}" "-DMESSAGE=${message}"
                     -P ${QZR_CLI_TEST_DIR}/expect_failure.cmake)
  endfunction()
  qzr_expect_failure(UnknownOption "^qzr: .*--bogus.*qzr --help" --bogus info)
  qzr_expect_failure(NoTerminalGiven "^qzr: no terminal given" info)
  qzr_expect_failure(Unreachable "^qzr: connection refused by 127.0.0.1:1 \\(QZR_E_NO_CONNECTION, -2\\): "
                     --net 127.0.0.1:1 --timeout 2000 info)
  qzr_expect_failure(NotALogFile "^qzr: .*not_a_log.txt.*QZR_E_" usb-logs ${QZR_CLI_TEST_DIR}/data/not_a_log.txt)
  qzr_expect_failure(NotAnEnrollmentFile "^qzr: .*not_a_log.txt.*QZR_E_" usb-users
                     ${QZR_CLI_TEST_DIR}/data/not_a_log.txt)
endif()

# The fleet service against real parts: qzr and qzr-terminal as processes,
# PostgreSQL servers that the tests start themselves.
if(QZR_BUILD_TESTS)
  set(QZR_FLEET_TEST_DIR ${CMAKE_SOURCE_DIR}/tests/fleet)
  file(GLOB QZR_FLEET_TEST_SOURCES CONFIGURE_DEPENDS ${QZR_FLEET_TEST_DIR}/*.cpp)
  add_executable(qzr_fleet_tests ${QZR_FLEET_TEST_SOURCES})
  target_include_directories(qzr_fleet_tests PRIVATE ${QZR_FLEET_TEST_DIR})
  target_link_libraries(qzr_fleet_tests PRIVATE qzr_cli qzr_core GTest::gtest_main)
  target_compile_definitions(qzr_fleet_tests PRIVATE
    QZR_FLEET_BIN_DIR="$<TARGET_FILE_DIR:qzr>"
    QZR_FLEET_SAMPLE_STATE="${CMAKE_SOURCE_DIR}/sim/sample_state.json"
    QZR_FLEET_SAMPLE_CONFIG="${CMAKE_SOURCE_DIR}/docs/fleet.sample.toml")
  add_dependencies(qzr_fleet_tests qzr qzr-terminal)
  gtest_discover_tests(qzr_fleet_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_PREFIX "fleet."
                       PROPERTIES TIMEOUT 120)
endif()
