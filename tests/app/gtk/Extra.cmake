# The end-to-end test runs the editor and the simulator, with USB notices from a umockdev test
# bed (GLib based) when umockdev is installed.
if(TARGET app_gtk_QSTUtilityEditorEndToEndTests)
  add_dependencies(app_gtk_QSTUtilityEditorEndToEndTests qst-control qst-sim images)
  target_link_libraries(app_gtk_QSTUtilityEditorEndToEndTests PRIVATE qst_test_jack)
  pkg_check_modules(UMOCKDEV IMPORTED_TARGET GLOBAL umockdev-1.0)
  if(UMOCKDEV_FOUND)
    target_link_libraries(app_gtk_QSTUtilityEditorEndToEndTests PRIVATE PkgConfig::UMOCKDEV)
    target_compile_definitions(app_gtk_QSTUtilityEditorEndToEndTests PRIVATE QST_HAVE_UMOCKDEV=1)
  endif()
endif()
