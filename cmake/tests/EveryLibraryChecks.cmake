# The suite's test "layering_every_library": building any one library of the
# program (and so any program or test that links it) runs the layering check
# first. Asks the build tool which commands building each library alone
# needs, without running any.
#   cmake -DBINARY_DIR=<build folder> -DLIBRARIES=<lib,lib,...> -DGENERATOR=<CMake generator>
#         -P EveryLibraryChecks.cmake

cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" LIBRARIES "${LIBRARIES}")
# Ninja lists every command a target needs, as if nothing were built yet,
# without building or regenerating anything; other tools get a dry run.
find_program(NINJA ninja)
set(missing)
foreach(library IN LISTS LIBRARIES)
  if(GENERATOR MATCHES "Ninja" AND NINJA)
    execute_process(COMMAND ${NINJA} -C ${BINARY_DIR} -t commands ${library}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target ${library} -- -n
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  endif()
  if(NOT rc EQUAL 0)
    list(APPEND missing "${library}: the build tool could not list its commands: ${err}")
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
