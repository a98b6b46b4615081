/*
 * A modal dialog that lists the print styles of the kind chosen in the tree and acts on the grid's
 * current row. The ListController loads pr_printcfg into FDM_Master1 and the grid, filtered by
 * flag equal to Kind. The tree sets Kind, and the buttons read the current row of FDM_Master1.
 * Each button checks its right through allowed before it does anything. Exports, restores and
 * deletions run on workers_, and isBusy combines those workers with the list's own.
 */
#include "receipts/ui/styles/frm_pr_printcfglist.h"

#include "ui_TFrm_PR_PrintCfgList.h"

#include "core/db/dataaccess.h"
#include "core/programfiles.h"
#include "core/util/fileutil.h"
#include "core/util/infobox.h"
#include "receipts/printstylefiles.h"
#include "receipts/printstyles.h"
#include "receipts/printtemplates.h"
#include "receipts/ui/printreceipt.h"
#include "receipts/ui/styles/frm_pr_printcfgedit1.h"
#include "shell/dialogs/askbox.h"
#include "shell/dialogs/batchrows.h"
#include "shell/grid/gridcolumn.h"
#include "shell/grid/gridhelpers.h"
#include "shell/main/windowsizing.h"
#include "shell/dialogs/filedialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QTreeWidgetItem>

namespace {

// Both letter cases are listed so a template saved with an upper-case suffix still shows in the
// dialog.
const QString kTemplateFilter = QStringLiteral("样式文件 (*.fr3 *.FR3)");

// The file dialogs of 导入样式 and 导出样式; "" when cancelled.
QString ChooseTemplateFile(QWidget *owner, QFileDialog::AcceptMode mode, const QString &proposed)
{
    ProgramFileDialog dialog(owner,
                             mode == QFileDialog::AcceptOpen ? QStringLiteral("导入样式") : QStringLiteral("导出样式"));
    dialog.setAcceptMode(mode);
    // Opening accepts only an existing file, while saving accepts any name, new or existing.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilter(kTemplateFilter);
    dialog.setDefaultSuffix(QStringLiteral("fr3"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // an export replaces a file of its name
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) yields an empty string when nothing was selected, which callers treat the same as a
    // cancel.
    const QString chosen = dialog.selectedFiles().value(0);
    if (mode == QFileDialog::AcceptSave) {
        // Only save targets are checked; a non-empty refusal is shown and the choice is dropped as
        // if cancelled.
        if (const QString refusal = ProgramFileTargetRefusal(chosen); !refusal.isEmpty()) {
            ShowInfoBox(refusal);
            return {};
        }
    }
    return chosen;
}

} // namespace

TFrm_PR_PrintCfgList::TFrm_PR_PrintCfgList(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrm_PR_PrintCfgList>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    ApplyGridStyles(ui->cxGrid1);
    // One top-level node is added per factory sample, in FactorySamples order; a node's index
    // becomes Kind and the flag filter, so that order must match the flag values in pr_printcfg.
    for (const FactorySample &kind : FactorySamples())
        new QTreeWidgetItem(ui->TreeView1, {kind.kindName});
    // The first node is made current to agree with Kind's initial 0.
    ui->TreeView1->setCurrentItem(ui->TreeView1->topLevelItem(0));

    rights_ = ListRights::ofModule(QStringLiteral("员工目录->员工资料->打印配置"), QStringLiteral("01018"));
    ListSetup s;
    ListControls c;
    c.grid = ui->cxGrid1;
    c.add = ui->BitBtn2;  // 新增样式
    c.edit = ui->BitBtn8; // 修改抬头
    c.close = ui->BitBtn3;
    s.controls = c;
    s.columns = {MakeGridColumn(QStringLiteral("stylename"), QStringLiteral("样式名称"), 160),
                 MakeGridColumn(QStringLiteral("MydefineName"), QStringLiteral("自定义抬头"), 160),
                 MakeGridColumn(QStringLiteral("remark"), QStringLiteral("说明"), 160),
                 MakeGridColumn(QStringLiteral("defaultstyle"), QStringLiteral("默认"), 60, EditorKind::CheckBox),
                 MakeGridColumn(QStringLiteral("PrintFile"), QStringLiteral("打印文件名称"), 150)};
    s.select = {QStringLiteral("pr_printcfg"), QStringLiteral("printcfgid"), {}, QStringLiteral("*"),
                kPrintStyleOrderOfKind};
    // Unpaged, so every style of the kind is loaded at once.
    s.paged = false;
    // The lambda reads Kind at each load, so a reload after onKindChosen filters by the newly
    // chosen kind.
    s.filter = [this] { return SqlCondition(QStringLiteral("flag=?"), {Kind}); };
    s.rights = rights_;
    s.openEditor = [this](bool adding) { openEditor(adding); };
    list_.setUp(std::move(s));

    // Only a click reloads; moving the current node with the keyboard emits no itemClicked and
    // leaves the list unchanged.
    connect(ui->TreeView1, &QTreeWidget::itemClicked, this, [this] { onKindChosen(); });
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFrm_PR_PrintCfgList::onDesignStyle);
    connect(ui->BitBtn5, &QPushButton::clicked, this, &TFrm_PR_PrintCfgList::onPreviewStyle);
    connect(ui->BitBtn10, &QPushButton::clicked, this, &TFrm_PR_PrintCfgList::onImportStyle);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &TFrm_PR_PrintCfgList::onExportStyle);
    connect(ui->BitBtn9, &QPushButton::clicked, this, &TFrm_PR_PrintCfgList::onRestoreFactoryStyle);
    connect(ui->BitBtn7, &QPushButton::clicked, this, &TFrm_PR_PrintCfgList::onDeleteStyles);
}

TFrm_PR_PrintCfgList::~TFrm_PR_PrintCfgList() = default;

void TFrm_PR_PrintCfgList::showEvent(QShowEvent *event)
{
    // Sizing to the main window happens on the first show only, so later shows keep the size the
    // user left.
    if (!sized_) {
        sized_ = true;
        SizeFormToMainWindow(this);
        EnforceMinFormSize(this);
    }
    QDialog::showEvent(event);
}

void TFrm_PR_PrintCfgList::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    EnforceMinFormSize(this);
}

void TFrm_PR_PrintCfgList::onKindChosen()
{
    QTreeWidgetItem *node = ui->TreeView1->currentItem();
    // While the list or workers_ are busy the click is ignored, so the tree's current node can
    // then differ from Kind until the next accepted click.
    if (!node || isBusy())
        return;
    Kind = ui->TreeView1->indexOfTopLevelItem(node);
    list_.reloadFirstPage();
}

bool TFrm_PR_PrintCfgList::allowed(const QString &right, const QString &action) const
{
    if (HasRight(right))
        return true;
    ShowInfoBox(rights_.refusal(action));
    return false;
}

QString TFrm_PR_PrintCfgList::current(const QString &column) const
{
    // The source row is the model's row behind the view's current row, or negative when there is
    // none.
    const int row = ui->cxGrid1->currentSourceRow();
    // Guards against an inactive table and a row past its end, both read as no row.
    if (!FDM_Master1.isActive() || row < 0 || row >= FDM_Master1.rowCount())
        return {};
    return FDM_Master1.value(row, column).toString();
}

// Callers treat 0 as nothing to open, since the refusal has already been shown by then.
int TFrm_PR_PrintCfgList::styleToOpen(const QString &noRowText)
{
    const QString file = current(QStringLiteral("PrintFile"));
    if (file.isEmpty()) {
        ShowInfoBox(noRowText);
        return 0;
    }
    // A row whose template file is missing is refused here, before the designer or preview starts.
    if (!PrintStyleFileExists(file)) {
        ShowInfoBox(kTemplateMissingText);
        return 0;
    }
    return current(QStringLiteral("printcfgid")).toInt();
}

void TFrm_PR_PrintCfgList::onDesignStyle()
{
    if (!allowed(rights_.edit, QStringLiteral("修改")))
        return;
    // Designing needs the edit right; previewing below needs no right.
    if (const int id = styleToOpen(QStringLiteral("请选择您要编辑的样式！")))
        StartPrintReceipts(workers_, {{.design = 1, .printCfgId = id}}, nullptr, this); // the designer; nothing is written
}

void TFrm_PR_PrintCfgList::onPreviewStyle()
{
    if (const int id = styleToOpen(QStringLiteral("请选择您要预览的样式！")))
        StartPrintReceipts(workers_, {{.printCfgId = id}}, nullptr, this); // no receipt: the empty template, nothing counted
}

void TFrm_PR_PrintCfgList::openEditor(bool adding, const QString &source)
{
    TFrm_PR_PrintCfgEdit1 editor(this);
    // The editor reads 0 as add and 1 as edit.
    editor.EditFlag = adding ? 0 : 1;
    editor.Kind = Kind;
    editor.SourceFile = source;
    if (!source.isEmpty())
        editor.PresetName = QFileInfo(source).completeBaseName();
    // The editor writes the saved row into FDM_Master1 and the grid directly.
    editor.setTarget(&FDM_Master1, ui->cxGrid1);
    editor.exec();
}

void TFrm_PR_PrintCfgList::onImportStyle()
{
    if (!allowed(rights_.add, QStringLiteral("新增")))
        return;
    const QString file = ChooseTemplateFile(this, QFileDialog::AcceptOpen, {});
    if (file.isEmpty())
        return;
    // only a template the report engine reads becomes a style
    const PrintTemplateLoad check = LoadTemplateFile(file);
    if (!check.ok) {
        ShowInfoBox(check.message);
        return;
    }
    // An import is an add whose source is the checked file.
    openEditor(true, file);
}

void TFrm_PR_PrintCfgList::onExportStyle()
{
    if (!allowed(rights_.exportData, QStringLiteral("导出")))
        return;
    // Both values are read on the GUI thread and captured by value, so the worker never touches
    // the grid.
    const QString printFile = current(QStringLiteral("PrintFile"));
    if (current(QStringLiteral("printcfgid")).isEmpty())
        return;
    // The proposed name is the style name made fit for a file plus ".fr3", e.g. "收据A" gives
    // "收据A.fr3".
    const QString target = ChooseTemplateFile(
        this, QFileDialog::AcceptSave, SanitizedFileName(current(QStringLiteral("stylename"))) + QStringLiteral(".fr3"));
    if (target.isEmpty())
        return;
    workers_.run<QString>(
        gWaitTextSaving, [printFile, target] { return ExportStyleTemplate(printFile, target); },
        [](const QString &result) { ShowInfoBox(result); });
}

void TFrm_PR_PrintCfgList::onRestoreFactoryStyle()
{
    if (!allowed(rights_.edit, QStringLiteral("修改")))
        return;
    // The question is asked only when there is a current row.
    if (current(QStringLiteral("printcfgid")).isEmpty() || !AskYesNo(this, kStyleRestoreQuestion))
        return;
    const QString printFile = current(QStringLiteral("PrintFile"));
    if (printFile.isEmpty()) {
        ShowInfoBox(QStringLiteral("请选择您要恢复的样式！"));
        return;
    }
    // Kind is copied so the job keeps the kind it started with.
    const int kind = Kind;
    workers_.run<QString>(
        gWaitTextSaving, [kind, printFile] { return RestoreFactoryTemplate(kind, printFile); },
        [](const QString &result) { ShowInfoBox(result); });
}

void TFrm_PR_PrintCfgList::onDeleteStyles()
{
    if (!allowed(rights_.remove, QStringLiteral("删除")))
        return;
    // On an empty or inactive list nothing is asked.
    if (!FDM_Master1.isActive() || FDM_Master1.isEmpty() || !AskYesNo(this, kListDeleteQuestion))
        return;
    BatchRowsRun run;
    run.grid = ui->cxGrid1;
    run.rows = &FDM_Master1;
    run.keyColumn = QStringLiteral("printcfgid");
    // The file name of each row is captured before the work starts and reaches perRow as row.data,
    // next to the printcfgid key.
    run.capture = [this](int sourceRow) { return FDM_Master1.value(sourceRow, QStringLiteral("PrintFile")); };
    run.perRow = [](const BatchRow &row) { return DeletePrintStyle(row.key, row.data.toString()); };
    run.removeDone = true;
    RunBatchRows(workers_, this, std::move(run));
}

bool RunPrintStyleList(QWidget *owner)
{
    TFrm_PR_PrintCfgList window(owner);
    window.exec();
    // The result is false whatever happens in the dialog.
    return false;
}
