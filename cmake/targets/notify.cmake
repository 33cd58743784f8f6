# The notification window on Windows: its dialog template, and the
# device-arrival component that the library loads at run time.
if(WIN32)
  enable_language(RC)

  # The template is looked up in the module that holds the window's code, so
  # it goes into every module that links the core: the library itself and
  # the test programs.
  target_sources(qzr_core INTERFACE ${PROJECT_SOURCE_DIR}/src/notify/orvane_dlg.rc)

  add_library(qzr_arrival_component SHARED
    src/notify/arrival_component/arrival_component.c
    src/notify/arrival_component/arrival_component.def)
  target_link_libraries(qzr_arrival_component PRIVATE user32)
  set_target_properties(qzr_arrival_component PROPERTIES OUTPUT_NAME Orvane PREFIX "" IMPORT_PREFIX "lib")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # The one export is stdcall; the ordinal table needs no @N.
    target_link_options(qzr_arrival_component PRIVATE -Wl,--enable-stdcall-fixup)
  endif()

  # The component goes out beside the library, and the suites find it there.
  add_dependencies(qzrattend qzr_arrival_component)
  if(TARGET qzr_tests)
    add_dependencies(qzr_tests qzr_arrival_component)
    # The window needs a desktop that wine can give without a display.
    target_sources(qzr_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/win32/own_window_station.cpp)
  endif()
endif()
