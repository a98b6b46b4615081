/*
 * Drives the three-page import wizard. Page 0 picks a workbook file and a sheet, page 1 maps the
 * category's rows onto the sheet's columns, and page 2 runs the import. Reading the workbook and
 * importing the rows both run on workers through workers(); their results come back on the UI
 * thread, where the read sheet is kept in sheet_ and later handed to the import. ShowPage keeps
 * only the current tab visible, so pages change only through 下一步 and 上一步, and onNextStep checks
 * each page's inputs before it moves on. Each import result becomes a line in the success list or
 * the failure list, and the shared popup menu exports either list to a text file and opens it.
 */
#include "registry/ui/frm_aa_inputdata1.h"

#include "ui_TFrm_AA_InputData1.h"

#include "core/auth/operator.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/util/errorlog.h"
#include "core/util/fileutil.h"
#include "core/util/infobox.h"
#include "registry/ui/importmappingeditor.h"
#include "shell/dialogs/desktopopen.h"
#include "shell/dialogs/labelclick.h"
#include "shell/main/windowsizing.h"
#include "shell/dialogs/filedialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>

namespace {

const QString kFileMissingText = QStringLiteral("您要导入的文件不存在，请重新选择！");
const QString kFileErrorText = QStringLiteral("您要导入的文件错误，请重新选择！详细信息：");
// After the run, each failed row's line is written to the error log under this code.
const QString kImportFailureLogCode = QStringLiteral("C_10000");

// What a worker read from a workbook: its sheet names or one sheet, or why not.
struct WorkbookRead {
    // Filled whenever the workbook opened, even when reading the sheet then fails.
    QStringList sheetNames;
    // Set only when a sheet index of 0 or more was asked for, and kept even when readSheet fails,
    // so callers test error first.
    std::shared_ptr<WorkbookTable> sheet;
    // Empty means success; both load callbacks test it before using anything else.
    QString error;
};

// A failed open returns with only error set. A sheetIndex below 0 (ChooseWorkbook passes -1) stops
// after the sheet names; any other index reads that sheet as well.
WorkbookRead ReadWorkbook(const QString &path, int sheetIndex)
{
    WorkbookRead read;
    WorkbookReader reader;
    if (!reader.open(path)) {
        read.error = reader.errorText();
        return read;
    }
    read.sheetNames = reader.sheetNames();
    if (sheetIndex >= 0) {
        read.sheet = std::make_shared<WorkbookTable>();
        if (!reader.readSheet(sheetIndex, read.sheet.get()))
            read.error = reader.errorText();
    }
    return read;
}

// On the worker: the rows of the sheet, each result line handed to `show`
// and each step to `progress` on the UI thread. A closed wizard stops the run
// after the row it is at.
void ImportSheetRows(const WorkerLink &link, const WorkbookTable &sheet, ImportRowHandler &handler,
                     const ImportCategory &category, const ImportResultSink &show, const std::function<void()> &progress)
{
    QStringList failures; // the failure list's captions, for the error log
    // Wraps show: a failed result is also collected for the error log, then every result is passed
    // to show on the UI thread through link.ui.
    const ImportResultSink result = [&](bool failed, int number, const QString &message) {
        if (failed)
            failures << category.resultLine(true, number, message);
        link.ui([&] { show(failed, number, message); });
    };
    // The catch lets the failures gathered so far still reach the error log below.
    try {
        ImportRows(sheet, handler, result, [&] { return link.ui(progress); });
    } catch (...) {
        // a row's exception is its failure line already; anything else only ends the run
    }
    // The lines are logged on the worker, in the order the rows failed; nothing is logged when no
    // row failed.
    for (const QString &line : std::as_const(failures))
        WriteErrorLog(0, -1, -1, kImportFailureLogCode, line);
}

} // namespace

// Builds the form, puts the mapping editor on ValueListEditor1, sets how the result lists size
// their column, builds the shared popup menu and wires the buttons. The category box is filled
// later, in showEvent.
TFrm_AA_InputData1::TFrm_AA_InputData1(QWidget *owner)
    : WorkerDialog(owner), ui(std::make_unique<Ui::TFrm_AA_InputData1>())
{
    ui->setupUi(this);
    mapping_ = new ImportMappingEditor(ui->ValueListEditor1);
    // a result line is read whole: its column as wide as the longest line
    // (the list scrolls sideways), never cut with "…"
    for (QTreeWidget *list : {ui->ListView3, ui->ListView2}) {
        list->setColumnWidth(0, 270);
        list->setTextElideMode(Qt::ElideNone);
        list->header()->setStretchLastSection(false);
        list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(ui->N1);
    ui->N3->setSeparator(true);
    ui->N3->setText(QString()); // a separator line only; styles would draw a text beside it
    PopupMenu1->addAction(ui->N3);
    PopupMenu1->addAction(ui->N2);
    // Both result lists open the same PopupMenu1. N1 always exports the success list and N2 the
    // failure list, whichever list was right-clicked.
    for (QTreeWidget *list : {ui->ListView3, ui->ListView2})
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, list](const QPoint &at) { PopupMenu1->popup(list->viewport()->mapToGlobal(at)); });
    connect(ui->N1, &QAction::triggered, this, &TFrm_AA_InputData1::onExportSuccesses);
    connect(ui->N2, &QAction::triggered, this, &TFrm_AA_InputData1::onExportErrors);
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TFrm_AA_InputData1::onChooseFile);
    OnLabelClick(ui->Label5, [this] { onShowTemplate(); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFrm_AA_InputData1::onNextStep);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFrm_AA_InputData1::onPreviousStep);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &QDialog::close);
    // Keeps Category in step with the box. Index -1, which a cleared box reports, leaves Category
    // as it was.
    connect(ui->Box_InputFlag, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            Category = ui->Box_InputFlag->itemData(index).toInt();
    });
    // there is no ODBC driver to explain or to patch
    ui->LB_ShowExcel->hide();
    ui->LB_LoadExcel->hide();
}

TFrm_AA_InputData1::~TFrm_AA_InputData1() = default;

void TFrm_AA_InputData1::showEvent(QShowEvent *event)
{
    WorkerDialog::showEvent(event);
    // The body runs only on the first show, so showing the dialog again does not reset its size,
    // the box or the page.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    SizeFormToMainWindow(this);
    EnforceMinFormSize(this);
    // Signals are held while the box is refilled, so the handler in the constructor does not
    // rewrite Category during the refill.
    const QSignalBlocker quiet(ui->Box_InputFlag);
    ui->Box_InputFlag->clear();
    // The box gets at most one item: the category the wizard was opened with. With an unknown
    // Category the box stays empty and the title is unchanged.
    if (const ImportCategory *c = category()) {
        ui->Box_InputFlag->addItem(c->itemText, c->value);
        setWindowTitle(c->caption);
    }
    ui->Box_InputFlag->setCurrentIndex(0);
    ShowPage(0);
}

void TFrm_AA_InputData1::resizeEvent(QResizeEvent *event)
{
    WorkerDialog::resizeEvent(event);
    EnforceMinFormSize(this);
}

// Every tab but the current one is hidden, so pages cannot be switched through the tabs. BitBtn1
// is off on page 0 and BitBtn2 is off on page 2; for example, page 1 enables both.
void TFrm_AA_InputData1::ShowPage(int page)
{
    ui->PageControl1->setCurrentIndex(page);
    for (int i = 0; i < ui->PageControl1->count(); ++i)
        ui->PageControl1->setTabVisible(i, i == page);
    ui->BitBtn1->setEnabled(page > 0);
    ui->BitBtn2->setEnabled(page < 2);
}

// --- page 1 -------------------------------------------------------------------------------

void TFrm_AA_InputData1::onChooseFile()
{
    ProgramFileDialog dialog(this, QStringLiteral("打开"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Excel文件(*.xls,*.xlsx) (*.xls *.xlsx)"));
    // A cancelled dialog leaves Edit1, the sheet list and sheet_ untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    ChooseWorkbook(dialog.selectedFiles().constFirst());
}

namespace {

// Says why `path` cannot be imported (a file that is none, or missing);
// true then.
bool RefuseUnreadableChoice(const QString &path)
{
    // A non-empty refusal text is shown as it is, and it is checked before the plain existence
    // test.
    if (const QString refusal = NonRegularSourceRefusal(path); !refusal.isEmpty()) {
        ShowInfoBox(refusal);
        return true;
    }
    if (!QFileInfo(path).isFile()) {
        ShowInfoBox(kFileMissingText);
        return true;
    }
    return false;
}

} // namespace

void TFrm_AA_InputData1::ChooseWorkbook(const QString &path)
{
    // A refused path keeps the old text and sheets. An accepted one replaces Edit1, empties the
    // sheet box and drops sheet_ before the worker lists the sheets, so a sheet from an earlier
    // workbook cannot be imported.
    if (RefuseUnreadableChoice(path)) {
        ui->Edit1->setFocus();
        return;
    }
    ui->Edit1->setText(path);
    ui->Box_Sheet->clear();
    sheet_.reset();
    workers().load<WorkbookRead>(
        gWaitTextLoading, [path](WorkbookRead &read) { read = ReadWorkbook(path, -1); },
        [this](WorkbookRead &read) {
            if (!read.error.isEmpty()) {
                ShowInfoBox(kFileErrorText + read.error);
                return;
            }
            // Backquotes are stripped from the shown names only. The box's index, not its text, is
            // later passed on as the sheet index.
            for (QString name : std::as_const(read.sheetNames))
                ui->Box_Sheet->addItem(name.remove(u'`'));
            if (ui->Box_Sheet->count() > 0)
                ui->Box_Sheet->setCurrentIndex(0);
            ui->Box_Sheet->setFocus();
        });
}

void TFrm_AA_InputData1::onShowTemplate()
{
    // Needs a known category whose templatePath, run through ExePath, names an existing file.
    const ImportCategory *c = category();
    const QString path = c ? ExePath(c->templatePath) : QString();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        ShowInfoBox(QStringLiteral("导入模板不存在！"));
        return;
    }
    OpenLocalPath(path);
}

// The path in Edit1 is checked again here because the file can disappear after it was chosen. An
// empty sheet box, for example after a failed workbook read, also keeps the wizard on page 0.
bool TFrm_AA_InputData1::CheckFileChoice()
{
    if (ui->Edit1->text().isEmpty()) {
        ShowInfoBox(QStringLiteral("请选择您要导入的文件！"));
        ui->Edit1->setFocus();
        return false;
    }
    if (RefuseUnreadableChoice(ui->Edit1->text())) {
        ui->Edit1->setFocus();
        return false;
    }
    if (ui->Box_Sheet->currentText().isEmpty()) {
        ShowInfoBox(QStringLiteral("请选择您要导入的工作表！"));
        ui->Box_Sheet->setFocus();
        return false;
    }
    return true;
}

// The mapping rows afresh, the sheet read on a worker, its columns offered
// and matched to the rows; then page 2.
void TFrm_AA_InputData1::LoadSheetAndMap(const QString &path, int sheetIndex)
{
    const ImportCategory *c = category();
    if (!c)
        return;
    QStringList labels;
    // Rebuilt from scratch on each pass, and holding only the rows that name a column, so it can
    // be shorter than the label list.
    gImportFieldNames.clear();
    for (const ImportMappingRow &row : c->mapping) {
        labels << row.label;
        if (!row.column.isEmpty())
            gImportFieldNames << row.column;
    }
    // The rows are reset before the read, so after a read error the wizard stays on page 0 with
    // the new rows already in place.
    mapping_->setRows(labels);
    workers().load<WorkbookRead>(
        gWaitTextLoading, [path, sheetIndex](WorkbookRead &read) { read = ReadWorkbook(path, sheetIndex); },
        [this](WorkbookRead &read) {
            if (!read.error.isEmpty()) {
                ShowInfoBox(kFileErrorText + read.error);
                return;
            }
            sheet_ = std::move(read.sheet);
            mapping_->setPickList(sheet_->columns);
            // Each row gets the column MatchImportColumn picks for its label. A choice below 0
            // means no match, which onNextStep refuses for required rows.
            for (int r = 0; r < mapping_->rowCount(); ++r)
                mapping_->setChoice(r, MatchImportColumn(mapping_->label(r), sheet_->columns));
            ShowPage(1);
            ui->ValueListEditor1->setFocus();
        });
}

// --- the buttons ---------------------------------------------------------------------------

void TFrm_AA_InputData1::onNextStep()
{
    // On page 0 this only validates and starts the sheet read; the move to page 1 happens in the
    // read's callback.
    if (ui->PageControl1->currentIndex() == 0) {
        if (CheckFileChoice())
            LoadSheetAndMap(ui->Edit1->text(), ui->Box_Sheet->currentIndex());
        return;
    }
    if (ui->PageControl1->currentIndex() != 1)
        return;
    const ImportCategory *c = category();
    // Only rows that have a mapping entry in the category are checked, so rows beyond c->mapping
    // are never treated as required.
    for (int r = 0; r < mapping_->rowCount(); ++r) {
        if (c && r < c->mapping.size() && IsRequiredImportRow(c->mapping[r]) && mapping_->choice(r) < 0) {
            ShowInfoBox(QStringLiteral("带*号的为必选字段，请重新选择！"));
            return;
        }
    }
    // Both lists are emptied before each run, so going back and importing again starts with empty
    // lists.
    ui->ListView3->clear();
    ui->ListView2->clear();
    ShowPage(2);
    StartImport();
}

void TFrm_AA_InputData1::onPreviousStep()
{
    const int page = ui->PageControl1->currentIndex();
    if (page > 0)
        ShowPage(page - 1);
}

// --- the import ------------------------------------------------------------------------------

void TFrm_AA_InputData1::StartImport()
{
    // Needs a category and a loaded sheet. The handler is built from the current mapping choices
    // and the current operator before the worker starts.
    const ImportCategory *c = category();
    if (!c || !sheet_)
        return;
    std::shared_ptr<ImportRowHandler> handler = c->makeHandler(mapping_->choices(), CurrentOperator());
    rowTotal_ = int(sheet_->rows.size());
    SetProgress(0);
    const ImportResultSink show = [this](bool failed, int number, const QString &message) {
        AddResultLine(failed ? 1 : 0, number, message);
    };
    workers().start(
        gWaitTextSaving,
        [sheet = sheet_, handler, c, show, progress = std::function<void()>([this] { SetProgress(1); })](
            const WorkerLink &link) { ImportSheetRows(link, *sheet, *handler, *c, show, progress); },
        [this] { SetProgress(2); });
}

// The range is 0 to rowTotal_, so with 120 rows the bar is full after 120 calls of kind 1. Kind 2,
// or any other value, resets and hides the bar.
void TFrm_AA_InputData1::SetProgress(int kind)
{
    switch (kind) {
    case 0:
        ui->ProgressBar1->setRange(0, rowTotal_);
        ui->ProgressBar1->setValue(0);
        ui->ProgressBar1->show();
        break;
    case 1:
        ui->ProgressBar1->setValue(ui->ProgressBar1->value() + 1);
        break;
    default:
        ui->ProgressBar1->setValue(0);
        ui->ProgressBar1->hide();
        break;
    }
}

void TFrm_AA_InputData1::AddResultLine(int failed, int number, const QString &message)
{
    const ImportCategory *c = category();
    if (!c)
        return;
    const QString line = c->resultLine(failed != 0, number, message);
    // A nonzero failed puts the line in ListView2 (failures); zero puts it in ListView3
    // (successes). The tooltip repeats the full line.
    auto *item = new QTreeWidgetItem(failed ? ui->ListView2 : ui->ListView3, {line});
    item->setToolTip(0, line);
}

// --- export ---------------------------------------------------------------------------------

void TFrm_AA_InputData1::onExportSuccesses() { ExportList(ui->ListView3, QStringLiteral("InSuccessInfo.txt")); }

void TFrm_AA_InputData1::onExportErrors() { ExportList(ui->ListView2, QStringLiteral("InErrorInfo.txt")); }

void TFrm_AA_InputData1::ExportList(QTreeWidget *list, const QString &fileName)
{
    // An empty list exports nothing and shows no message.
    if (list->topLevelItemCount() == 0)
        return;
    QStringList lines;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        lines << list->topLevelItem(i)->text(0);
    const QString path = ExePath(fileName);
    QString error;
    // On a write failure, the error text is added to the message and the file is not opened.
    if (!WriteImportResultFile(path, lines, &error)) {
        ShowInfoBox(QStringLiteral("导出失败！") + error);
        return;
    }
    OpenLocalPath(path);
}

// The wizard lives on the stack, so exec blocks until it closes and the wizard is destroyed on
// return. Category is set before exec because showEvent reads it on the first show.
void RunImportWizard(QWidget *owner, int category)
{
    TFrm_AA_InputData1 wizard(owner);
    wizard.Category = category;
    wizard.exec();
}
