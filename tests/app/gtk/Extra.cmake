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
# The drop tests drag from another X client onto the editor: a small GTK drag source of theirs.
add_executable(qst-test-drag-source EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/app/gtk/drag-source/main.cpp)
target_link_libraries(qst-test-drag-source PRIVATE PkgConfig::GTK3)
if(TARGET app_gtk_QSTUtilityDropGtkTests AND TARGET qst-control)
  add_dependencies(app_gtk_QSTUtilityDropGtkTests qst-test-drag-source qst-control qstctl images)
endif()

# The editor's dialogs opened from the running program with real X input (xdotool).
if(TARGET qst-control)
  add_test(NAME editor-dialogs-under-xvfb
           COMMAND ${CMAKE_SOURCE_DIR}/tests/app/gtk/editor-dialogs-under-xvfb.sh
                   $<TARGET_FILE:qst-control>)
  set_tests_properties(editor-dialogs-under-xvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240
                                                            LABELS app/gtk)
  # Again under a window manager, as users have one (tests/app/gtk/under-a-window-manager.sh).
  if(NOT QST_SANITIZE AND NOT QST_TSAN)
    add_test(NAME openbox:editor-dialogs-under-xvfb
             COMMAND ${CMAKE_SOURCE_DIR}/tests/app/gtk/editor-dialogs-under-xvfb.sh
                     $<TARGET_FILE:qst-control>)
    set_tests_properties(openbox:editor-dialogs-under-xvfb PROPERTIES
                         SKIP_RETURN_CODE 77 TIMEOUT 240 LABELS app/gtk
                         ENVIRONMENT QST_TEST_WINDOW_MANAGER=openbox)
  endif()
endif()

# The document commands end to end: menus and keys, Open Recent, undo, the safe load and the
# About box, against qst-sim over a JACK server of the script's own. The plain tree only: it
# takes minutes, and the sanitizer trees run the same code in their unit tests.
if(TARGET qst-control AND TARGET qst-sim AND TARGET qstctl AND NOT QST_SANITIZE AND NOT QST_TSAN)
  add_test(NAME document-flows-under-xvfb
           COMMAND ${CMAKE_SOURCE_DIR}/tests/app/gtk/document-flows-under-xvfb.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(document-flows-under-xvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
                       RESOURCE_LOCK jackd LABELS app/gtk)
  add_test(NAME openbox:document-flows-under-xvfb
           COMMAND ${CMAKE_SOURCE_DIR}/tests/app/gtk/document-flows-under-xvfb.sh ${CMAKE_BINARY_DIR}
                   ${CMAKE_BINARY_DIR}/document-flows-shots-openbox)
  set_tests_properties(openbox:document-flows-under-xvfb PROPERTIES SKIP_RETURN_CODE 77
                       TIMEOUT 300 RESOURCE_LOCK jackd LABELS app/gtk
                       ENVIRONMENT QST_TEST_WINDOW_MANAGER=openbox)
endif()

# The program's frame is tested on the built program and its command-line tool.
if(TARGET app_gtk_QSTUtilityProgramFrameTests AND TARGET qst-control AND TARGET qstctl)
  add_dependencies(app_gtk_QSTUtilityProgramFrameTests qst-control qstctl)
endif()
# Preloaded into the program by that test, to hold its start-up while the splash is up.
if(TARGET app_gtk_QSTUtilityProgramFrameTests)
  add_library(qst_test_hold_first_present SHARED
              ${CMAKE_SOURCE_DIR}/tests/app/gtk/preload/QSTHoldFirstPresent.cpp)
  target_link_libraries(qst_test_hold_first_present PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(app_gtk_QSTUtilityProgramFrameTests qst_test_hold_first_present)
  target_compile_definitions(app_gtk_QSTUtilityProgramFrameTests
    PRIVATE QST_HOLD_FIRST_PRESENT="$<TARGET_FILE:qst_test_hold_first_present>")
endif()

# The menu bar test reads a string file of its own (texts of the cut length).
if(TARGET app_gtk_QSTUtilityMenuBarGtkTests)
  target_link_libraries(app_gtk_QSTUtilityMenuBarGtkTests PRIVATE support_expat)
endif()

# The editor through AT-SPI on buses of its own: rows by role and name, every field read, Tab
# heard as focus events, a channel set through AT-SPI reaching qst-sim as one write.
if(TARGET qst-control AND TARGET qst-sim AND TARGET qstctl AND NOT QST_TSAN)
  add_test(NAME accessibility-under-xvfb
           COMMAND ${CMAKE_SOURCE_DIR}/tests/app/gtk/accessibility-under-xvfb.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(accessibility-under-xvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240
                       RESOURCE_LOCK jackd LABELS app/gtk)
endif()
if(TARGET app_gtk_QSTUtilityMuteBusStartTests AND TARGET qst-control)
  add_dependencies(app_gtk_QSTUtilityMuteBusStartTests qst-control)
endif()
