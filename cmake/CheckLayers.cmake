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
#      by a handler calling the database directly;
#   6. no window lists a folder but through the program's own file dialog
#      (ProgramFileDialog, shell/dialogs/filedialogs.h), whose list reads no
#      file of the folder it shows, and no window offers a file to write but
#      through it: outside shell/dialogs/filedialogs.* no file of a library
#      makes (a variable of the class, "new", a temporary "X(…)",
#      make_unique/make_shared, a class derived from it) or asks for a
#      static dialog ("X::get…") of
#        QFileDialog, QFileSystemModel, QFileIconProvider,
#        QAbstractFileIconProvider: Qt's file list guesses a file's type
#          from its first bytes, and the close of that read drops the
#          process's POSIX locks on the file, SQLite's on the databases
#          included (a QCompleter over paths needs one of these);
#      and nowhere at all
#        QPrintDialog: it makes a file model over the home folder for its
#          file box whatever its options, and its Print to File writes any
#          file (ProgramPrintDialog prints to printers only; files are 导出's);
#        QPrintPreviewDialog: its print button opens QPrintDialog, or Qt's
#          own file dialog for a PDF printer.
#      Left out, as they read no file's content and name no file to write:
#      QPageSetupDialog (paper and margins), QPrintPreviewWidget, a QCompleter
#      over texts, QFileSystemWatcher (inotify watches names) and QDir /
#      QDirIterator listings (a folder's entries, never a file opened).
#   7. every multi-line text box is the program's own (MemoBox or
#      PlainMemoBox, shell/dialogs/memobox.h), which takes only plain text
#      from a paste (Qt's own insertion reads the first format of a
#      clipboard that has none, an owner that has gone, and ends the
#      program): outside shell/dialogs/memobox.* no file of a library makes
#      a QTextEdit or QPlainTextEdit (as rule 6 reads a file), and no form of
#      forms/ declares one (<widget class="QTextEdit">).
#   8. the repairs of earlier builds' folders (receipts/upgrade/: code that
#      runs once per folder, inside the upgrade) are the start's to
#      register: no file of a library outside receipts/upgrade/ but app's
#      includes a header of it, so the row engine and the windows, which run
#      every day, never call a repair (the repairs call the row engine).
#
# An include is checked as the file it reaches: a quoted one from the
# including file's folder when it is written "./…" or "../…" or is found
# there, otherwise (and every <…> one) from the source root, the "." and ".."
# of its path taken away ("sms/../registry/x.h" is registry's). A path that
# leaves the tree is taken as the header it reaches (Qt Widgets' headers,
# sqlite3.h by its name wherever it lies). An include named by a macro
# ("#include HEADER") cannot be checked and is a breach in a library file.
#
# Rule 5 reads a window file as the compiler's tokens: lines spliced by a
# backslash are joined, and comments (// and /* */) and literals of every
# form (texts and characters with their prefixes and escapes, raw texts
# R"x(…)x", digit separators 1'000) are skipped whole, so that nothing in
# them is taken for code and a call after one is still seen. A database name
# pasted together by a macro counts as named: a "##" whose joined pieces
# hold one, or whose first piece begins one or last piece ends one (three
# characters at least: "sqlite3_##x", "x##Records"), and in a file that
# pastes, two arguments that join to one ("CAT(Delete, Records)"). A macro
# of another library's header is not expanded.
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

# The header an include of `file` reaches, as a path from the source root
# ("registry/houselist.h"), as "QtWidgets/…" for a header of Qt Widgets, or
# as the normalised path it names when it lies elsewhere.
function(reached_include file written inc out)
  get_filename_component(file_dir "${file}" DIRECTORY)
  set(path "${inc}")
  if(written MATCHES "^\"" AND NOT IS_ABSOLUTE "${inc}"
     AND (inc MATCHES "^\\.\\.?/" OR EXISTS "${SOURCE_DIR}/${file_dir}/${inc}"))
    set(path "${file_dir}/${inc}")
  endif()
  if(NOT path MATCHES "(^|/)\\.\\.?(/|$)|//" AND NOT IS_ABSOLUTE "${path}")
    set(${out} "${path}" PARENT_SCOPE)
    return()
  endif()
  cmake_path(SET path NORMALIZE "${path}")
  if(IS_ABSOLUTE "${path}" OR path MATCHES "^\\.\\./")
    cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE full)
    cmake_path(SET root NORMALIZE "${SOURCE_DIR}/")
    cmake_path(SET widgets NORMALIZE "${WIDGETS_INCLUDE_DIR}/")
    cmake_path(IS_PREFIX root "${full}" NORMALIZE in_tree)
    cmake_path(IS_PREFIX widgets "${full}" NORMALIZE in_widgets)
    if(in_tree)
      cmake_path(RELATIVE_PATH full BASE_DIRECTORY "${root}" OUTPUT_VARIABLE path)
    elseif(in_widgets)
      cmake_path(RELATIVE_PATH full BASE_DIRECTORY "${widgets}" OUTPUT_VARIABLE path)
      set(path "QtWidgets/${path}")
    else()
      set(path "${full}")
    endif()
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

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
      if(lib AND line MATCHES "^[ \t]*#[ \t]*include[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
        list(APPEND out "${file}: #include ${CMAKE_MATCH_1}: an include named by a macro cannot be checked "
                        "(write the header's path)")
      endif()
      continue()
    endif()
    set(written "${CMAKE_MATCH_1}")
    reached_include("${file}" "${written}" "${CMAKE_MATCH_2}" inc)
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
    if(lib MATCHES "_ui$" AND inc MATCHES "(^|/)sqlite3(ext)?\\.h$")
      set(reason "${database_call_reason}")
    endif()
    if(lib AND NOT lib STREQUAL "app" AND inc MATCHES "^receipts/upgrade/" AND NOT file MATCHES "^receipts/upgrade/")
      set(reason "${once_per_folder_reason}")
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

# Rule 8: who may call a repair of an earlier build's folder.
string(CONCAT once_per_folder_reason "a once-per-folder repair called from code that runs every day (rule 8: "
       "the repairs of receipts/upgrade/ are registered by the start, app/startup.cpp, and the row engine never "
       "calls them)")

# Rule 5 for one window file: every name of a database call in its code,
# read as the header comment says.
list(JOIN database_calls "|" database_call_pattern)
set(database_call_pattern "(^|[^A-Za-z0-9_])(sqlite3_[A-Za-z0-9_]*|${database_call_pattern})([^A-Za-z0-9_]|$)")
string(CONCAT database_call_reason "a window file calls the database directly (rule 5: run the work on the "
       "window's workers through a function of its subsystem)")
string(CONCAT database_paste_reason "a window file pastes a database call together (rule 5: run the work on "
       "the window's workers through a function of its subsystem)")
set(database_call_names ${database_calls} sqlite3_)

# Rule 6 for one file of a library: the Qt classes that list a folder, read
# the files they list or offer a file to write, each with the files where it
# may be made ("" for none) and why it may not be made elsewhere.
set(folder_classes QFileDialog QFileSystemModel QFileIconProvider QAbstractFileIconProvider QPrintDialog
    QPrintPreviewDialog QTextEdit QPlainTextEdit)
set(program_file_dialog "^shell/dialogs/filedialogs\\.(h|cpp)$")
foreach(class QFileDialog QFileSystemModel QFileIconProvider QAbstractFileIconProvider)
  set(folder_class_home_${class} "${program_file_dialog}")
endforeach()
set(folder_class_home_QTextEdit "^shell/dialogs/memobox\\.(h|cpp)$")
set(folder_class_home_QPlainTextEdit "^shell/dialogs/memobox\\.(h|cpp)$")
set(folder_class_home_QPrintDialog "")
set(folder_class_home_QPrintPreviewDialog "")
string(CONCAT folder_class_reason_QFileDialog "a file dialog that is no ProgramFileDialog (rule 6: its list "
       "would read the files of the folder it shows, and loosen SQLite's locks on the databases)")
string(CONCAT files_listed_reason "a file list that is no ProgramFileDialog's (rule 6: Qt's file model and its "
       "icon provider read the first bytes of the files they list, and the close of that read loosens SQLite's "
       "locks on the databases)")
set(folder_class_reason_QFileSystemModel "${files_listed_reason}")
set(folder_class_reason_QFileIconProvider "${files_listed_reason}")
set(folder_class_reason_QAbstractFileIconProvider "${files_listed_reason}")
string(CONCAT folder_class_reason_QPrintDialog "Qt's print dialog (rule 6: it makes a file model over the home "
       "folder for its file box whatever its options, and its Print to File writes any file, the databases "
       "included. Print through ProgramPrintDialog, write files through 导出)")
string(CONCAT folder_class_reason_QPrintPreviewDialog "Qt's preview dialog (rule 6: its print button opens Qt's "
       "print dialog, or Qt's own file dialog for a PDF printer. Preview in ReportPreviewDialog)")
# Rule 7: the multi-line text boxes.
string(CONCAT memo_box_reason "a multi-line text box that is no MemoBox or PlainMemoBox (rule 7: Qt's own paste "
       "reads the first format of a clipboard that has none and ends the program)")
set(folder_class_reason_QTextEdit "${memo_box_reason}")
set(folder_class_reason_QPlainTextEdit "${memo_box_reason}")
# A class is made where it is a variable, a temporary, "new" (placed or not), make_unique or
# make_shared, or a base class; or asked for a static dialog ("::get…"). One
# pattern each (CMake's expressions hold few groups); @C@ is the class, @S@
# a semicolon (which would split the list).
set(folder_class_patterns
    "(^|[^A-Za-z0-9_])@C@[ \t\n]+[A-Za-z_][A-Za-z0-9_]*[ \t\n]*[({@S@]"
    "(^|[^A-Za-z0-9_:])@C@[ \t\n]*[({]"
    "(^|[^A-Za-z0-9_])new[ \t\n]+(::[ \t\n]*)?@C@([^A-Za-z0-9_:]|$)"
    "(^|[^A-Za-z0-9_])new[ \t\n]*\\([^()]*\\)[ \t\n]*(::[ \t\n]*)?@C@([^A-Za-z0-9_:]|$)"
    "(^|[^A-Za-z0-9_])make_(unique|shared)[ \t\n]*<[ \t\n]*(::[ \t\n]*)?@C@[ \t\n]*>"
    "(public|protected|private)[ \t\n]+(::[ \t\n]*)?@C@([^A-Za-z0-9_:]|$)"
    "(^|[^A-Za-z0-9_])@C@[ \t\n]*::[ \t\n]*get[A-Za-z]*[ \t\n]*\\(")
function(scan_folder_classes file)
  file(READ "${SOURCE_DIR}/${file}" text)
  set(read FALSE)
  set(out)
  foreach(class IN LISTS folder_classes)
    if(NOT text MATCHES "${class}"
       OR (NOT folder_class_home_${class} STREQUAL "" AND file MATCHES "${folder_class_home_${class}}"))
      continue()
    endif()
    if(NOT read)
      code_of_text("${text}" code)
      set(read TRUE)
    endif()
    foreach(pattern IN LISTS folder_class_patterns)
      string(REPLACE "@C@" "${class}" pattern "${pattern}")
      string(REPLACE "@S@" ";" pattern "${pattern}")
      if(code MATCHES "${pattern}")
        list(APPEND out "${file}: ${class}: ${folder_class_reason_${class}}")
        break()
      endif()
    endforeach()
  endforeach()
  set(breaches ${breaches} ${out} PARENT_SCOPE)
endfunction()

# The code of a C++ text with its lines spliced, each comment made a blank
# and each literal an empty one ("" or ''), so that nothing inside them is
# read as code.
function(code_of_text text out)
  string(REPLACE "\\\n" "" text "${text}")
  set(code "")
  while(NOT text STREQUAL "")
    # up to the next character that may begin a literal or a comment
    string(REGEX MATCH "^[^\"'/]+" plain "${text}")
    string(LENGTH "${plain}" n)
    string(SUBSTRING "${text}" ${n} -1 text)
    string(APPEND code "${plain}")
    if(text STREQUAL "")
      break()
    endif()
    string(SUBSTRING "${text}" 0 2 two)
    set(skip "")     # what is read and left out
    set(kept "")     # what stands for it in the code
    if(two STREQUAL "//")
      string(REGEX MATCH "^//[^\n]*" skip "${text}")
      set(kept " ")
    elseif(two STREQUAL "/*")
      string(SUBSTRING "${text}" 2 -1 rest)
      string(FIND "${rest}" "*/" close)
      if(close EQUAL -1)
        set(skip "${text}")
      else()
        math(EXPR close "${close} + 4")
        string(SUBSTRING "${text}" 0 ${close} skip)
      endif()
      set(kept " ")
    elseif(two MATCHES "^/")
      set(skip "/")
      set(kept "/")
    elseif(two MATCHES "^\"" AND plain MATCHES "(^|[^A-Za-z0-9_])(u8|u|U|L)?R$"
           AND text MATCHES "^\"([^ ()\\\t\n]*)\\(")
      # a raw text: up to ")delimiter\""
      set(opening "${CMAKE_MATCH_0}")
      set(closing ")${CMAKE_MATCH_1}\"")
      string(LENGTH "${opening}" start)
      string(SUBSTRING "${text}" ${start} -1 rest)
      string(FIND "${rest}" "${closing}" close)
      if(close EQUAL -1)
        set(skip "${text}")
      else()
        string(LENGTH "${closing}" length)
        math(EXPR close "${start} + ${close} + ${length}")
        string(SUBSTRING "${text}" 0 ${close} skip)
      endif()
      set(kept "\"\"")
    elseif(two MATCHES "^'" AND plain MATCHES "(^|[^A-Za-z0-9_.])\\.?[0-9]([A-Za-z0-9_.]|[eEpP][+-])*$")
      # a digit separator: the number goes on
      string(REGEX MATCH "^('[A-Za-z0-9_]|[A-Za-z0-9_.]|[eEpP][+-])+" skip "${text}")
      set(kept "${skip}")
    else()
      # a text or a character, escapes included; one not closed on its line
      # ends there
      string(SUBSTRING "${two}" 0 1 quote)
      string(REGEX MATCH "^${quote}([^${quote}\\\n]|\\\\.)*${quote}" skip "${text}")
      if(skip STREQUAL "")
        string(REGEX MATCH "^${quote}[^\n]*" skip "${text}")
      endif()
      set(kept "${quote}${quote}")
    endif()
    string(LENGTH "${skip}" n)
    string(SUBSTRING "${text}" ${n} -1 text)
    string(APPEND code "${kept}")
  endwhile()
  set(${out} "${code}" PARENT_SCOPE)
endfunction()

# Whether a piece pasted by "##" begins (first piece) or ends (last piece) a
# database name.
function(piece_of_database_name piece where out)
  set(found FALSE)
  string(LENGTH "${piece}" length)
  if(length GREATER_EQUAL 3)
    foreach(name IN LISTS database_call_names)
      string(LENGTH "${name}" name_length)
      if(name_length LESS length)
        continue()
      endif()
      if(where STREQUAL "first")
        string(SUBSTRING "${name}" 0 ${length} part)
      else()
        math(EXPR from "${name_length} - ${length}")
        string(SUBSTRING "${name}" ${from} ${length} part)
      endif()
      if(part STREQUAL piece)
        set(found TRUE)
      endif()
    endforeach()
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(scan_database_calls file)
  file(READ "${SOURCE_DIR}/${file}" text)
  # A file that names nothing of the kind anywhere, not even pasted or in a
  # literal, needs no closer reading.
  string(REPLACE "\\\n" "" whole "${text}")
  if(NOT whole MATCHES "${database_call_pattern}" AND NOT whole MATCHES "##")
    return()
  endif()
  code_of_text("${text}" code)
  set(names)
  set(texts "${code}")
  if(code MATCHES "##")
    # arguments that a pasting macro may join
    string(REGEX REPLACE "[ \t\n]*,[ \t\n]*" "" joined "${code}")
    list(APPEND texts "${joined}")
  endif()
  foreach(scanned IN LISTS texts)
    string(REGEX MATCHALL "${database_call_pattern}" found "${scanned}")
    foreach(match IN LISTS found)
      string(REGEX REPLACE "${database_call_pattern}" "\\2" name "${match}")
      list(APPEND names "${name}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(out)
  foreach(name IN LISTS names)
    list(APPEND out "${file}: ${name}: ${database_call_reason}")
  endforeach()
  # pasted names
  string(REGEX MATCHALL "[A-Za-z0-9_]*([ \t]*##[ \t]*[A-Za-z0-9_]*)+" chains "${code}")
  list(REMOVE_DUPLICATES chains)
  foreach(chain IN LISTS chains)
    string(REGEX REPLACE "[ \t]*##[ \t]*" ";" pieces "${chain}")
    list(JOIN pieces "" whole_name)
    list(GET pieces 0 first)
    list(GET pieces -1 last)
    piece_of_database_name("${first}" first begins)
    piece_of_database_name("${last}" last ends)
    if(whole_name MATCHES "${database_call_pattern}" OR begins OR ends)
      list(APPEND out "${file}: ${chain}: ${database_paste_reason}")
    endif()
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
    if(lib)
      scan_folder_classes("${file}")
    endif()
  endforeach()
endforeach()

# Rule 7 for the forms: a Designer form declares no Qt multi-line box of its own.
file(GLOB forms RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/forms/*.ui")
foreach(form IN LISTS forms)
  file(READ "${SOURCE_DIR}/${form}" text)
  if(text MATCHES "<widget[ \t\n]+class=\"(QTextEdit|QPlainTextEdit)\"")
    list(APPEND breaches "${form}: ${CMAKE_MATCH_1}: ${memo_box_reason}")
  endif()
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
