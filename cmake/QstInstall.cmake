# What `make install` lays out and `make package` packs: the three programs, the data folder
# they find from their own location (<prefix>/bin/../share/Tavrin/QST), and the files through
# which the desktop knows the program. Every data file is installed from the build tree's
# share folder, which the build stages exactly as an installation lays it out.
include(GNUInstallDirs)

# The programs look for their data next to their own folder, so these two stay "bin" and
# "share" below the prefix whatever GNUInstallDirs was told.
set(QST_INSTALL_BIN bin)
set(QST_INSTALL_SHARE share)
set(staged ${CMAKE_BINARY_DIR}/share)

foreach(program qst-control qstctl qst-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${QST_INSTALL_BIN})
  endif()
endforeach()

# The resource folder: both picture bundles and every string file.
set(res_files ${staged}/Tavrin/QST/res/App.imb ${staged}/Tavrin/QST/res/App@2x.imb)
file(GLOB lang_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/strings/*.lang)
foreach(source ${lang_sources})
  get_filename_component(name ${source} NAME)
  list(APPEND res_files ${staged}/Tavrin/QST/res/${name})
endforeach()
install(FILES ${res_files} DESTINATION ${QST_INSTALL_SHARE}/Tavrin/QST/res)
install(FILES "${staged}/Tavrin/QST/Help/QST Control User Manual.pdf"
        DESTINATION ${QST_INSTALL_SHARE}/Tavrin/QST/Help)

# Launcher, software-centre description, the patch file type, icons, manual pages, completion.
install(FILES ${staged}/applications/com.tavrin.QSTControl.desktop
        DESTINATION ${QST_INSTALL_SHARE}/applications)
install(FILES ${staged}/metainfo/com.tavrin.QSTControl.metainfo.xml
        DESTINATION ${QST_INSTALL_SHARE}/metainfo)
install(FILES ${staged}/mime/packages/com.tavrin.QSTControl.xml
        DESTINATION ${QST_INSTALL_SHARE}/mime/packages)
install(DIRECTORY ${staged}/icons/hicolor DESTINATION ${QST_INSTALL_SHARE}/icons
        FILES_MATCHING PATTERN "qst-control.*")
foreach(program qst-control qstctl qst-sim)
  install(FILES ${staged}/man/man1/${program}.1.gz DESTINATION ${QST_INSTALL_SHARE}/man/man1)
endforeach()
install(FILES ${staged}/bash-completion/completions/qstctl
        DESTINATION ${QST_INSTALL_SHARE}/bash-completion/completions)
# Every Debian package names its copyright and its changes in its doc folder.
install(FILES ${staged}/doc/qst-control/copyright ${staged}/doc/qst-control/changelog.gz
        DESTINATION ${QST_INSTALL_SHARE}/doc/qst-control)

# Installed straight onto this system (no DESTDIR, as a package's staging would set): refresh
# the desktop's caches so that the launcher, the icon and the file type show at once. Debian
# packages get the same from the triggers of those tools.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    set(share "${CMAKE_INSTALL_PREFIX}/share")
    foreach(step "update-mime-database;${share}/mime"
                 "update-desktop-database;-q;${share}/applications"
                 "gtk-update-icon-cache;-q;-t;-f;${share}/icons/hicolor")
      list(GET step 0 tool)
      find_program(found_${tool} ${tool})
      if(found_${tool})
        list(REMOVE_AT step 0)
        execute_process(COMMAND ${found_${tool}} ${step} RESULT_VARIABLE ignored)
      endif()
    endforeach()
  endif()
]])

# The .deb of `make package`: installed below /usr, with its dependencies computed from the
# shared libraries that the programs link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qst-control)
# The version as the program writes it (the splash, the About box, --version): product version
# 1.3.0.0 is "1.03", its minor part split into two digits, a third part appended when not 0.
math(EXPR qst_minor_tens "${PROJECT_VERSION_MINOR} / 10")
math(EXPR qst_minor_ones "${PROJECT_VERSION_MINOR} % 10")
set(QST_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${qst_minor_tens}${qst_minor_ones}")
if(PROJECT_VERSION_PATCH)
  string(APPEND QST_VERSION_TEXT ".${PROJECT_VERSION_PATCH}")
endif()
set(CPACK_PACKAGE_VERSION ${QST_VERSION_TEXT})
set(CPACK_PACKAGE_VENDOR Tavrin)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "editor for the QST Dravik MkII and QST Pellor MkII USB MIDI foot controllers")
# CPack puts the summary first and indents these lines itself; an empty line becomes " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tavrin QST Control finds the foot controller's MIDI ports, reads its settings
and shows every switch and pedal with the MIDI command it sends (MIDI CC,
Program Change, Bank Change, MMC and Mackie transport commands). Every change
is written to the controller at once; set-ups are saved and loaded as .qst
patch files.

The package holds the editor qst-control, the command-line tool qstctl and
the controller simulator qst-sim. MIDI runs over ALSA or JACK (PipeWire).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# No real address: the package names its makers without inviting mail to anyone.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tavrin QST Control developers <qst-control@tavrin.invalid>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pdf-viewer, a2jmidid")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

# The installed tree and the package, checked as the desktop and dpkg read them (plain tree
# only: the sanitizer builds install the same files).
if(NOT QST_SANITIZE)
  set(has_editor $<IF:$<TARGET_EXISTS:qst-control>,1,0>)
  add_test(NAME install-tree COMMAND ${CMAKE_SOURCE_DIR}/tests/install/install-tree.sh
                                     ${CMAKE_BINARY_DIR} ${has_editor})
  add_test(NAME debian-package COMMAND ${CMAKE_SOURCE_DIR}/tests/install/debian-package.sh
                                       ${CMAKE_BINARY_DIR} ${has_editor})
  # One version and one name of each model in what a user reads.
  add_test(NAME product-names COMMAND ${CMAKE_SOURCE_DIR}/tests/install/product-names.sh
                                      ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(install-tree debian-package product-names PROPERTIES TIMEOUT 300
                                                                            LABELS install)
endif()
