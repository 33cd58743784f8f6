# The library needs a compiler and CMake only: built on its own with every
# other part off, and inside a host project through add_subdirectory, with
# every other package that the tree can use made unfindable.
#   cmake -DSOURCE_DIR= -DVERSION= -DC_COMPILER= -DCXX_COMPILER= -P check_library_alone.cmake
include(${CMAKE_CURRENT_LIST_DIR}/install_common.cmake)

qzr_make_temp_dir(work)
set(no_packages)
foreach(package CLI11 fmt nlohmann_json SQLite3 GTest benchmark)
  list(APPEND no_packages -DCMAKE_DISABLE_FIND_PACKAGE_${package}=ON)
endforeach()
set(compilers -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release)

# On its own, with the other parts off: library, headers, package files.
qzr_run(ignored COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${work}/alone ${compilers} ${no_packages}
                        -DQZR_BUILD_SIM=OFF -DQZR_BUILD_TOOLS=OFF -DQZR_BUILD_TESTS=OFF -DQZR_BUILD_FUZZ=OFF
                        -DQZR_BUILD_EXAMPLES=OFF -DQZR_BUILD_BENCH=OFF)
qzr_run(ignored COMMAND ${CMAKE_COMMAND} --build ${work}/alone -j 4)
qzr_run(ignored COMMAND ${CMAKE_COMMAND} --install ${work}/alone --prefix ${work}/alone-prefix)
file(GLOB_RECURSE installed RELATIVE ${work}/alone-prefix ${work}/alone-prefix/*)
foreach(unwanted qzr qzr-terminal)
  if(installed MATCHES "(^|;)bin/${unwanted}(;|$)")
    message(FATAL_ERROR "the library alone installed ${unwanted}")
  endif()
endforeach()
if(NOT installed MATCHES "libqzrattend\\.so\\.${VERSION}" OR NOT installed MATCHES "qzrattend\\.pc")
  message(FATAL_ERROR "the library alone installed: ${installed}")
endif()

# Inside a host: only the library's targets, no install rules, and a host
# program that links QZRAttend::qzrattend and runs.
qzr_run(ignored COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/host_project -B ${work}/host ${compilers}
                        ${no_packages} -DQZR_SOURCE_DIR=${SOURCE_DIR})
qzr_run(ignored COMMAND ${CMAKE_COMMAND} --build ${work}/host -j 4)
qzr_run(said COMMAND ${work}/host/host_program ${VERSION} ${SOURCE_DIR}/tests/qzr/data/general_log.txt)
if(NOT said MATCHES "QZRAttend ${VERSION}: 4 records")
  message(FATAL_ERROR "the host program said:\n${said}")
endif()
qzr_run(ignored COMMAND ${CMAKE_COMMAND} --install ${work}/host --prefix ${work}/host-prefix)
file(GLOB_RECURSE host_installed ${work}/host-prefix/*)
if(host_installed)
  message(FATAL_ERROR "a host's install took files of QZRAttend: ${host_installed}")
endif()

file(REMOVE_RECURSE ${work})
message(STATUS "the library builds alone and inside a host with a compiler and CMake only")
