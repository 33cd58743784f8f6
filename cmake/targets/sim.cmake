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
# simulator, so they leave the main suite for one of their own; natively it
# runs twice, once with the simulator in process and once against a
# qzr-terminal process, as the Windows suites do.
if(QZR_BUILD_TESTS)
  include(GoogleTest)
  set(QZR_E2E_DIR ${CMAKE_SOURCE_DIR}/tests)
  get_target_property(QZR_MAIN_TEST_SOURCES qzr_tests SOURCES)
  list(FILTER QZR_MAIN_TEST_SOURCES EXCLUDE REGEX "/tests/(e2e|sim)_[^/]*_test\\.cpp$")
  set_property(TARGET qzr_tests PROPERTY SOURCES ${QZR_MAIN_TEST_SOURCES})

  file(GLOB QZR_E2E_SOURCES CONFIGURE_DEPENDS ${QZR_E2E_DIR}/e2e_*_test.cpp)
  set(QZR_E2E_SUPPORT ${QZR_E2E_DIR}/e2e_support/e2e_fixture.cpp ${QZR_E2E_DIR}/e2e_support/rig_remote.cpp
      ${QZR_E2E_DIR}/support/fake_clock.cpp ${QZR_E2E_DIR}/support/test_main.cpp)
  if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
    file(GLOB QZR_SIM_TEST_SOURCES CONFIGURE_DEPENDS ${QZR_E2E_DIR}/sim_*_test.cpp)
    add_executable(qzr_e2e_tests ${QZR_E2E_SOURCES} ${QZR_SIM_TEST_SOURCES} ${QZR_E2E_SUPPORT}
                                 ${QZR_E2E_DIR}/e2e_support/rig_native.cpp)
    target_link_libraries(qzr_e2e_tests PRIVATE qzr_sim)
    set(QZR_SIM_PROGRAM $<TARGET_FILE:qzr-terminal>)
    set(QZR_SIM_ANNOUNCE ${CMAKE_BINARY_DIR}/qzr-terminal.announce)
    set(QZR_SIM_ANNOUNCE_FOR_TESTS ${QZR_SIM_ANNOUNCE})
  else()
    add_executable(qzr_e2e_tests ${QZR_E2E_SOURCES} ${QZR_E2E_SUPPORT} ${QZR_E2E_DIR}/e2e_support/rig_cross.cpp)
  endif()
  target_include_directories(qzr_e2e_tests PRIVATE ${QZR_E2E_DIR} ${CMAKE_SOURCE_DIR})
  target_link_libraries(qzr_e2e_tests PRIVATE qzr_core GTest::gtest)
  target_compile_definitions(qzr_e2e_tests PRIVATE QZR_SAMPLE_STATE="${CMAKE_SOURCE_DIR}/sim/sample_state.json")
  gtest_discover_tests(qzr_e2e_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES ENVIRONMENT "WINEDEBUG=-all")
endif()
