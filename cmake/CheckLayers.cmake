# The layering check of every build (target check_layers) and of the test
# suite (ctest: "layering"), run as
#   cmake -DSOURCE_DIR=<source root> -DWIDGETS_INCLUDE_DIR=<QtWidgets headers> -P CheckLayers.cmake
#
# Every file of the program belongs to one library, by its place:
#   core/…                  core
#   <folder>/report/…       reportengine (receipts/report)
#   <folder>/ui/…           <folder>_ui, the windows of a subsystem
#   shell/…, app/…          shell, app
#   <folder>/…              <folder>, the rules of a subsystem (Qt Core only)
# Files under tests/, bench/, testing/ and fuzz/ belong to no library, and
# testsupport, tools and reliability are no library of the program.
#
# The table of layers below says which libraries each library may include
# (directly; what those may include follows). It mirrors the DEPS of the
# folders' CMakeLists.txt: core at the bottom, the rules of the subsystems
# above it (registry → receipts → reportengine → charging → core), shell above
# the rules it uses, each _ui above its own rules, shell and the windows it
# opens, app on top. A library missing from the table is itself a breach, so
# that a new subsystem folder gets its line.
#
# Rules:
#   1. a file includes only headers of its own library and of the libraries
#      the table lets its library reach;
#   2. a rules file includes no QtWidgets header (<QtWidgets/...>, or a class
#      header such as <QWidget> that the QtWidgets module provides);
#   3. core includes nothing of another folder of the program (its tests and
#      benchmarks may use testsupport);
#   4. no include loop between window files (<folder>/ui/…): a window file
#      and the files it includes, with a .h and its .cpp counted as one, never
#      lead back to it;
#   5. a window file (a _ui library) makes no database call of its own: it
#      names none of SQLite's functions (sqlite3_…, <sqlite3.h>), none of
#      core/db's connection classes and none of core/db's functions that run
#      statements (the list database_calls below). A window's reads and writes
#      are functions of its subsystem's rules (or of core, shell), named for
#      what they read or write, that the window runs on its workers
#      (shell/README.md), so no database work lands on the interface thread
#      by a handler calling the database directly.
# Every breach is printed as "file: #include …: reason"; any breach fails the check.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "CheckLayers: SOURCE_DIR is not set")
endif()
if(NOT WIDGETS_INCLUDE_DIR OR NOT IS_DIRECTORY "${WIDGETS_INCLUDE_DIR}")
  message(FATAL_ERROR "CheckLayers: WIDGETS_INCLUDE_DIR is not set")
endif()

# --- the table of layers: library → the libraries it may include directly
set(reaches_core "")
set(reaches_charging core)
set(reaches_reportengine charging)
set(reaches_receipts reportengine charging)
set(reaches_registry receipts charging)
set(reaches_reports receipts charging)
set(reaches_sms core)
set(reaches_admin core)
set(reaches_shell receipts charging)
set(reaches_charging_ui charging shell)
set(reaches_receipts_ui receipts shell charging_ui)
set(reaches_registry_ui registry shell charging_ui)
set(reaches_reports_ui reports shell receipts_ui)
set(reaches_sms_ui sms shell)
set(reaches_admin_ui admin shell)
set(reaches_app charging_ui receipts_ui registry_ui reports_ui sms_ui admin_ui)
set(layer_names core charging reportengine receipts registry reports sms admin shell
                charging_ui receipts_ui registry_ui reports_ui sms_ui admin_ui app)

set(support_folders testsupport tools reliability)

# Rule 5: what touches a connection. The classes of core/db/sqlconnection.h,
# and the functions of core/db that open a connection or run a statement
# (dataaccess.h, pagedselect.h, records.h, numbering.h).
set(database_calls SqlConnection SqlQuery SqlTransaction SqlSavepoint
    OpenQueryToMemTable OpenPagedQuery SelectOnOwnConnection FillMemTable RequireTable RequireColumns
    InsertRecord UpdateRecord DeleteRecords NextTableKey NextBillCode FetchNextBillCode)
set(non_library_subfolders tests bench testing fuzz)

# What each library may include: itself and everything its table line leads to.
foreach(layer IN LISTS layer_names)
  set(todo ${reaches_${layer}})
  set(all ${layer})
  while(todo)
    list(POP_FRONT todo next)
    if(NOT next IN_LIST all)
      list(APPEND all ${next})
      list(APPEND todo ${reaches_${next}})
    endif()
  endwhile()
  set(allowed_${layer} ${all})
endforeach()

# The class headers of the QtWidgets module (QWidget, QDialog, QMessageBox …).
file(GLOB widget_headers RELATIVE "${WIDGETS_INCLUDE_DIR}" "${WIDGETS_INCLUDE_DIR}/Q*")
list(FILTER widget_headers EXCLUDE REGEX "\\.")

file(GLOB top_entries RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(program_folders)
foreach(entry IN LISTS top_entries)
  if(EXISTS "${SOURCE_DIR}/${entry}/CMakeLists.txt" AND NOT entry IN_LIST support_folders)
    list(APPEND program_folders "${entry}")
  endif()
endforeach()

# The library of a path inside the source tree ("" for none: tests, support
# folders, files outside the program's folders).
function(library_of path out)
  set(lib "")
  if(path MATCHES "^([^/]+)/(.+)$")
    set(top "${CMAKE_MATCH_1}")
    set(rest "${CMAKE_MATCH_2}")
    set(in_library TRUE)
    foreach(part IN LISTS non_library_subfolders)
      if(rest MATCHES "(^|/)${part}/")
        set(in_library FALSE)
      endif()
    endforeach()
    if(top IN_LIST program_folders AND in_library)
      if(top STREQUAL "core" OR top STREQUAL "shell" OR top STREQUAL "app")
        set(lib "${top}")
      elseif(rest MATCHES "^ui/")
        set(lib "${top}_ui")
      elseif(rest MATCHES "^report/")
        set(lib "reportengine")
      else()
        set(lib "${top}")
      endif()
    endif()
  endif()
  set(${out} "${lib}" PARENT_SCOPE)
endfunction()

set(breaches)
set(window_nodes)

# Checks the includes of one file; window files also record their includes
# of other window files for the loop check (edges_<node>).
function(scan_includes file lib)
  string(REGEX MATCH "^[^/]+" file_top "${file}")
  string(REGEX REPLACE "\\.[^./]+$" "" node "${file}")
  string(MAKE_C_IDENTIFIER "${node}" node_id)
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
  set(out)
  set(edges ${edges_${node_id}})
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"]([^>\"]+)[>\"])")
      continue()
    endif()
    set(written "${CMAKE_MATCH_1}")
    set(inc "${CMAKE_MATCH_2}")
    # A quoted include written relative to the including file ("../../app/x.h",
    # "./x.h") names the file it reaches from the file's own folder.
    if(written MATCHES "^\"" AND inc MATCHES "^\\.\\.?/")
      get_filename_component(file_dir "${file}" DIRECTORY)
      cmake_path(SET reached NORMALIZE "${file_dir}/${inc}")
      set(inc "${reached}")
    endif()
    set(inc_top)
    if(inc MATCHES "^([^/]+)/")
      set(inc_top "${CMAKE_MATCH_1}")
    endif()
    set(reason)
    if(file_top STREQUAL "core" AND inc_top AND NOT inc_top STREQUAL "core"
       AND (inc_top IN_LIST program_folders
            OR (inc_top IN_LIST support_folders AND NOT file MATCHES "^core/(tests|bench)/")))
      set(reason "core includes another folder of the program")
    elseif(lib AND NOT lib MATCHES "_ui$|^shell$|^app$"
           AND (inc MATCHES "^QtWidgets(/|$)" OR inc IN_LIST widget_headers))
      set(reason "a rules file includes a QtWidgets header")
    elseif(lib AND inc_top AND inc_top IN_LIST program_folders)
      library_of("${inc}" inc_lib)
      if(inc_lib AND NOT inc_lib IN_LIST allowed_${lib})
        set(reason "${lib} may not include ${inc_lib} (table of layers)")
      endif()
      if(lib MATCHES "_ui$" AND inc_lib MATCHES "_ui$" AND EXISTS "${SOURCE_DIR}/${inc}")
        string(REGEX REPLACE "\\.[^./]+$" "" target "${inc}")
        if(NOT target STREQUAL node AND NOT target IN_LIST edges)
          list(APPEND edges "${target}")
        endif()
      endif()
    endif()
    if(lib MATCHES "_ui$" AND inc STREQUAL "sqlite3.h")
      set(reason "${database_call_reason}")
    endif()
    if(reason)
      list(APPEND out "${file}: #include ${written}: ${reason}")
    endif()
  endforeach()
  set(breaches ${breaches} ${out} PARENT_SCOPE)
  if(lib MATCHES "_ui$")
    set(edges_${node_id} ${edges} PARENT_SCOPE)
    set(window_nodes ${window_nodes} ${node} PARENT_SCOPE)
  endif()
endfunction()

# Rule 5 for one window file: every name of a database call outside a
# comment ("//" to the end of the line). Text literals are read as a whole
# first, so that a "//" inside one ("http://…") hides nothing after it.
list(JOIN database_calls "|" database_call_pattern)
set(database_call_pattern "(^|[^A-Za-z0-9_])(sqlite3_[A-Za-z0-9_]+|${database_call_pattern})([^A-Za-z0-9_]|$)")
string(CONCAT database_call_reason "a window file calls the database directly (rule 5: run the work on the "
       "window's workers through a function of its subsystem)")
function(scan_database_calls file)
  file(READ "${SOURCE_DIR}/${file}" text)
  # a literal, kept, or a "/" with the rest of its line when another "/"
  # follows (a comment: the first "/" is kept, the rest goes)
  string(REGEX REPLACE "(\"([^\"\\\n]|\\\\.)*\"|'([^'\\\n]|\\\\.)*'|/)(/[^\n]*)?" "\\1" text "${text}")
  string(REGEX MATCHALL "${database_call_pattern}" found "${text}")
  set(names)
  foreach(match IN LISTS found)
    string(REGEX REPLACE "${database_call_pattern}" "\\2" name "${match}")
    list(APPEND names "${name}")
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(out)
  foreach(name IN LISTS names)
    list(APPEND out "${file}: ${name}: ${database_call_reason}")
  endforeach()
  set(breaches ${breaches} ${out} PARENT_SCOPE)
endfunction()

set(checked 0)
foreach(folder IN LISTS program_folders)
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    library_of("${file}" lib)
    if(lib AND NOT lib IN_LIST layer_names)
      list(APPEND breaches "${file}: library ${lib} is missing from the table of layers")
      continue()
    endif()
    if(lib)
      math(EXPR checked "${checked} + 1")
    endif()
    if(lib OR folder STREQUAL "core")
      scan_includes("${file}" "${lib}")
    endif()
    if(lib MATCHES "_ui$")
      scan_database_calls("${file}")
    endif()
  endforeach()
endforeach()

# Include loops between window files: take away, again and again, every file
# that includes no window file left; then every file no file left includes.
# What remains lies on a loop.
list(REMOVE_DUPLICATES window_nodes)
set(left ${window_nodes})
foreach(direction out in)
  set(changed TRUE)
  while(changed)
    set(changed FALSE)
    set(keep)
    foreach(node IN LISTS left)
      string(MAKE_C_IDENTIFIER "${node}" node_id)
      set(linked FALSE)
      if(direction STREQUAL "out")
        foreach(target IN LISTS edges_${node_id})
          if(target IN_LIST left)
            set(linked TRUE)
            break()
          endif()
        endforeach()
      else()
        foreach(other IN LISTS left)
          string(MAKE_C_IDENTIFIER "${other}" other_id)
          if(node IN_LIST edges_${other_id})
            set(linked TRUE)
            break()
          endif()
        endforeach()
      endif()
      if(linked)
        list(APPEND keep "${node}")
      else()
        set(changed TRUE)
      endif()
    endforeach()
    set(left ${keep})
  endwhile()
endforeach()
foreach(node IN LISTS left)
  string(MAKE_C_IDENTIFIER "${node}" node_id)
  set(on_loop)
  foreach(target IN LISTS edges_${node_id})
    if(target IN_LIST left)
      list(APPEND on_loop "${target}")
    endif()
  endforeach()
  list(JOIN on_loop ", " on_loop)
  list(APPEND breaches "${node}: includes ${on_loop}: an include loop between window files")
endforeach()

if(breaches)
  foreach(breach IN LISTS breaches)
    message("${breach}")
  endforeach()
  list(LENGTH breaches n)
  message(FATAL_ERROR "${n} layering breach(es)")
endif()
list(LENGTH window_nodes windows)
message(STATUS "Layering: ${checked} library files checked against the table of layers, "
               "${windows} window files free of include loops and of direct database calls, no breach")
