# One architecture's folder of the Windows zip (cmake --install --component
# zip): exactly the files a host needs, and a consumer compiled against its
# headers and linked with its QZRAttend.lib alone that runs under wine with
# the folder's DLLs.
# A second consumer is built as Microsoft's toolchain builds one (clang for
# the MSVC ABI, lld-link), with no C runtime.
#   cmake -DBUILD_DIR= -DSOURCE_DIR= -DVERSION= -DC_COMPILER= -DEMULATOR= -DCLANG= -DLLD_LINK= -DDLLTOOL=
#         -DPOINTER_SIZE= [-DCONFIG=] -P check_windows_zip.cmake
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

# The MSVC ABI and linker; kernel32's one function comes from an import
# library made the same way as ours.
foreach(tool CLANG LLD_LINK DLLTOOL)
  if(NOT ${tool})
    message(FATAL_ERROR "the MSVC-style consumer needs clang, lld-link and llvm-dlltool (${tool} not found)")
  endif()
endforeach()
if(POINTER_SIZE EQUAL 4)
  set(target i686-pc-windows-msvc)
  set(machine x86)
  set(kernel_def "LIBRARY kernel32.dll\nEXPORTS\n    ExitProcess@4\n")
  set(dlltool_args -m i386 -k)
else()
  set(target x86_64-pc-windows-msvc)
  set(machine x64)
  set(kernel_def "LIBRARY kernel32.dll\nEXPORTS\n    ExitProcess\n")
  set(dlltool_args -m i386:x86-64)
endif()
file(WRITE ${work}/kernel32.def "${kernel_def}")
qzr_run(ignored COMMAND ${DLLTOOL} ${dlltool_args} -d ${work}/kernel32.def -l ${work}/kernel32.lib)
qzr_run(ignored COMMAND ${CLANG} --target=${target} -ffreestanding -Wall -Wextra -Werror -I${folder}/include -c
                        ${SOURCE_DIR}/tests/install/msvc_consumer.c -o ${work}/msvc_consumer.obj)
qzr_run(ignored COMMAND ${LLD_LINK} /nologo /entry:Start /subsystem:console /nodefaultlib /machine:${machine}
                        ${work}/msvc_consumer.obj ${folder}/QZRAttend.lib ${work}/kernel32.lib
                        /out:${folder}/msvc_consumer.exe)
execute_process(COMMAND ${EMULATOR} ${folder}/msvc_consumer.exe RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the MSVC-style consumer failed (${rc}):\n${out}")
endif()

file(REMOVE_RECURSE ${work})
message(STATUS "the zip folder's import library, DLLs and headers work for a host")
