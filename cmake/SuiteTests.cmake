# One CTest test per GoogleTest suite of a test executable.
#
# Starting a test process costs about half a second under the sanitizers
# (Qt and ASan initialise), more than most tests take; a suite's tests run
# together in one process, while CTest still runs the suites in parallel.
# After each build the executable lists its tests and this script writes
# <target>_suites.cmake, which CTest includes.

set(PROPFEE_SUITE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/WriteSuiteTests.cmake)

# propfee_suite_tests(<target> ENVIRONMENT <k=v;...>)
function(propfee_suite_tests target)
  cmake_parse_arguments(P "" "" "ENVIRONMENT" ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  string(REPLACE ";" "|" env "${P_ENVIRONMENT}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      "-DTEST_EXECUTABLE=$<TARGET_FILE:${target}>"
      "-DOUTPUT_FILE=${out}"
      "-DWORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
      "-DTEST_ENVIRONMENT=${env}"
      -P ${PROPFEE_SUITE_SCRIPT}
    BYPRODUCTS ${out}
    VERBATIM)
  # a change of the script lists the suites again
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROPFEE_SUITE_SCRIPT})
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${out})
endfunction()
