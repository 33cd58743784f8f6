# In-process fuzzers of everything that takes bytes from outside. Each
# harness (fuzz/<name>_fuzz.cpp) is built into a replay program that feeds
# its checked-in corpus to it once, as a test of every native build; with
# Clang and QZR_FUZZ it is also built into a libFuzzer program (preset fuzz,
# `./run fuzz`). Native builds only: the Windows suites run under wine,
# where these paths do not map simply.
if(WIN32 OR CMAKE_CROSSCOMPILING)
  return()
endif()

option(QZR_FUZZ "Build the libFuzzer programs (Clang only)" OFF)
# Keep in step with FUZZERS in ./run and the fuzz build preset.
set(QZR_FUZZERS usb_log usb_enroll hex_text frame session ops sim_state sim_control qzr_marks qzr_text)
set(QZR_FUZZ_DIR ${CMAKE_SOURCE_DIR}/fuzz)

# What a harness links besides the core, and sources of its own.
set(QZR_FUZZ_LIBS_sim_state qzr_sim)
set(QZR_FUZZ_LIBS_sim_control qzr_sim)
set(QZR_FUZZ_LIBS_qzr_marks qzr_cli)
set(QZR_FUZZ_LIBS_qzr_text qzr_cli)
set(QZR_FUZZ_SOURCES_ops ${CMAKE_SOURCE_DIR}/tests/support/fake_terminal.cpp
                         ${CMAKE_SOURCE_DIR}/tests/support/fake_clock.cpp)

if(QZR_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "QZR_FUZZ needs Clang; only the replay programs are built")
endif()

# Remakes the seeds: fuzz_make_corpus fuzz/corpus.
add_executable(fuzz_make_corpus ${QZR_FUZZ_DIR}/make_corpus.cpp)
target_link_libraries(fuzz_make_corpus PRIVATE qzr_core)

function(qzr_fuzz_target target name)
  target_sources(${target} PRIVATE ${QZR_FUZZ_DIR}/${name}_fuzz.cpp ${QZR_FUZZ_SOURCES_${name}})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${QZR_FUZZ_LIBS_${name}} qzr_core)
endfunction()

foreach(name ${QZR_FUZZERS})
  add_executable(${name}_fuzz_replay ${QZR_FUZZ_DIR}/replay_main.cpp)
  qzr_fuzz_target(${name}_fuzz_replay ${name})
  if(QZR_BUILD_TESTS)
    add_test(NAME fuzz_${name} COMMAND ${name}_fuzz_replay ${QZR_FUZZ_DIR}/corpus/${name})
  endif()

  if(QZR_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Only the fuzzer itself links libFuzzer's main; the fuzz preset
    # instruments everything else with -fsanitize=fuzzer-no-link.
    add_executable(${name}_fuzz)
    qzr_fuzz_target(${name}_fuzz ${name})
    target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  endif()
endforeach()

if(QZR_BUILD_TESTS)
  # The checked-in seeds are what the generator makes.
  add_test(NAME fuzz_corpus_seeds COMMAND fuzz_make_corpus --check ${QZR_FUZZ_DIR}/corpus)

  # The file-opening paths against directories, pipes, empty, cut and huge
  # files. The pending cases wait for the opens that refuse what is no
  # regular file and for the bounded log reader; enable them with those.
  add_executable(fuzz_file_open_test ${QZR_FUZZ_DIR}/file_open_test.cpp)
  target_link_libraries(fuzz_file_open_test PRIVATE qzr_cli qzr_core GTest::gtest_main)
  add_test(NAME fuzz_file_open COMMAND fuzz_file_open_test --gtest_filter=Settled/*)
  add_test(NAME fuzz_file_open_pending COMMAND fuzz_file_open_test --gtest_filter=Pending/*)
  set_tests_properties(fuzz_file_open_pending PROPERTIES DISABLED TRUE)
endif()
