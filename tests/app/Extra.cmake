# The USB notice test drives libudev through a umockdev test bed (GLib based): only that test
# links it. The thread-checked tree does not build that test.
if(TARGET app_TvUSBDeviceNotifyTests)
  pkg_check_modules(UMOCKDEV IMPORTED_TARGET GLOBAL umockdev-1.0)
  if(UMOCKDEV_FOUND)
    target_link_libraries(app_TvUSBDeviceNotifyTests PRIVATE PkgConfig::UMOCKDEV)
    target_compile_definitions(app_TvUSBDeviceNotifyTests PRIVATE QST_HAVE_UMOCKDEV=1)
  endif()
endif()
# The device connection's JACK test runs the qst-sim tool.
if(TARGET app_QSTUtilityControllerJackTests AND TARGET qst-sim)
  add_dependencies(app_QSTUtilityControllerJackTests qst-sim)
endif()
