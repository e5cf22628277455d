# Read by ctest when it loads the test list (see cmake/QstGuestTests.cmake): lists the guest's
# cases of every built program and adds the guest run, one test per case and one per program.
# Where no guest can be made, one test says why and skips; so does one for the USB cases where
# the guest can have no USB side.

execute_process(COMMAND "${QST_VM_RUNNER}" --check OUTPUT_VARIABLE why
                RESULT_VARIABLE possible OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT possible EQUAL 0)
  # The reason is in the name, so the one line ctest prints for it says why.
  string(REGEX REPLACE "^qst-vm-run: skipped: " "" why "${why}")
  add_test("alsa-guest (ALSA cases skipped: ${why})" "${QST_VM_RUNNER}" --check)
  set_tests_properties("alsa-guest (ALSA cases skipped: ${why})" PROPERTIES SKIP_RETURN_CODE 77
                       LABELS alsa-guest)
  return()
endif()

execute_process(COMMAND "${QST_VM_RUNNER}" --usb --check OUTPUT_VARIABLE usb_why
                RESULT_VARIABLE usb_possible OUTPUT_STRIP_TRAILING_WHITESPACE)
set(usb_skipped FALSE)
set(usb_used FALSE)

set(results "${QST_VM_DIR}/results")
set(commands)
set(index 0)
# ALSA programs first, then the USB ones: a gadget left behind cannot reach an ALSA case.
file(STRINGS "${QST_VM_DIR}/programs.txt" programs)
foreach(entry IN LISTS programs)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 kind)
  list(GET fields 1 target)
  list(GET fields 2 program)
  list(GET fields 3 filter)
  if(NOT EXISTS "${program}")
    continue() # not built; the build reports why
  endif()
  if(kind STREQUAL "usb")
    if(NOT usb_possible EQUAL 0)
      set(usb_skipped TRUE)
      continue()
    endif()
    set(usb_used TRUE)
  endif()
  math(EXPR index "${index} + 1")
  list(APPEND commands
       "${program} '--gtest_filter=${filter}' --gtest_output=json:$QST_VM_OUT/result.json")

  execute_process(COMMAND "${program}" --gtest_list_tests "--gtest_filter=${filter}"
                  OUTPUT_VARIABLE listing RESULT_VARIABLE listed TIMEOUT 60)
  set(check "${QST_VM_CMAKE}" -DRESULTS=${results} -DINDEX=${index} -DPROGRAM=${target})
  add_test("${kind}:${target}" ${check} -P "${QST_VM_CASE}")
  set_tests_properties("${kind}:${target}" PROPERTIES FIXTURES_REQUIRED alsa_guest
                       LABELS alsa-guest SKIP_REGULAR_EXPRESSION "^qst-vm: skipped")
  if(NOT listed EQUAL 0)
    continue() # the program's own test says so
  endif()
  # "Suite." lines, then "  Case" lines; parameterised ones end in "  # GetParam() = ...".
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suite "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "  +#.*" "" line "${line}")
    if(line MATCHES "^([^ ].*\\.)$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  (.+)$" AND suite)
      set(case "${suite}${CMAKE_MATCH_1}")
      add_test("${kind}:${case}" ${check} "-DCASE=${case}" -P "${QST_VM_CASE}")
      set_tests_properties("${kind}:${case}" PROPERTIES FIXTURES_REQUIRED alsa_guest
                           LABELS alsa-guest SKIP_REGULAR_EXPRESSION "^qst-vm: skipped")
    endif()
  endforeach()
endforeach()

if(usb_skipped)
  string(REGEX REPLACE "^qst-vm-run: skipped: " "" usb_why "${usb_why}")
  add_test("usb-guest (USB cases skipped: ${usb_why})" "${QST_VM_RUNNER}" --usb --check)
  set_tests_properties("usb-guest (USB cases skipped: ${usb_why})" PROPERTIES
                       SKIP_RETURN_CODE 77 LABELS alsa-guest)
endif()

set(run "${QST_VM_RUNNER}" --cache "${QST_VM_DIR}/cache" --results "${results}"
        --timeout 240)
if(usb_used)
  list(APPEND run --usb)
endif()
file(STRINGS "${QST_VM_DIR}/files.txt" files)
foreach(file IN LISTS files)
  list(APPEND run --file "${file}")
endforeach()
add_test(alsa-guest ${run} -- ${commands})
# Started first: everything else can run beside it.
set_tests_properties(alsa-guest PROPERTIES FIXTURES_SETUP alsa_guest TIMEOUT 300 COST 1000
                     LABELS alsa-guest SKIP_RETURN_CODE 77)
