# Every file an install of a native build puts under its prefix (and the
# .deb under /usr), relative to it.
function(qzr_installed_files out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LIBDIR;INCLUDEDIR;BINDIR;DOCDIR;VERSION;CONFIG" "")
  if(arg_CONFIG)
    string(TOLOWER "${arg_CONFIG}" config)
  else()
    set(config noconfig)
  endif()
  set(files
      ${arg_BINDIR}/qzr
      ${arg_BINDIR}/qzr-terminal
      ${arg_DOCDIR}/LICENSE
      ${arg_DOCDIR}/protocol.md
      ${arg_INCLUDEDIR}/qzrattend.h
      ${arg_INCLUDEDIR}/qzrattend_result.h
      ${arg_INCLUDEDIR}/qzrattend_version.h
      ${arg_LIBDIR}/cmake/QZRAttend/QZRAttendConfig.cmake
      ${arg_LIBDIR}/cmake/QZRAttend/QZRAttendConfigVersion.cmake
      ${arg_LIBDIR}/cmake/QZRAttend/QZRAttendTargets-${config}.cmake
      ${arg_LIBDIR}/cmake/QZRAttend/QZRAttendTargets.cmake
      ${arg_LIBDIR}/libqzrattend.so
      ${arg_LIBDIR}/libqzrattend.so.1
      ${arg_LIBDIR}/libqzrattend.so.${arg_VERSION}
      ${arg_LIBDIR}/pkgconfig/qzrattend.pc
      # qzr's manual page (made with help2man) and its bash completion.
      share/bash-completion/completions/qzr
      share/man/man1/qzr.1
      # qzr serve: its unit, its page and a sample fleet file.
      lib/systemd/system/qzr-serve.service
      ${arg_DOCDIR}/collector.md
      ${arg_DOCDIR}/fleet.sample.toml)
  set(${out} ${files} PARENT_SCOPE)
endfunction()
