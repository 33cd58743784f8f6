# The terminal simulator: a library that the end-to-end tests link, and the
# program qzr-terminal. It serves pseudo-terminals and runs on the build
# machine, so it is built natively only. A cross build (the Windows presets)
# builds a native copy of the program in a sub-build of its own, for the
# Windows suites to run against under wine.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json REQUIRED)
  find_package(CLI11 QUIET)
  file(GLOB QZR_SIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/*.cpp)
  list(FILTER QZR_SIM_SOURCES EXCLUDE REGEX "/main\\.cpp$")
  add_library(qzr_sim STATIC ${QZR_SIM_SOURCES})
  target_include_directories(qzr_sim PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(qzr_sim PUBLIC qzr_core nlohmann_json::nlohmann_json)

  add_executable(qzr-terminal ${CMAKE_SOURCE_DIR}/sim/main.cpp)
  target_link_libraries(qzr-terminal PRIVATE qzr_sim)
  if(TARGET CLI11::CLI11)
    target_link_libraries(qzr-terminal PRIVATE CLI11::CLI11)
  endif()
endif()

# The end-to-end suites run the library against the simulator. They need a
# simulator, so they leave the main suite for one of their own. Natively they
# run twice: with the simulator in this process, and against a qzr-terminal
# process (one per test program). The Windows suites (cross builds) run
# against such a process only: a native copy of qzr-terminal, built by a
# native sub-build, that CTest starts on a free port before them and stops by
# its process id after them.
if(QZR_BUILD_TESTS)
  include(GoogleTest)
  set(QZR_E2E_DIR ${CMAKE_SOURCE_DIR}/tests)
  get_target_property(QZR_MAIN_TEST_SOURCES qzr_tests SOURCES)
  list(FILTER QZR_MAIN_TEST_SOURCES EXCLUDE REGEX "/tests/(e2e|sim)_[^/]*_test\\.cpp$")
  set_property(TARGET qzr_tests PROPERTY SOURCES ${QZR_MAIN_TEST_SOURCES})

  file(GLOB QZR_E2E_SOURCES CONFIGURE_DEPENDS ${QZR_E2E_DIR}/e2e_*_test.cpp)
  set(QZR_E2E_SUPPORT ${QZR_E2E_DIR}/e2e_support/e2e_fixture.cpp ${QZR_E2E_DIR}/e2e_support/rig_remote.cpp
      ${QZR_E2E_DIR}/support/fake_clock.cpp ${QZR_E2E_DIR}/support/test_main.cpp)
  set(QZR_SIM_ANNOUNCE ${CMAKE_BINARY_DIR}/qzr-terminal.announce)
  if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
    file(GLOB QZR_SIM_TEST_SOURCES CONFIGURE_DEPENDS ${QZR_E2E_DIR}/sim_*_test.cpp)
    add_executable(qzr_e2e_tests ${QZR_E2E_SOURCES} ${QZR_SIM_TEST_SOURCES} ${QZR_E2E_SUPPORT}
                                 ${QZR_E2E_DIR}/e2e_support/rig_native.cpp)
    target_link_libraries(qzr_e2e_tests PRIVATE qzr_sim)
    set(QZR_SIM_PROGRAM $<TARGET_FILE:qzr-terminal>)
    # Natively each test program starts a process of its own, so that two
    # runs side by side never share one.
    set(QZR_PROCESS_TEST_PROPERTIES ENVIRONMENT "QZR_SIM_PROGRAM=${CMAKE_BINARY_DIR}/bin/qzr-terminal")
    gtest_discover_tests(qzr_e2e_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
  else()
    include(ExternalProject)
    ExternalProject_Add(qzr_native_terminal
      SOURCE_DIR ${CMAKE_SOURCE_DIR}
      BINARY_DIR ${CMAKE_BINARY_DIR}/native-terminal
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DQZR_BUILD_TESTS=OFF -DQZR_BUILD_BENCH=OFF
      BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target qzr-terminal
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON)
    set(QZR_SIM_PROGRAM ${CMAKE_BINARY_DIR}/native-terminal/bin/qzr-terminal)
    # What wine shows a Windows program of the build machine's files.
    set(QZR_PROCESS_TEST_PROPERTIES FIXTURES_REQUIRED qzr_terminal ENVIRONMENT "QZR_SIM_CONTROL=Z:${QZR_SIM_ANNOUNCE}")
    add_executable(qzr_e2e_tests ${QZR_E2E_SOURCES} ${QZR_E2E_SUPPORT} ${QZR_E2E_DIR}/e2e_support/rig_cross.cpp)
    add_dependencies(qzr_e2e_tests qzr_native_terminal)
  endif()
  target_include_directories(qzr_e2e_tests PRIVATE ${QZR_E2E_DIR} ${CMAKE_SOURCE_DIR})
  target_link_libraries(qzr_e2e_tests PRIVATE qzr_core GTest::gtest)
  target_compile_definitions(qzr_e2e_tests PRIVATE QZR_SAMPLE_STATE="${CMAKE_SOURCE_DIR}/sim/sample_state.json")

  if(WIN32 OR CMAKE_CROSSCOMPILING)
    # A simulator left over from a run that was cut short ends by itself.
    add_test(NAME qzr_terminal_start
             COMMAND ${QZR_SIM_PROGRAM} --control 0 --announce ${QZR_SIM_ANNOUNCE} --detach --lifetime 1800)
    add_test(NAME qzr_terminal_stop COMMAND ${QZR_SIM_PROGRAM} --stop ${QZR_SIM_ANNOUNCE})
    set_tests_properties(qzr_terminal_start PROPERTIES FIXTURES_SETUP qzr_terminal)
    set_tests_properties(qzr_terminal_stop PROPERTIES FIXTURES_CLEANUP qzr_terminal)
  endif()
  # Against a process, the network scenarios only: serial lines and USB
  # devices of another process are not ours to reach.
  gtest_discover_tests(qzr_e2e_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_PREFIX "process."
                       TEST_FILTER "*/Tcp:*Process*" PROPERTIES ${QZR_PROCESS_TEST_PROPERTIES})
endif()

# The transport benchmark runs against the simulator.
if(TARGET transport_bench)
  target_link_libraries(transport_bench PRIVATE qzr_sim)
endif()
