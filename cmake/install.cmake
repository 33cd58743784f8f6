# Install rules: the library, its headers, the programs, the protocol notes
# and the license into the GNU install dirs, with a CMake package
# (find_package(QZRAttend)) and a pkg-config file (qzrattend.pc).
include(CMakePackageConfigHelpers)
set(QZR_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QZRAttend)
set(QZR_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR}/include/qzrattend.h ${PROJECT_SOURCE_DIR}/include/qzrattend_result.h
                       ${PROJECT_BINARY_DIR}/include/qzrattend_version.h)

install(TARGETS qzrattend EXPORT QZRAttendTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${QZR_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/protocol.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARGET qzr)
  install(TARGETS qzr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # qzr serve: its unit, its documentation and a sample fleet file.
  if(NOT WIN32)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/systemd/qzr-serve.service DESTINATION lib/systemd/system)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/docs/collector.md ${PROJECT_SOURCE_DIR}/docs/fleet.sample.toml
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
if(TARGET qzr-terminal)
  install(TARGETS qzr-terminal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(WIN32)
  # The component the library loads goes beside it; hosts never link it.
  install(FILES $<TARGET_FILE:qzr_arrival_component> DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${QZR_IMPORT_LIB} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${QZR_DEF_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME QZRAttend.def)

  # One architecture's folder of the Windows zip: what a host ships, what it
  # links with, and the headers, side by side.
  #   cmake --install BUILD --component zip --prefix DIR
  install(FILES $<TARGET_FILE:qzrattend> $<TARGET_FILE:qzr_arrival_component> ${QZR_IMPORT_LIB}
          DESTINATION . COMPONENT zip EXCLUDE_FROM_ALL)
  install(FILES ${QZR_DEF_FILE} DESTINATION . RENAME QZRAttend.def COMPONENT zip EXCLUDE_FROM_ALL)
  install(FILES ${QZR_PUBLIC_HEADERS} DESTINATION include COMPONENT zip EXCLUDE_FROM_ALL)
endif()

install(EXPORT QZRAttendTargets NAMESPACE QZRAttend:: DESTINATION ${QZR_CMAKE_INSTALL_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QZRAttendConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/QZRAttendConfig.cmake INSTALL_DESTINATION ${QZR_CMAKE_INSTALL_DIR})
# A 1.x host takes any 1.y; the version file also refuses a library of the
# other word size.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QZRAttendConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QZRAttendConfig.cmake ${PROJECT_BINARY_DIR}/QZRAttendConfigVersion.cmake
        DESTINATION ${QZR_CMAKE_INSTALL_DIR})

# The pkg-config file finds the prefix from its own place, so that it stays
# right wherever the tree is installed or unpacked (the .deb is made with
# /usr as the prefix).
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(QZR_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(QZR_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
else()
  file(RELATIVE_PATH QZR_PC_UP /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
  string(REGEX REPLACE "/$" "" QZR_PC_UP "${QZR_PC_UP}")
  set(QZR_PC_PREFIX "\${pcfiledir}/${QZR_PC_UP}")
  set(QZR_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  set(QZR_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
else()
  set(QZR_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/qzrattend.pc.in ${PROJECT_BINARY_DIR}/qzrattend.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qzrattend.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
