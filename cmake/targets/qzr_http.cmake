# The HTTP API, metrics and status page of `qzr serve` (tools/fleet/http_*,
# tools/fleet/page), and their tests. It adds to the qzr_cli target of
# qzr.cmake, which comes before it, and is built where that one is.
if(NOT TARGET qzr_cli)
  return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(QZR_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(OpenSSL REQUIRED)

set(QZR_PAGE_DIR ${CMAKE_SOURCE_DIR}/tools/fleet/page)
set(QZR_PAGE_FILES index.html=text/html app.js=text/javascript
                   app.css=text/css icon.svg=image/svg+xml)
set(QZR_PAGE_DEPENDS)
foreach(entry ${QZR_PAGE_FILES})
  string(REGEX REPLACE "=.*" "" name "${entry}")
  list(APPEND QZR_PAGE_DEPENDS ${QZR_PAGE_DIR}/${name})
endforeach()
set(QZR_PAGE_SOURCE ${CMAKE_BINARY_DIR}/generated/page_assets.cpp)
string(REPLACE ";" "," QZR_PAGE_LIST "${QZR_PAGE_FILES}")
add_custom_command(
  OUTPUT ${QZR_PAGE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DDIR=${QZR_PAGE_DIR} -DOUT=${QZR_PAGE_SOURCE} -DFILES=${QZR_PAGE_LIST}
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_page.cmake
  DEPENDS ${QZR_PAGE_DEPENDS} ${CMAKE_SOURCE_DIR}/cmake/embed_page.cmake
  COMMENT "Embedding the status page")
target_sources(qzr_cli PRIVATE ${QZR_PAGE_SOURCE})
target_link_libraries(qzr_cli PUBLIC PkgConfig::QZR_HTTPLIB OpenSSL::Crypto)

if(QZR_BUILD_TESTS)
  include(GoogleTest)
  set(QZR_HTTP_TEST_DIR ${CMAKE_SOURCE_DIR}/tests/fleet_http)
  add_executable(qzr_http_tests ${QZR_HTTP_TEST_DIR}/http_params_test.cpp ${QZR_HTTP_TEST_DIR}/http_api_test.cpp
                                ${QZR_HTTP_TEST_DIR}/service_process.cpp ${CMAKE_SOURCE_DIR}/tests/qzr/temp_dir.cpp)
  target_include_directories(qzr_http_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${QZR_HTTP_TEST_DIR}
                                                    ${CMAKE_SOURCE_DIR}/tests/qzr)
  target_link_libraries(qzr_http_tests PRIVATE qzr_cli GTest::gtest GTest::gtest_main)
  target_compile_definitions(qzr_http_tests PRIVATE QZR_PROGRAM="$<TARGET_FILE:qzr>"
                                                    QZR_SIMULATOR="$<TARGET_FILE:qzr-terminal>")
  add_dependencies(qzr_http_tests qzr qzr-terminal)
  gtest_discover_tests(qzr_http_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "qzr.http.")

  # The status page in a real browser: headless Chromium driven by Selenium.
  find_program(QZR_SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(QZR_SYSTEM_PYTHON)
    add_test(NAME qzr.http.StatusPageInBrowser
             COMMAND ${QZR_SYSTEM_PYTHON} ${QZR_HTTP_TEST_DIR}/browser_test.py --qzr $<TARGET_FILE:qzr>
                     --simulator $<TARGET_FILE:qzr-terminal> --artifacts ${CMAKE_BINARY_DIR}/artifacts)
    set_tests_properties(qzr.http.StatusPageInBrowser PROPERTIES TIMEOUT 240)
  endif()
endif()
