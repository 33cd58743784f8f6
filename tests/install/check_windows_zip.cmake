# One architecture's folder of the Windows zip (cmake --install --component
# zip): exactly the files a host needs, and a consumer compiled against its
# headers and linked with its QZRAttend.lib alone that runs under wine with
# the folder's DLLs.
#   cmake -DBUILD_DIR= -DSOURCE_DIR= -DVERSION= -DC_COMPILER= -DEMULATOR= [-DCONFIG=]
#         -P check_windows_zip.cmake
include(${CMAKE_CURRENT_LIST_DIR}/install_common.cmake)

qzr_make_temp_dir(work)
set(folder ${work}/folder)
set(install_args --install ${BUILD_DIR} --component zip --prefix ${folder})
if(CONFIG)
  list(APPEND install_args --config ${CONFIG})
endif()
qzr_run(ignored COMMAND ${CMAKE_COMMAND} ${install_args})
qzr_expect_tree(${folder} Orvane.dll QZRAttend.def QZRAttend.dll QZRAttend.lib include/qzrattend.h
                include/qzrattend_result.h include/qzrattend_version.h)

# Nothing of the build tree: only the folder's headers and import library.
qzr_run(ignored COMMAND ${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror -I${folder}/include
                        ${SOURCE_DIR}/tests/install/zip_consumer.c ${folder}/QZRAttend.lib -lversion -static-libgcc
                        -o ${folder}/zip_consumer.exe)
# What wine shows a Windows program of the build machine's files.
qzr_run(said COMMAND ${EMULATOR} ${folder}/zip_consumer.exe Z:${SOURCE_DIR}/tests/qzr/data/general_log.txt)
if(NOT said MATCHES "QZRAttend ${VERSION}: 4 records; QZRAttend.dll and Orvane.dll carry the version")
  message(FATAL_ERROR "the consumer said:\n${said}")
endif()

file(REMOVE_RECURSE ${work})
message(STATUS "the zip folder's import library, DLLs and headers work for a host")
