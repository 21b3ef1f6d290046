# The reasons that skipped.cmake gives for a run's log (skipped-log/: four
# GoogleTest tests skipped for one reason, one for another, a test that exits
# 77 with "skipped: ...", one that passed, and an earlier run's log beside it).
# Usage: cmake -P skipped_check.cmake
execute_process(COMMAND "${CMAKE_COMMAND}" "-DLOG=${CMAKE_CURRENT_LIST_DIR}/skipped-log/LastTest.log"
                -P "${CMAKE_CURRENT_LIST_DIR}/skipped.cmake"
                OUTPUT_VARIABLE said ERROR_VARIABLE errors)
string(CONCAT expected
  "Why they did not run:\n"
  "  A.One, A.Two, 2 more: needs clang-cl; install them with: apt-get install clang\n"
  "  B.Other: needs root\n"
  "  sh77: no chromium; install it with: apt-get install chromium\n")
if(NOT said STREQUAL expected OR NOT errors STREQUAL "")
  message(FATAL_ERROR "said:\n${said}${errors}\nnot:\n${expected}")
endif()
