# The suite's test "layering_rules": the layering check run on a small tree
# of its own, one case a file, so that each rule is seen to refuse what it
# should and to pass what it should.
#   cmake -DCHECK_SCRIPT=<CheckLayers.cmake> -DWIDGETS_INCLUDE_DIR=<QtWidgets headers> -DWORK_DIR=<scratch folder>
#         -P CheckLayersRules.cmake

cmake_minimum_required(VERSION 3.25)

# file (in the tree) | its text ("~" for ";") | the breach expected (none: it passes)
set(cases
  "charging/ui/deletes.cpp|void f() { DeleteRecords(t, {})~ }|charging/ui/deletes.cpp: DeleteRecords: a window file calls the database directly"
  "charging/ui/connects.cpp|void f() { SqlConnection c(n)~ }|charging/ui/connects.cpp: SqlConnection: a window file calls the database directly"
  "charging/ui/sqlite.cpp|void f() { sqlite3_exec(d, s, 0, 0, 0)~ }|charging/ui/sqlite.cpp: sqlite3_exec: a window file calls the database directly"
  "charging/ui/sqliteheader.cpp|#include <sqlite3.h>|charging/ui/sqliteheader.cpp: #include <sqlite3.h>: a window file calls the database directly"
  "charging/ui/reads.h|inline void f() { OpenQueryToMemTable(t, 0, a, b, c, 1, d)~ }|charging/ui/reads.h: OpenQueryToMemTable: a window file calls the database directly"
  "charging/ui/comment.cpp|// the rows go through DeleteRecords on the worker|"
  "charging/ui/longername.cpp|void f() { MyDeleteRecordsLater()~ DeleteRecordsX()~ }|"
  "charging/ui/rulescall.cpp|void f() { DeleteCategoryNode(t, k, 1)~ }|"
  "charging/rules.cpp|void f() { DeleteRecords(t, {})~ SqlConnection c(n)~ }|"
  "charging/ui/up.cpp|#include \"app/startup.h\"|charging/ui/up.cpp: #include \"app/startup.h\": charging_ui may not include app"
  "charging/ui/upward.cpp|#include \"../../app/startup.h\"|charging/ui/upward.cpp: #include \"../../app/startup.h\": charging_ui may not include app"
  "charging/ui/dotted.cpp|#include \"./../.././app/startup.h\"|charging/ui/dotted.cpp: #include \"./../.././app/startup.h\": charging_ui may not include app"
  "core/upward.cpp|#include \"../charging/rules.h\"|core/upward.cpp: #include \"../charging/rules.h\": core includes another folder"
  "charging/ui/ownrules.cpp|#include \"../rules.h\"|"
  "charging/ui/url.cpp|void f() { open(\"http://host/\")~ DeleteRecords(t, {})~ }|charging/ui/url.cpp: DeleteRecords: a window file calls the database directly"
  "charging/ui/quote.cpp|void f() { g('\"')~ h(\"a\\\"//\")~ SqlQuery q(c)~ }|charging/ui/quote.cpp: SqlQuery: a window file calls the database directly"
  "charging/ui/textcomment.cpp|void f() { g(\"x\")~ } // DeleteRecords in \"a comment\"|"
)

set(failures)
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 file)
  list(GET parts 1 text)
  string(REPLACE "~" ";" text "${text}")
  list(LENGTH parts n)
  set(expected "")
  if(n GREATER 2)
    list(GET parts 2 expected)
  endif()
  set(tree "${WORK_DIR}/tree")
  file(REMOVE_RECURSE "${tree}")
  foreach(folder core charging app)
    file(WRITE "${tree}/${folder}/CMakeLists.txt" "")
  endforeach()
  file(WRITE "${tree}/app/startup.h" "#pragma once\n")
  file(WRITE "${tree}/${file}" "${text}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DWIDGETS_INCLUDE_DIR=${WIDGETS_INCLUDE_DIR}
                          -P ${CHECK_SCRIPT}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(said "${out}${err}")
  if(expected STREQUAL "")
    if(NOT rc EQUAL 0)
      list(APPEND failures "${file}: refused, should pass: ${said}")
    endif()
  else()
    string(FIND "${said}" "${expected}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      list(APPEND failures "${file}: expected \"${expected}\" and a failure, got rc ${rc}: ${said}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}/tree")

if(failures)
  foreach(f IN LISTS failures)
    message("${f}")
  endforeach()
  message(FATAL_ERROR "layering rules: failed")
endif()
list(LENGTH cases n)
message(STATUS "layering rules: ${n} cases as expected")
