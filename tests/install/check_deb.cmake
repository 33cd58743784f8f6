# The .deb that CPack makes, unpacked with dpkg -x into a throw-away root:
# exactly the expected files under /usr, the package's fields and
# dependencies, and a qzr that runs from the unpacked tree with the library
# beside it.
#   cmake -DBUILD_DIR= -DSOURCE_DIR= -DLIBDIR= -DDOCDIR= -DINCLUDEDIR= -DBINDIR= -DVERSION= -DC_COMPILER=
#         [-DCONFIG=] -P check_deb.cmake
include(${CMAKE_CURRENT_LIST_DIR}/install_common.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/installed_files.cmake)

qzr_make_temp_dir(work)
set(cpack_args --config ${BUILD_DIR}/CPackConfig.cmake -G DEB -B ${work}/out)
if(CONFIG)
  list(APPEND cpack_args -C ${CONFIG})
endif()
qzr_run(ignored COMMAND cpack ${cpack_args})
file(GLOB debs ${work}/out/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "CPack made ${count} .deb files: ${debs}")
endif()
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(deb_name ${debs} NAME)
if(NOT deb_name STREQUAL "qzrattend_${VERSION}-1_${arch}.deb")
  message(FATAL_ERROR "the package is named ${deb_name}")
endif()

qzr_run(fields COMMAND dpkg-deb -f ${debs} Package Version Architecture Depends)
foreach(expected "Package: qzrattend\n" "Version: ${VERSION}-1\n" "Architecture: ${arch}\n")
  if(NOT fields MATCHES "${expected}")
    message(FATAL_ERROR "the package's fields lack '${expected}':\n${fields}")
  endif()
endforeach()
# The libraries the programs link, as Debian names their packages.
foreach(expected libc6 libstdc\\+\\+6 libgcc-s1 libsqlite3-0 "libfmt[0-9]+")
  if(NOT fields MATCHES "Depends: ([^\n]*[ ,])?${expected} ")
    message(FATAL_ERROR "the package does not depend on ${expected}:\n${fields}")
  endif()
endforeach()
if(fields MATCHES "Depends: [^\n]*qzrattend")
  message(FATAL_ERROR "the package depends on itself:\n${fields}")
endif()

set(root ${work}/root)
qzr_run(ignored COMMAND dpkg -x ${debs} ${root})
qzr_installed_files(expected LIBDIR ${LIBDIR} INCLUDEDIR ${INCLUDEDIR} BINDIR ${BINDIR} DOCDIR ${DOCDIR}
                    VERSION ${VERSION} CONFIG "${CONFIG}")
list(TRANSFORM expected PREPEND usr/)
qzr_expect_tree(${root} ${expected})

qzr_dynamic_section(${root}/usr/${LIBDIR}/libqzrattend.so.${VERSION} soname runpath)
if(NOT soname STREQUAL "libqzrattend.so.1" OR NOT runpath STREQUAL "")
  message(FATAL_ERROR "the packaged library has SONAME '${soname}' and RUNPATH '${runpath}'")
endif()
qzr_check_installed_program(${root}/usr/${BINDIR}/qzr ${LIBDIR} ${BUILD_DIR}
                            ${SOURCE_DIR}/tests/qzr/data/general_log.txt)

# The pkg-config file follows the tree it was unpacked with: a consumer
# builds against the unpacked headers and library.
set(pc_env PKG_CONFIG_PATH=${root}/usr/${LIBDIR}/pkgconfig PKG_CONFIG_LIBDIR=${root}/usr/${LIBDIR}/pkgconfig)
qzr_run(cflags COMMAND pkg-config --cflags qzrattend ENV ${pc_env})
string(STRIP "${cflags}" cflags)
string(REGEX REPLACE "^-I" "" include_dir "${cflags}")
if(NOT EXISTS "${include_dir}/qzrattend.h")
  message(FATAL_ERROR "pkg-config --cflags gives '${cflags}', not the unpacked headers")
endif()
qzr_run(pc_flags COMMAND pkg-config --cflags --libs qzrattend ENV ${pc_env})
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
qzr_run(ignored COMMAND ${C_COMPILER} -std=c99 ${SOURCE_DIR}/tests/install/version_consumer.c ${pc_flags}
                        -o ${work}/version_consumer)
qzr_run(said COMMAND ${work}/version_consumer ${VERSION} ${SOURCE_DIR}/tests/qzr/data/general_log.txt
             ENV LD_LIBRARY_PATH=${root}/usr/${LIBDIR})
if(NOT said MATCHES "QZRAttend ${VERSION}: 4 records")
  message(FATAL_ERROR "the consumer of the unpacked package said:\n${said}")
endif()

file(REMOVE_RECURSE ${work})
message(STATUS "${deb_name}: the expected files and dependencies")
