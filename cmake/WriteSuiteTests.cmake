# Run by propfee_suite_tests after a test executable is built: lists its
# GoogleTest suites and writes one add_test() per suite.
# A suite is skipped when its process ends with SKIP_CODE (its tests
# skipped, none failed); any other code but 0 fails it.
# The environment comes as "k=v|k=v" (a list separator would split the
# custom command's argument).
if(NOT SKIP_CODE MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SKIP_CODE must be the test programs' skip exit code")
endif()
string(REPLACE "|" ";" env_args "${TEST_ENVIRONMENT}")
string(REPLACE "|" ";" long_suites "${LONG_SUITES}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${env_args} "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE rc
  TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${rc}):\n${errors}")
endif()

set(script "")
# A parameter shown after "#" may hold a ";" or an unbalanced "[" (a
# formula "[1+2)"), which would split a line or join the lines after it in
# the list below and lose their suites: the comments go first.
string(REGEX REPLACE "#[^\n]*" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with "." (a typed or
  # parameterised suite may carry a "  # TypeParam = ..." comment).
  # A suite named ...Child is the body of a process a test starts (it skips
  # when run alone): it is no test of its own.
  set(suite "")
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
  endif()
  if(suite AND NOT suite MATCHES "Child$")
    set(cost "")
    list(FIND long_suites "${suite}" long)
    if(long GREATER -1)
      set(cost " COST 1000") # started first (cmake/SuiteTests.cmake)
    endif()
    string(APPEND script
      "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==] ENVIRONMENT [==[${env_args}]==]${cost}"
      " SKIP_RETURN_CODE ${SKIP_CODE})\n")
  endif()
endforeach()
file(WRITE "${OUTPUT_FILE}" "${script}")
