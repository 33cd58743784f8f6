# The API reference (Doxygen over the public headers and docs/*.md) and the
# checks that keep it whole: `docs` fails on any undocumented export,
# parameter or return, and api_description on a header that no longer agrees
# with api/qzrattend.api.json.
find_package(Doxygen QUIET)
find_program(QZR_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)

if(DOXYGEN_EXECUTABLE)
  set(QZR_DOCS_OUTPUT ${CMAKE_BINARY_DIR}/docs)
  file(GLOB QZR_DOCS_MARKDOWN CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
  set(QZR_DOCS_SOURCES ${PROJECT_SOURCE_DIR}/include/qzrattend.h ${PROJECT_SOURCE_DIR}/include/qzrattend_result.h
      ${QZR_DOCS_MARKDOWN})
  list(JOIN QZR_DOCS_SOURCES " " QZR_DOCS_INPUT)
  configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${QZR_DOCS_OUTPUT}/Doxyfile @ONLY)
  add_custom_target(docs
    COMMAND ${DOXYGEN_EXECUTABLE} ${QZR_DOCS_OUTPUT}/Doxyfile
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DEPENDS ${QZR_DOCS_SOURCES} ${PROJECT_SOURCE_DIR}/docs/Doxyfile.in
    COMMENT "API reference in ${QZR_DOCS_OUTPUT}/html"
    VERBATIM)
endif()

# The checks run once, in the native builds without sanitizers.
if(QZR_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING AND NOT QZR_SANITIZE)
  if(DOXYGEN_EXECUTABLE)
    add_test(NAME docs_reference COMMAND ${DOXYGEN_EXECUTABLE} ${QZR_DOCS_OUTPUT}/Doxyfile
             WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  endif()
  if(QZR_PYTHON3)
    add_test(NAME api_description COMMAND ${QZR_PYTHON3} ${PROJECT_SOURCE_DIR}/api/apidoc.py --check)
    add_test(NAME api_description_checker COMMAND ${QZR_PYTHON3} ${PROJECT_SOURCE_DIR}/api/apidoc_test.py)
  endif()
endif()
