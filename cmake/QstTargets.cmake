# Helpers shared by the layer CMakeLists files.

# qst_glob_sources(<out-var> <dir>...): the .cpp files of each folder (not recursive), so a new
# file joins its library without editing CMake.
function(qst_glob_sources out)
  set(all)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# qst_library(<target> <dir>... LINK <libs>...): a static library of the folders' sources.
function(qst_library target)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  qst_glob_sources(srcs ${ARG_UNPARSED_ARGUMENTS})
  if(NOT srcs)
    # A layer with no sources yet is an interface target, so dependents still link.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_LINK})
    return()
  endif()
  set(exclude)
  if(QST_TSAN OR QST_FUZZ)
    # Those builds make only what their tests or fuzz targets pull in.
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  add_library(${target} STATIC ${exclude} ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LINK})
endfunction()

# Each layer (or sub-folder such as app/editor) registers the libraries its tests link against
# with qst_layer_test_libs().
function(qst_layer_test_libs layer)
  set_property(GLOBAL APPEND PROPERTY QST_TEST_LIBS_${layer} ${ARGN})
endfunction()

# The platform back ends a test links because it includes their headers (itself or through a
# header of the tests' own), so a test links ALSA, JACK, GTK or libudev only when it uses them.
set(QST_BACKEND_LIBRARIES
    midi/alsa=midi_alsa midi/jack=midi_jack app/udev=app_udev app/x11=app_x11
    xg/cairo=xg_cairo xg/gtk=xg_gtk support/gtk=support_gtk support/expat=support_expat)

function(qst_link_included_backends target src)
  get_filename_component(dir ${src} DIRECTORY)
  set(files ${src})
  file(STRINGS ${src} local REGEX "^#include \"[^\"]+\.h\"")
  foreach(line ${local})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    foreach(candidate ${dir}/${header} ${CMAKE_SOURCE_DIR}/tests/${header})
      if(EXISTS ${candidate})
        list(APPEND files ${candidate})
      endif()
    endforeach()
  endforeach()
  foreach(entry ${QST_BACKEND_LIBRARIES})
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 folder)
    list(GET pair 1 lib)
    foreach(file ${files})
      file(STRINGS ${file} uses REGEX "^#include \"${folder}/" LIMIT_COUNT 1)
      if(uses AND TARGET ${lib})
        target_link_libraries(${target} PRIVATE ${lib})
        break()
      endif()
    endforeach()
  endforeach()
endfunction()

# One test executable per file under tests/<layer>/, so one broken file cannot hide the rest.
# The target is named after the folder: tests/app/editor/XTests.cpp builds app_editor_XTests.
# With QST_TSAN only files whose first line is "// qst:tsan" are built.
function(qst_add_layer_tests layer)
  get_property(libs GLOBAL PROPERTY QST_TEST_LIBS_${layer})
  string(REPLACE "/" "_" prefix ${layer})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${layer}/*Tests.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${layer}/support/*.cpp)
  foreach(src ${tests})
    if(QST_TSAN)
      file(STRINGS ${src} first LIMIT_COUNT 1)
      if(NOT first MATCHES "^// qst:tsan")
        continue()
      endif()
    endif()
    get_filename_component(name ${src} NAME_WE)
    set(target ${prefix}_${name})
    add_executable(${target} ${src} ${helpers})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${target} PRIVATE ${libs} qst_test_common GTest::gmock GTest::gtest_main
                                            Threads::Threads)
    qst_link_included_backends(${target} ${src})
    target_compile_definitions(${target} PRIVATE QST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                 QST_BINARY_DIR="${CMAKE_BINARY_DIR}")
    # A JACK installation allows only a few servers at once: tests that start their own
    # server (directly, through the echo rigs, or marked "qst:jack") take turns.
    set(lock)
    file(STRINGS ${src} uses_jack REGEX "JackTestServer|TvMIDIEchoRigs|qst:jack" LIMIT_COUNT 1)
    if(uses_jack)
      set(lock RESOURCE_LOCK jackd)
      target_link_libraries(${target} PRIVATE qst_test_jack)
    endif()
    # GTK, GLib and fontconfig keep allocations for the life of the process by design; leak
    # checking is off for the tests that bring them up (TESTING.md).
    set(env)
    file(STRINGS ${src} uses_gtk REGEX "XGWindowPortGtk|<gtk/gtk.h>|qst:gui" LIMIT_COUNT 1)
    if(uses_gtk)
      set(env ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    endif()
    # Cases marked "// qst:alsa <filter>" need an ALSA sequencer, those marked
    # "// qst:usb <filter>" a USB MIDI device too: they run in a guest
    # (cmake/QstGuestTests.cmake), not here.
    set(host_filter)
    set(guest_filters)
    foreach(kind alsa usb)
      file(STRINGS ${src} marker REGEX "^// qst:${kind} " LIMIT_COUNT 1)
      if(marker)
        string(REGEX REPLACE "^// qst:${kind} +" "" filter "${marker}")
        list(APPEND guest_filters "${filter}")
        qst_guest_register(${target} ${kind} "${filter}")
      endif()
    endforeach()
    if(guest_filters)
      list(JOIN guest_filters ":" excluded)
      set(host_filter TEST_FILTER "-${excluded}")
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${host_filter}
                         PROPERTIES LABELS ${layer} TIMEOUT 300 ${lock} ${env})
    # Files with a line "// qst:wm" run a second time under a window manager (openbox, started
    # by tests/common/PrivateXServer), which changes stacking, focus and placement as a user's
    # desktop does; as "openbox:<Suite>.<Case>", in the plain tree.
    file(STRINGS ${src} wm_marker REGEX "^// qst:wm" LIMIT_COUNT 1)
    if(wm_marker AND NOT QST_SANITIZE AND NOT QST_TSAN)
      gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${host_filter} TEST_PREFIX "openbox:"
                           PROPERTIES LABELS ${layer} TIMEOUT 300 ${lock}
                                      ENVIRONMENT "QST_TEST_WINDOW_MANAGER=openbox")
    endif()
  endforeach()
endfunction()

# tests/common/: fixtures shared by the tests of every layer (child processes, temporary
# folders, ...), built once and linked into every test. tests/common/jack/ (a JACK server of
# the test's own) is linked only into the tests that use it, so no other test needs libjack.
function(qst_test_fixture_library lib dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(srcs)
    add_library(${lib} STATIC EXCLUDE_FROM_ALL ${srcs})
    target_link_libraries(${lib} PUBLIC support GTest::gtest ${ARGN})
    target_compile_definitions(${lib} PRIVATE QST_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  else()
    add_library(${lib} INTERFACE)
    target_link_libraries(${lib} INTERFACE ${ARGN})
  endif()
  target_include_directories(${lib} INTERFACE ${CMAKE_SOURCE_DIR}/tests)
endfunction()

function(qst_add_test_common)
  qst_test_fixture_library(qst_test_common common)
  qst_test_fixture_library(qst_test_jack common/jack PkgConfig::JACK qst_test_common)
endfunction()
