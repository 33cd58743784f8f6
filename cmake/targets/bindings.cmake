# The language bindings (bindings/) and their tests. Native builds without
# sanitizers only: an interpreter that was not built with a sanitizer cannot
# load a sanitized library. A language whose toolchain is absent gets a test
# that reports itself skipped and says what is missing; ./run installs them all.
if(QZR_BUILD_TESTS AND NOT WIN32 AND NOT CMAKE_CROSSCOMPILING AND NOT QZR_SANITIZE)
  set(QZR_BINDINGS_DIR ${CMAKE_SOURCE_DIR}/bindings)
  set(QZR_BINDINGS_OUT ${CMAKE_BINARY_DIR}/bindings)
  file(MAKE_DIRECTORY ${QZR_BINDINGS_OUT})
  # Debian's interpreter and its python3-* packages, not one on PATH.
  find_program(QZR_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(QZR_NODE node)
  find_program(QZR_NPM npm)
  find_program(QZR_MCS mcs)
  find_program(QZR_MONO mono)
  set(QZR_BINDINGS_ENV QZRATTEND_LIBRARY=$<TARGET_FILE:qzrattend> QZR_TERMINAL=$<TARGET_FILE:qzr-terminal>
                       QZR_SOURCE_DIR=${CMAKE_SOURCE_DIR})

  function(qzr_binding_skipped name why)
    add_test(NAME ${name} COMMAND sh -c "echo 'skipped: ${why}'; exit 77")
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS bindings)
  endfunction()

  function(qzr_python_has module result)
    execute_process(COMMAND ${QZR_PYTHON3} -c "import ${module}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
      set(${result} TRUE PARENT_SCOPE)
    else()
      set(${result} FALSE PARENT_SCOPE)
    endif()
  endfunction()

  if(QZR_PYTHON3)
    # The committed raw declarations are what the API description gives.
    add_test(NAME bindings_generated_current COMMAND ${QZR_PYTHON3} ${QZR_BINDINGS_DIR}/generate.py --check)
    add_test(NAME bindings_pascal_vb_declarations
             COMMAND ${QZR_PYTHON3} ${QZR_BINDINGS_DIR}/tests/check_declarations.py ${CMAKE_SOURCE_DIR})
    set_tests_properties(bindings_generated_current bindings_pascal_vb_declarations PROPERTIES LABELS bindings)

    qzr_python_has(pytest QZR_HAVE_PYTEST)
    if(QZR_HAVE_PYTEST)
      add_test(NAME bindings_python
               COMMAND ${QZR_PYTHON3} -m pytest -q -p no:cacheprovider ${QZR_BINDINGS_DIR}/python/tests
               WORKING_DIRECTORY ${QZR_BINDINGS_DIR}/python)
      set_tests_properties(bindings_python PROPERTIES LABELS bindings TIMEOUT 300
                           ENVIRONMENT "${QZR_BINDINGS_ENV};PYTHONPATH=${QZR_BINDINGS_DIR}/python;PYTHONDONTWRITEBYTECODE=1")
    else()
      qzr_binding_skipped(bindings_python "python3-pytest is not installed")
    endif()
    qzr_python_has(mypy QZR_HAVE_MYPY)
    if(QZR_HAVE_MYPY)
      add_test(NAME bindings_python_types
               COMMAND ${QZR_PYTHON3} -m mypy --strict --cache-dir ${QZR_BINDINGS_OUT}/mypy-cache
                       ${QZR_BINDINGS_DIR}/python/qzrattend)
      set_tests_properties(bindings_python_types PROPERTIES LABELS bindings)
    else()
      qzr_binding_skipped(bindings_python_types "mypy is not installed")
    endif()
  else()
    qzr_binding_skipped(bindings_python "/usr/bin/python3 is not installed")
  endif()

  if(QZR_NODE AND QZR_NPM)
    # npm ci installs exactly what package-lock.json names (koffi, typescript).
    add_test(NAME bindings_node_install COMMAND ${QZR_NPM} ci --no-audit --no-fund --loglevel=error
             WORKING_DIRECTORY ${QZR_BINDINGS_DIR}/node)
    set_tests_properties(bindings_node_install PROPERTIES LABELS bindings TIMEOUT 600 FIXTURES_SETUP qzr_node_modules
                         RESOURCE_LOCK qzr_node_modules)
    add_test(NAME bindings_node
             COMMAND ${QZR_NODE} --test test/terminal.test.js test/usb.test.js test/package.test.js
             WORKING_DIRECTORY ${QZR_BINDINGS_DIR}/node)
    set_tests_properties(bindings_node PROPERTIES LABELS bindings TIMEOUT 300 FIXTURES_REQUIRED qzr_node_modules
                         RESOURCE_LOCK qzr_node_modules ENVIRONMENT "${QZR_BINDINGS_ENV}")
  else()
    qzr_binding_skipped(bindings_node "node or npm is not installed")
  endif()

  if(QZR_MCS AND QZR_MONO)
    set(QZR_DOTNET_SOURCES ${QZR_BINDINGS_DIR}/dotnet/QzrAttend.g.cs ${QZR_BINDINGS_DIR}/dotnet/Terminal.cs)
    set(QZR_DOTNET_TESTS ${QZR_BINDINGS_OUT}/qzrattend_dotnet_tests.exe)
    # Built with everything else, so that a binding that does not compile fails the build.
    add_custom_command(OUTPUT ${QZR_DOTNET_TESTS}
                       COMMAND ${QZR_MCS} -nologo -warnaserror -out:${QZR_DOTNET_TESTS} ${QZR_DOTNET_SOURCES}
                               ${QZR_BINDINGS_DIR}/dotnet/tests/Tests.cs
                       DEPENDS ${QZR_DOTNET_SOURCES} ${QZR_BINDINGS_DIR}/dotnet/tests/Tests.cs VERBATIM)
    add_custom_target(qzrattend_dotnet_tests ALL DEPENDS ${QZR_DOTNET_TESTS})
    add_test(NAME bindings_dotnet COMMAND ${QZR_MONO} ${QZR_DOTNET_TESTS})
    set_tests_properties(bindings_dotnet PROPERTIES LABELS bindings TIMEOUT 300
                         ENVIRONMENT "${QZR_BINDINGS_ENV};LD_LIBRARY_PATH=$<TARGET_FILE_DIR:qzrattend>")
  else()
    qzr_binding_skipped(bindings_dotnet "mono-mcs or mono-runtime is not installed")
  endif()
endif()
