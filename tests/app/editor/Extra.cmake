# The view's tests draw the pictures the program stages.
if(TARGET app_editor_QSTUtilityGUITests AND TARGET images)
  add_dependencies(app_editor_QSTUtilityGUITests images)
endif()
if(TARGET app_editor_QSTUtilityGUIDropTests AND TARGET images)
  add_dependencies(app_editor_QSTUtilityGUIDropTests images)
endif()
