# The layering check of the test suite (ctest: "layering"), run as
#   cmake -DSOURCE_DIR=<source root> -DWIDGETS_INCLUDE_DIR=<QtWidgets headers> -P CheckLayers.cmake
#
# The layers follow from the folder layout, so that a new subsystem folder is
# covered without touching this file:
#   - a subsystem folder is a top-level folder with a CMakeLists.txt;
#   - the window side is every ui/ folder, and the shell and app folders
#     (testsupport, tools and reliability are no library of the program);
#   - every other file of a subsystem folder, outside its tests/, bench/,
#     testing/ and fuzz/ folders, belongs to a rules library.
# Rules:
#   1. a rules file includes no QtWidgets header (<QtWidgets/...>, or a class
#      header such as <QWidget> that the QtWidgets module provides) and no
#      header of the window side;
#   2. core includes nothing of another subsystem folder (its tests and
#      benchmarks may use testsupport).
# Every breach is printed as "file: #include …: reason"; any breach fails the check.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "CheckLayers: SOURCE_DIR is not set")
endif()
if(NOT WIDGETS_INCLUDE_DIR OR NOT IS_DIRECTORY "${WIDGETS_INCLUDE_DIR}")
  message(FATAL_ERROR "CheckLayers: WIDGETS_INCLUDE_DIR is not set")
endif()

set(window_folders shell app)
set(support_folders testsupport tools reliability)
set(non_library_subfolders tests bench testing fuzz)

# The class headers of the QtWidgets module (QWidget, QDialog, QMessageBox …).
file(GLOB widget_headers RELATIVE "${WIDGETS_INCLUDE_DIR}" "${WIDGETS_INCLUDE_DIR}/Q*")
list(FILTER widget_headers EXCLUDE REGEX "\\.")

file(GLOB top_entries RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(subsystems)
foreach(entry IN LISTS top_entries)
  if(EXISTS "${SOURCE_DIR}/${entry}/CMakeLists.txt" AND NOT entry IN_LIST support_folders)
    list(APPEND subsystems "${entry}")
  endif()
endforeach()

set(breaches)

# Appends to `breaches` every include of <file> that the rules refuse;
# <rules_file> tells whether rule 1 applies to it.
function(scan_includes file rules_file)
  string(REGEX MATCH "^[^/]+" file_top "${file}")
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
  set(out)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"]([^>\"]+)[>\"])")
      continue()
    endif()
    set(written "${CMAKE_MATCH_1}")
    set(inc "${CMAKE_MATCH_2}")
    set(inc_top)
    if(inc MATCHES "^([^/]+)/")
      set(inc_top "${CMAKE_MATCH_1}")
    endif()
    set(reason)
    if(file_top STREQUAL "core" AND inc_top AND NOT inc_top STREQUAL "core"
       AND (inc_top IN_LIST subsystems
            OR (inc_top IN_LIST support_folders AND NOT file MATCHES "^core/(tests|bench)/")))
      set(reason "core includes another folder of the program")
    elseif(rules_file AND (inc MATCHES "^QtWidgets(/|$)" OR inc IN_LIST widget_headers))
      set(reason "a rules file includes a QtWidgets header")
    elseif(rules_file AND inc_top AND (inc_top IN_LIST window_folders OR inc MATCHES "^[^/]+/ui/"))
      set(reason "a rules file includes a header of the window side")
    endif()
    if(reason)
      list(APPEND out "${file}: #include ${written}: ${reason}")
    endif()
  endforeach()
  set(breaches ${breaches} ${out} PARENT_SCOPE)
endfunction()

set(checked 0)
foreach(sub IN LISTS subsystems)
  if(sub IN_LIST window_folders)
    continue()
  endif()
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${sub}/*.h" "${SOURCE_DIR}/${sub}/*.cpp")
  foreach(file IN LISTS files)
    set(rules_file TRUE)
    foreach(part ui ${non_library_subfolders})
      if(file MATCHES "^${sub}/(.*/)?${part}/")
        set(rules_file FALSE)
      endif()
    endforeach()
    if(rules_file)
      math(EXPR checked "${checked} + 1")
    endif()
    if(rules_file OR sub STREQUAL "core")
      scan_includes("${file}" ${rules_file})
    endif()
  endforeach()
endforeach()

if(breaches)
  foreach(breach IN LISTS breaches)
    message("${breach}")
  endforeach()
  list(LENGTH breaches n)
  message(FATAL_ERROR "${n} layering breach(es)")
endif()
message(STATUS "Layering: ${checked} rules files checked, no breach")
