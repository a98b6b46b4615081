# One CTest test per GoogleTest suite of a test executable.
#
# Starting a test process costs about half a second under the sanitizers
# (Qt and ASan initialise), more than most tests take; a suite's tests run
# together in one process, while CTest still runs the suites in parallel.
# After each build the executable lists its tests and this script writes
# <target>_suites.cmake, which CTest includes.

set(PROPFEE_SUITE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/WriteSuiteTests.cmake)

# The exit code of a test program whose tests skipped and none failed
# (testsupport/gtest_main.cpp): CTest reports such a suite as skipped, and
# any other code but 0 as failed, whatever the output says.
set(PROPFEE_TEST_SKIP_CODE 77)

# Suites that take half a minute or more of a run (they wait for the
# program's own bounds, start the program many times or start LibreOffice):
# CTest starts them first, so that a parallel run of a new build folder does
# not end waiting for one of them started last. After a run CTest orders by
# the times it measured.
set(PROPFEE_LONG_SUITES
  ExportWriters EndingProgram Startup CrashRound ProgramFolder Readers/FuzzRound BackupFtpTest
  ConfigIniAcrossProcesses ChargeItemListTest EveryCommand Sender ReceiptEntry KillSafetyTest)

# propfee_suite_tests(<target> ENVIRONMENT <k=v;...>)
function(propfee_suite_tests target)
  cmake_parse_arguments(P "" "" "ENVIRONMENT" ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  string(REPLACE ";" "|" env "${P_ENVIRONMENT}")
  string(REPLACE ";" "|" long "${PROPFEE_LONG_SUITES}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      "-DTEST_EXECUTABLE=$<TARGET_FILE:${target}>"
      "-DOUTPUT_FILE=${out}"
      "-DWORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
      "-DTEST_ENVIRONMENT=${env}"
      "-DLONG_SUITES=${long}"
      "-DSKIP_CODE=${PROPFEE_TEST_SKIP_CODE}"
      -P ${PROPFEE_SUITE_SCRIPT}
    BYPRODUCTS ${out}
    VERBATIM)
  # a change of the script lists the suites again
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROPFEE_SUITE_SCRIPT})
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${out})
endfunction()
