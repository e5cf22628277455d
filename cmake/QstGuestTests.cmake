# Test cases that need a real ALSA sequencer run inside a throw-away QEMU guest
# (tests/vm/qst-vm-run). A test file names them on a line of its own:
#
#   // qst:alsa <gtest filter>
#
# Those cases are left out of the host's test list (they could only skip here) and run in one
# guest per ctest run, the test "alsa-guest"; each of them then shows as a test of its own,
# "alsa:<suite>.<case>", and each program as "alsa:<target>" (its exit status).
#
# Cases that need a USB MIDI device (a gadget on the guest's dummy host controller, udev) are
# marked the same way, "// qst:usb <gtest filter>", and show as "usb:<suite>.<case>" and
# "usb:<target>". They run in the same guest, given a USB side (qst-vm-run --usb), after every
# ALSA program; where that cannot be had (no udev) one skipped test names the reason and the
# ALSA cases still run. The plain tree
# runs every guest case; the ThreadSanitizer tree runs its own (the threads of the ALSA client
# are only ever exercised there). The ASan tree does not: software emulation is slow enough,
# and the same code runs under ASan on the host through the loopback and JACK systems.

# The cases of a test target that run in the guest; kind is alsa or usb.
function(qst_guest_register target kind filter)
  set_property(GLOBAL APPEND PROPERTY QST_GUEST_ENTRIES_${kind} ${target})
  set_property(GLOBAL PROPERTY QST_GUEST_FILTER_${kind}_${target} "${filter}")
endfunction()

# Writes what ctest needs to list and run the guest's cases when it starts (the programs must
# be built by then, so the cases are listed at that moment, as gtest's PRE_TEST discovery does).
function(qst_add_guest_tests)
  get_property(alsa_targets GLOBAL PROPERTY QST_GUEST_ENTRIES_alsa)
  get_property(usb_targets GLOBAL PROPERTY QST_GUEST_ENTRIES_usb)
  set(targets ${alsa_targets} ${usb_targets})
  if(NOT targets OR QST_SANITIZE)
    return()
  endif()
  list(REMOVE_DUPLICATES targets)
  set(dir ${CMAKE_BINARY_DIR}/alsa-guest)
  set(programs)
  foreach(kind alsa usb)
    foreach(target ${${kind}_targets})
      get_property(filter GLOBAL PROPERTY QST_GUEST_FILTER_${kind}_${target})
      string(APPEND programs "${kind}|${target}|$<TARGET_FILE:${target}>|${filter}\n")
    endforeach()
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
