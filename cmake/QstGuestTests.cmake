# Test cases that need a real ALSA sequencer run inside a throw-away QEMU guest
# (tests/vm/qst-vm-run). A test file names them on a line of its own:
#
#   // qst:alsa <gtest filter>
#
# Those cases are left out of the host's test list (they could only skip here) and run in one
# guest per ctest run, the test "alsa-guest"; each of them then shows as a test of its own,
# "alsa:<suite>.<case>", and each program as "alsa:<target>" (its exit status). The plain tree
# runs every guest case; the ThreadSanitizer tree runs its own (the threads of the ALSA client
# are only ever exercised there). The ASan tree does not: software emulation is slow enough,
# and the same code runs under ASan on the host through the loopback and JACK systems.

# The cases of a test target that run in the guest.
function(qst_guest_register target filter)
  set_property(GLOBAL APPEND PROPERTY QST_GUEST_TARGETS ${target})
  set_property(GLOBAL PROPERTY QST_GUEST_FILTER_${target} "${filter}")
endfunction()

# Writes what ctest needs to list and run the guest's cases when it starts (the programs must
# be built by then, so the cases are listed at that moment, as gtest's PRE_TEST discovery does).
function(qst_add_guest_tests)
  get_property(targets GLOBAL PROPERTY QST_GUEST_TARGETS)
  if(NOT targets OR QST_SANITIZE)
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/alsa-guest)
  set(programs)
  foreach(target ${targets})
    get_property(filter GLOBAL PROPERTY QST_GUEST_FILTER_${target})
    string(APPEND programs "${target}|$<TARGET_FILE:${target}>|${filter}\n")
  endforeach()
  # Programs the tests start themselves go into the guest too.
  set(files)
  foreach(tool qst-sim qstctl)
    if(TARGET ${tool})
      string(APPEND files "$<TARGET_FILE:${tool}>\n")
      foreach(target ${targets})
        add_dependencies(${target} ${tool})
      endforeach()
    endif()
  endforeach()
  file(GENERATE OUTPUT ${dir}/programs.txt CONTENT "${programs}")
  file(GENERATE OUTPUT ${dir}/files.txt CONTENT "${files}")
  file(WRITE ${dir}/ctest-include.cmake
       "set(QST_VM_DIR \"${dir}\")\n"
       "set(QST_VM_RUNNER \"${CMAKE_SOURCE_DIR}/tests/vm/qst-vm-run\")\n"
       "set(QST_VM_CASE \"${CMAKE_SOURCE_DIR}/tests/vm/qst-vm-case.cmake\")\n"
       "set(QST_VM_CMAKE \"${CMAKE_COMMAND}\")\n"
       "include(\"${CMAKE_SOURCE_DIR}/tests/vm/qst-vm-ctest.cmake\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${dir}/ctest-include.cmake)
endfunction()
