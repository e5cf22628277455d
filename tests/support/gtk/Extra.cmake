# The GTK dialog tests run dialogs made from templates of their own, compiled into a bundle.
if(TARGET support_gtk_TvDlgImplGtkTests)
  include(QstGResource)
  qst_gresource(tv_test_dialog_templates
                ${CMAKE_SOURCE_DIR}/tests/support/gtk/templates/test-dialogs.gresource.xml
                C_NAME tv_test_dialog_templates)
  target_link_libraries(support_gtk_TvDlgImplGtkTests PRIVATE tv_test_dialog_templates)
endif()
