# The suite's test "layering_rules": the layering check run on a small tree
# of its own, one case a file, so that each rule is seen to refuse what it
# should and to pass what it should.
#   cmake -DCHECK_SCRIPT=<CheckLayers.cmake> -DWIDGETS_INCLUDE_DIR=<QtWidgets headers> -DWORK_DIR=<scratch folder>
#         -P CheckLayersRules.cmake
# Each run writes its cases in a folder of its own under WORK_DIR, so that two
# runs of the suite on one build tree do not write over each other's.

cmake_minimum_required(VERSION 3.25)

file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND mktemp -d "${WORK_DIR}/run.XXXXXXXX" OUTPUT_VARIABLE run_dir RESULT_VARIABLE rc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT IS_DIRECTORY "${run_dir}")
  message(FATAL_ERROR "layering rules: no folder of its own under ${WORK_DIR}")
endif()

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
  # include paths are resolved before they are checked
  "sms/ui/through.cpp|#include \"sms/../registry/houselist.h\"|sms/ui/through.cpp: #include \"sms/../registry/houselist.h\": sms_ui may not include registry"
  "sms/ui/angled.cpp|#include <sms/../registry/houselist.h>|sms/ui/angled.cpp: #include <sms/../registry/houselist.h>: sms_ui may not include registry"
  "core/through.cpp|#include \"core/../charging/rules.h\"|core/through.cpp: #include \"core/../charging/rules.h\": core includes another folder"
  "charging/ui/outside.cpp|#include \"../../../../usr/include/sqlite3.h\"|charging/ui/outside.cpp: #include \"../../../../usr/include/sqlite3.h\": a window file calls the database directly"
  "charging/ui/absolute.cpp|#include \"/usr/include/sqlite3.h\"|charging/ui/absolute.cpp: #include \"/usr/include/sqlite3.h\": a window file calls the database directly"
  "charging/widgets.cpp|#include <QtCore/../QtWidgets/QWidget>|charging/widgets.cpp: #include <QtCore/../QtWidgets/QWidget>: a rules file includes a QtWidgets header"
  "charging/ui/beside.cpp|#include \"beside.h\"|"
  "charging/reachup.cpp|#include \"ui/../../app/startup.h\"|charging/reachup.cpp: #include \"ui/../../app/startup.h\": charging may not include app"
  "charging/ui/computed.cpp|#define HEADER <sqlite3.h>\n#include HEADER|charging/ui/computed.cpp: #include HEADER: an include named by a macro"
  # literals of every form are skipped whole, comments too
  "charging/ui/raw.cpp|void f() { g(R\"x(say \"hi)x\")~ open(\"http://h\")~ DeleteRecords(t, {})~ }|charging/ui/raw.cpp: DeleteRecords: a window file calls the database directly"
  "charging/ui/rawlines.cpp|auto s = u8R\"(a\n// )\"~ void f() { SqlQuery q(c)~ }|charging/ui/rawlines.cpp: SqlQuery: a window file calls the database directly"
  "charging/ui/rawtext.cpp|auto s = R\"sql(DeleteRecords)\" )sql\"~ void f() { g(s)~ }|"
  "charging/ui/separator.cpp|void f() { int n = 1'000~ g(\"'\")~ open(\"http://h\")~ DeleteRecords(t, {})~ }|charging/ui/separator.cpp: DeleteRecords: a window file calls the database directly"
  "charging/ui/hexseparator.cpp|void f() { double n = 0x1.8p+1'0~ g(\"'\")~ open(\"http://h\")~ DeleteRecords(t, {})~ }|charging/ui/hexseparator.cpp: DeleteRecords: a window file calls the database directly"
  "charging/ui/chardivided.cpp|void f() { int k = 'a'/2~ DeleteRecords(t, {})~ }|charging/ui/chardivided.cpp: DeleteRecords: a window file calls the database directly"
  "charging/ui/prefixchar.cpp|void f() { g(u8'x', L'\\'')~ DeleteRecords(t, {})~ }|charging/ui/prefixchar.cpp: DeleteRecords: a window file calls the database directly"
  "charging/ui/escapes.cpp|void f() { g(\"a\\\\\", '\\\\')~ DeleteRecords(t, {})~ h(\"\\\"\")~ }|charging/ui/escapes.cpp: DeleteRecords: a window file calls the database directly"
  "charging/ui/blockcomment.cpp|/* don't */ void f() { g(\"'\")~ open(\"http://h\")~ DeleteRecords(t, {})~ }|charging/ui/blockcomment.cpp: DeleteRecords: a window file calls the database directly"
  "charging/ui/blockshort.cpp|/*/ g(\"'\")~ */ void f() { DeleteRecords(t, {})~ }|charging/ui/blockshort.cpp: DeleteRecords: a window file calls the database directly"
  "charging/ui/blocktext.cpp|/* DeleteRecords\n \" */ void f() { g(1)~ }|"
  "charging/ui/spliced.cpp|void f() { Delete\\\nRecords(t, {})~ }|charging/ui/spliced.cpp: DeleteRecords: a window file calls the database directly"
  "charging/ui/textname.cpp|void f() { g(\"sqlite3_open failed\")~ }|"
  # a database name pasted together by a macro
  "charging/ui/paste.cpp|#define CALL(x) sqlite3_##x\nvoid f() { CALL(exec)(d, s, 0, 0, 0)~ }|charging/ui/paste.cpp: sqlite3_##x: a window file pastes a database call together"
  "charging/ui/pastewhole.cpp|#define DEL Delete ## Records\nvoid f() { DEL(t, {})~ }|charging/ui/pastewhole.cpp: Delete ## Records: a window file pastes a database call together"
  "charging/ui/pastetail.cpp|#define CALL(x) x##Records\nvoid f() { CALL(Delete)(t, {})~ }|charging/ui/pastetail.cpp: x##Records: a window file pastes a database call together"
  "charging/ui/pasteargs.cpp|#define CAT(a, b) a##b\nvoid f() { CAT(Delete, Records)(t, {})~ }|charging/ui/pasteargs.cpp: DeleteRecords: a window file calls the database directly"
  "charging/ui/pasteprefix.cpp|#define CAT(a, b) a##b\nvoid f() { CAT(sqlite3_, exec)(d, s, 0, 0, 0)~ }|charging/ui/pasteprefix.cpp: sqlite3_: a window file calls the database directly"
  "charging/ui/pasteother.cpp|#define NAME(x) label##x\nvoid f() { NAME(Left)->show()~ }|"
  # every file dialog is a ProgramFileDialog
  "charging/ui/filedialog.cpp|void f() { QFileDialog d(p, c)~ d.exec()~ }|charging/ui/filedialog.cpp: QFileDialog: a file dialog that is no ProgramFileDialog"
  "charging/ui/newdialog.cpp|void f() { auto *d = new QFileDialog(p)~ }|charging/ui/newdialog.cpp: QFileDialog: a file dialog that is no ProgramFileDialog"
  "charging/ui/tempdialog.cpp|void f() { QFileDialog(p).exec()~ }|charging/ui/tempdialog.cpp: QFileDialog: a file dialog that is no ProgramFileDialog"
  "charging/ui/staticdialog.cpp|void f() { g(QFileDialog::getOpenFileName(p))~ }|charging/ui/staticdialog.cpp: QFileDialog: a file dialog that is no ProgramFileDialog"
  "charging/ui/deriveddialog.h|class D : public QFileDialog {}~|charging/ui/deriveddialog.h: QFileDialog: a file dialog that is no ProgramFileDialog"
  "app/maindialog.cpp|void f() { QFileDialog d~ }|app/maindialog.cpp: QFileDialog: a file dialog that is no ProgramFileDialog"
  "charging/ui/programdialog.cpp|void f(QFileDialog *d, const QFileDialog &e) { ProgramFileDialog g(p)~ d->setFileMode(QFileDialog::AnyFile)~ h(qobject_cast<QFileDialog *>(d))~ }|"
  "charging/ui/dialogtext.cpp|// QFileDialog d(p) is not made here\nvoid f() { g(\"QFileDialog::getOpenFileName(\")~ }|"
  "shell/dialogs/filedialogs.cpp|P::P(QWidget *p) : QFileDialog(p) {}|"
  "charging/ui/madedialog.cpp|void f() { auto d = std::make_unique<QFileDialog>(p)~ }|charging/ui/madedialog.cpp: QFileDialog: a file dialog that is no ProgramFileDialog"
  # nothing but the program's file dialog lists a folder: Qt's file model and
  # icon provider, also under a completer, read the files they list
  "shell/grid/filemodel.cpp|void f() { QFileSystemModel m~ m.setRootPath(d)~ }|shell/grid/filemodel.cpp: QFileSystemModel: a file list that is no ProgramFileDialog's"
  "charging/ui/pathcompleter.cpp|void f() { auto *c = new QCompleter(new QFileSystemModel(p), p)~ }|charging/ui/pathcompleter.cpp: QFileSystemModel: a file list that is no ProgramFileDialog's"
  "charging/ui/madefilemodel.cpp|void f() { auto m = std::make_shared<QFileSystemModel>()~ }|charging/ui/madefilemodel.cpp: QFileSystemModel: a file list that is no ProgramFileDialog's"
  "charging/filemodel.cpp|void f() { QFileSystemModel m(p)~ }|charging/filemodel.cpp: QFileSystemModel: a file list that is no ProgramFileDialog's"
  "charging/ui/icons.cpp|void f() { QFileIconProvider icons~ g(icons.type(info))~ }|charging/ui/icons.cpp: QFileIconProvider: a file list that is no ProgramFileDialog's"
  "charging/ui/ownicons.h|class I : public QAbstractFileIconProvider {}~|charging/ui/ownicons.h: QAbstractFileIconProvider: a file list that is no ProgramFileDialog's"
  "charging/ui/namecompleter.cpp|void f() { auto *c = new QCompleter(QStringList{a, b}, p)~ }|"
  "charging/ui/filemodelfound.cpp|void f(QObject *o) { g(o->findChild<QFileSystemModel *>())~ }|"
  "charging/ui/listing.cpp|void f() { QFileSystemWatcher w~ w.addPath(d)~ QDirIterator it(d)~ QDir(d).entryList()~ }|"
  "shell/dialogs/filedialogs.h|class N : public QObject, public QFileIconProvider {}~ void f(QFileSystemModel *m)~|"
  # printing names no file: Qt's print dialog makes a file model over the
  # home folder whatever its options and writes any file it is given; Qt's
  # preview opens that dialog or Qt's own file dialog
  "receipts/ui/printdialog.cpp|void f() { QPrintDialog d(&printer, p)~ d.exec()~ }|receipts/ui/printdialog.cpp: QPrintDialog: Qt's print dialog"
  "receipts/ui/nofileoutput.cpp|void f() { auto *d = new QPrintDialog(&printer, p)~ d->setOption(QAbstractPrintDialog::PrintToFile, false)~ }|receipts/ui/nofileoutput.cpp: QPrintDialog: Qt's print dialog"
  "shell/dialogs/filedialogs.cpp|void f() { QPrintDialog(&printer).exec()~ }|shell/dialogs/filedialogs.cpp: QPrintDialog: Qt's print dialog"
  "receipts/ui/nothrowdialog.cpp|void f() { auto *d = new (std::nothrow) QPrintDialog(&printer)~ }|receipts/ui/nothrowdialog.cpp: QPrintDialog: Qt's print dialog"
  "receipts/ui/previewdialog.cpp|void f() { QPrintPreviewDialog d(&printer, p)~ }|receipts/ui/previewdialog.cpp: QPrintPreviewDialog: Qt's preview dialog"
  "receipts/ui/pagesetup.cpp|void f() { QPageSetupDialog d(&printer, p)~ d.exec()~ auto *w = new QPrintPreviewWidget(&printer, p)~ }|"
  "receipts/ui/printoptions.cpp|void f(QPrintDialog *d) { g(QAbstractPrintDialog::PrintToFile)~ }|"
  # every multi-line text box is a MemoBox or PlainMemoBox, in code and in the forms
  "charging/ui/newmemo.cpp|void f() { auto *m = new QTextEdit(p)~ }|charging/ui/newmemo.cpp: QTextEdit: a multi-line text box that is no MemoBox or PlainMemoBox"
  "shell/plainmemo.cpp|void f() { QPlainTextEdit e(p)~ e.show()~ }|shell/plainmemo.cpp: QPlainTextEdit: a multi-line text box that is no MemoBox or PlainMemoBox"
  "app/derivedmemo.h|class M : public QPlainTextEdit {}~|app/derivedmemo.h: QPlainTextEdit: a multi-line text box that is no MemoBox or PlainMemoBox"
  "charging/ui/usesmemo.cpp|void f(QTextEdit *e, const QPlainTextEdit &g) { MemoBox m(p)~ h(qobject_cast<QPlainTextEdit *>(e))~ connect(e, &QTextEdit::textChanged, k)~ }|"
  "charging/ui/memotext.cpp|// QTextEdit e(p) is not made here\nvoid f() { g(\"new QPlainTextEdit(\")~ }|"
  "shell/dialogs/memobox.cpp|M::M(QWidget *p) : QTextEdit(p) {}|"
  "forms/TFrm_Memo.ui|<ui><widget class=\"QTextEdit\" name=\"Memo1\"/></ui>|forms/TFrm_Memo.ui: QTextEdit: a multi-line text box that is no MemoBox or PlainMemoBox"
  "forms/TFrm_Plain.ui|<ui><widget class=\"QPlainTextEdit\" name=\"RichEdit1\"/></ui>|forms/TFrm_Plain.ui: QPlainTextEdit: a multi-line text box that is no MemoBox or PlainMemoBox"
  "forms/TFrm_Own.ui|<ui><widget class=\"MemoBox\" name=\"Memo1\"/><extends>QTextEdit</extends></ui>|"
  # the repairs of earlier builds' folders are the start's to register
  "receipts/engine.cpp|#include \"receipts/upgrade/repairrows.h\"|receipts/engine.cpp: #include \"receipts/upgrade/repairrows.h\": a once-per-folder repair called from code that runs every day"
  "receipts/beside.cpp|#include \"./upgrade/repairrows.h\"|receipts/beside.cpp: #include \"./upgrade/repairrows.h\": a once-per-folder repair called from code that runs every day"
  "receipts/ui/window.cpp|#include <receipts/upgrade/upgradesteps.h>|receipts/ui/window.cpp: #include <receipts/upgrade/upgradesteps.h>: a once-per-folder repair called from code that runs every day"
  "registry/housesave.cpp|#include \"receipts/upgrade/repairrows.h\"|registry/housesave.cpp: #include \"receipts/upgrade/repairrows.h\": a once-per-folder repair called from code that runs every day"
  "receipts/upgrade/steps.cpp|#include \"receipts/upgrade/repairrows.h\"|"
  "app/starts.cpp|#include \"receipts/upgrade/upgradesteps.h\"|"
  "receipts/tests/repair_test.cpp|#include \"receipts/upgrade/repairrows.h\"|"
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
  set(tree "${run_dir}/tree")
  file(REMOVE_RECURSE "${tree}")
  foreach(folder core charging app sms registry shell receipts)
    file(WRITE "${tree}/${folder}/CMakeLists.txt" "")
  endforeach()
  file(WRITE "${tree}/app/startup.h" "#pragma once\n")
  file(WRITE "${tree}/charging/ui/beside.h" "#pragma once\n")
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
file(REMOVE_RECURSE "${run_dir}")

if(failures)
  foreach(f IN LISTS failures)
    message("${f}")
  endforeach()
  message(FATAL_ERROR "layering rules: failed")
endif()
list(LENGTH cases n)
message(STATUS "layering rules: ${n} cases as expected")
