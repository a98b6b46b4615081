# The suite's test "layering_every_library": building any one library of the
# program (and so any program or test that links it) runs the layering check
# first. Asks the build tool what building each library alone would run,
# without running it.
#   cmake -DBINARY_DIR=<build folder> -DLIBRARIES=<lib,lib,...> -DGENERATOR=<CMake generator>
#         -P EveryLibraryChecks.cmake

cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" LIBRARIES "${LIBRARIES}")
set(dry_run -n)
if(GENERATOR MATCHES "Ninja")
  set(dry_run -n -v) # the commands themselves, not their descriptions
endif()

set(missing)
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target ${library} -- ${dry_run}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(APPEND missing "${library}: the dry run failed: ${err}")
  elseif(NOT out MATCHES "CheckLayers\\.cmake")
    list(APPEND missing "${library}: builds without the layering check")
  endif()
endforeach()

if(missing)
  foreach(m IN LISTS missing)
    message("${m}")
  endforeach()
  message(FATAL_ERROR "layering: a library builds without the check")
endif()
list(LENGTH LIBRARIES n)
message(STATUS "layering: each of the ${n} libraries runs the check first")
