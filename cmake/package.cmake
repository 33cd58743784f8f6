# CPack: the Debian package of a native Linux build (library, headers, qzr,
# qzr-terminal). The Windows zip is made from the two Windows builds
# together by cmake/windows_zip.cpack.cmake. `./run package` makes both.
set(CPACK_PACKAGE_NAME qzrattend)
set(CPACK_PACKAGE_VENDOR "The QZRAttend developers")
set(CPACK_PACKAGE_CONTACT "The QZRAttend developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "QZRAttend talks to fingerprint time-attendance terminals over a serial line, TCP/IP or USB, and reads the \
files that terminals write to a USB disk, through 80 C functions. The package holds the shared library, its \
headers, CMake and pkg-config files, the qzr tool and the qzr-terminal simulator.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

if(NOT WIN32)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The QZRAttend developers")
  # The Debian libraries the programs use (libsqlite3, libfmt, libstdc++),
  # as dpkg-shlibdeps finds them; our own library is in the package.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/bin)
  # A shlibs file and the ldconfig trigger for libqzrattend.so.1.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
else()
  set(CPACK_GENERATOR ZIP)
endif()
include(CPack)
