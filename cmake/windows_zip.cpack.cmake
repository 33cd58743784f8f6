# The Windows zip, from the two Windows builds together: x86/ and x64/, each
# the build's `zip` install component (see cmake/install.cmake), and a README
# and the license at the top.
#   QZR_ZIP_X86=BUILD QZR_ZIP_X64=BUILD cpack --config cmake/windows_zip.cpack.cmake -B OUT
set(QZR_ZIP_X86 "$ENV{QZR_ZIP_X86}")
set(QZR_ZIP_X64 "$ENV{QZR_ZIP_X64}")
foreach(build ${QZR_ZIP_X86} ${QZR_ZIP_X64})
  if(NOT EXISTS "${build}/CMakeCache.txt")
    message(FATAL_ERROR "QZR_ZIP_X86 and QZR_ZIP_X64 must name the two Windows builds (not: '${build}')")
  endif()
endforeach()
if(QZR_ZIP_X86 STREQUAL "" OR QZR_ZIP_X64 STREQUAL "")
  message(FATAL_ERROR "QZR_ZIP_X86 and QZR_ZIP_X64 must name the two Windows builds")
endif()

# Both builds must be of one version; the zip takes that number.
foreach(arch X86 X64)
  file(STRINGS "${QZR_ZIP_${arch}}/CMakeCache.txt" line REGEX "^CMAKE_PROJECT_VERSION:")
  string(REGEX REPLACE "^[^=]*=" "" version_${arch} "${line}")
endforeach()
if(NOT version_X86 STREQUAL version_X64 OR version_X64 STREQUAL "")
  message(FATAL_ERROR "the Windows builds are of versions '${version_X86}' and '${version_X64}'")
endif()
set(QZR_VERSION ${version_X64})
file(STRINGS "${QZR_ZIP_X64}/CMakeCache.txt" line REGEX "^CMAKE_GENERATOR:")
string(REGEX REPLACE "^[^=]*=" "" CPACK_CMAKE_GENERATOR "${line}")

set(QZR_ZIP_TOP "${CPACK_TOPLEVEL_DIRECTORY}")
if(NOT QZR_ZIP_TOP)
  set(QZR_ZIP_TOP "${QZR_ZIP_X64}/windows-zip-top")
else()
  set(QZR_ZIP_TOP "${QZR_ZIP_TOP}/windows-zip-top")
endif()
file(REMOVE_RECURSE "${QZR_ZIP_TOP}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/windows_zip_README.txt.in" "${QZR_ZIP_TOP}/README.txt" @ONLY
               NEWLINE_STYLE CRLF)
configure_file("${CMAKE_CURRENT_LIST_DIR}/../LICENSE" "${QZR_ZIP_TOP}/LICENSE.txt" COPYONLY)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME QZRAttend)
set(CPACK_PACKAGE_VENDOR "The QZRAttend developers")
set(CPACK_PACKAGE_VERSION ${QZR_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "QZRAttend for Windows: the DLLs, import libraries and headers")
set(CPACK_PACKAGE_DESCRIPTION "QZRAttend ${QZR_VERSION} for 32-bit and 64-bit Windows hosts; see README.txt.")
set(CPACK_PACKAGE_FILE_NAME QZRAttend-${QZR_VERSION}-windows)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_INSTALL_CMAKE_PROJECTS "${QZR_ZIP_X86};QZRAttend;zip;/x86;${QZR_ZIP_X64};QZRAttend;zip;/x64")
set(CPACK_INSTALLED_DIRECTORIES "${QZR_ZIP_TOP};/")
