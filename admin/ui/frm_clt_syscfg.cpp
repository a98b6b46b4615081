/*
 * Edits the system options and the bill numbering schemes in two grids and saves both as one
 * change set on a worker. Both tables are loaded on workers the first time the window is shown,
 * and loads_ counts the loads still running. AllowEditing makes every column read-only except the
 * editable ones, and turns on cached updates so that SystemOptionsChangeSet can collect the edits.
 * Each table checks a row before it is posted. SavedFlag becomes 1 only after a successful save,
 * and RunSystemSettingsDialog returns that.
 */
#include "admin/ui/frm_clt_syscfg.h"

#include "ui_TFrm_Clt_SysCfg.h"

#include "admin/systemoptions.h"
#include "core/db/dataaccess.h"
#include "core/globals.h"
#include "core/save/savechangeset.h"
#include "core/util/infobox.h"
#include "shell/grid/datagrid.h"
#include "shell/main/windowsizing.h"


namespace {

// By default a column is read-only plain text; passing false for readOnly is what makes a grid
// column editable.
GridColumn Column(const char *field, const QString &caption, int width, EditorKind kind = EditorKind::Text,
                  bool readOnly = true)
{
    return MakeGridColumn(QString::fromLatin1(field), caption, width, kind, {}, readOnly);
}

// Every choice column is an editable combo box limited to the given items.
GridColumn Choice(const char *field, const QString &caption, int width, const QStringList &items)
{
    GridColumn c = Column(field, caption, width, EditorKind::Combo, false);
    c.comboItems = items;
    return c;
}

void SetUpGrid(DataGrid *grid, MemTable &table, const QVector<GridColumn> &columns)
{
    grid->setMemTable(&table);
    grid->setColumns(columns);
    grid->setIndicatorWidth(35);
    grid->setFooterVisible(false);
    grid->setEditable(true);
    grid->setEnterMovesToNextCell(true);
    grid->setAutoColumnWidth(true);
}

// Only the columns the grid edits may change.
void AllowEditing(MemTable &table, const QStringList &editable)
{
    // All fields are locked first and then only the listed ones are unlocked; a listed name the
    // table lacks is skipped rather than treated as an error.
    table.setFieldsReadOnly(true);
    for (const QString &name : editable)
        if (table.hasField(name))
            table.setFieldReadOnly(table.fieldIndex(name), false);
    // Cached updates keep the edits logged in the table until the change set is built, rather than
    // writing each one at once.
    table.setCachedUpdates(true);
}

} // namespace

TFrm_Clt_SysCfg::TFrm_Clt_SysCfg(QWidget *owner) : WorkerDialog(owner), ui(std::make_unique<Ui::TFrm_Clt_SysCfg>())
{
    ui->setupUi(this);
    setMinimumSize(835, 500);
    SizeFormToMainWindow(this);
    ui->AID_Tree->setColor(QColor(0x1e, 0x6f, 0xd9));
    ui->AID_Tree->hide();

    SetUpGrid(ui->cxGrid1, FDM_Master1,
              {Column("name", QStringLiteral("功能名称"), 300), Column("cfgvalues", QStringLiteral("值"), 200,
                                                                        EditorKind::Text, false),
               Column("remark", QStringLiteral("说明"), 400)});
    SetUpGrid(ui->cxGrid2, FDM_Master2,
              {Column("billtype", QStringLiteral("单据类型"), 100),
               Column("billmark", QStringLiteral("单据单号"), 100, EditorKind::Text, false),
               Choice("codetype", QStringLiteral("编号方式"), 120, kCodeTypes),
               Choice("separator", QStringLiteral("分隔符"), 90, kSeparators),
               Choice("startno", QStringLiteral("起始编号"), 140, kStartNumbers),
               Column("dateseparator", QStringLiteral("日期包含分隔符"), 100, EditorKind::CheckBox, false),
               Column("notype", QStringLiteral("当日日期连续流水"), 120, EditorKind::CheckBox, false),
               Column("departmentlimit", QStringLiteral("按部门生成编号"), 100, EditorKind::CheckBox, false),
               Column("example", QStringLiteral("示例"), 200)});
    // The check functions run before each post, so a row that fails CheckOptionRow or
    // CheckSchemeRow never reaches the change set.
    FDM_Master1.setBeforePost([](MemTable &t) { CheckOptionRow(t); });
    FDM_Master2.setBeforePost([](MemTable &t) { CheckSchemeRow(t); });

    connect(ui->BitBtn4, &QPushButton::clicked, this, &TFrm_Clt_SysCfg::onSaveOptions);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
}

TFrm_Clt_SysCfg::~TFrm_Clt_SysCfg()
{
    // Workers are stopped first so no result callback touches the tables while they are being
    // destroyed. The grids are then detached because they are child widgets, which Qt deletes in
    // the QWidget destructor, after the MemTable members are already gone.
    workers().cancelAndWait();
    ui->cxGrid1->setMemTable(nullptr);
    ui->cxGrid2->setMemTable(nullptr);
}

void TFrm_Clt_SysCfg::showEvent(QShowEvent *event)
{
    WorkerDialog::showEvent(event);
    // Loading starts on the first show only, so hiding and showing the window again keeps unsaved
    // edits.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    StartLoadOptions();
    StartLoadSchemes();
}

void TFrm_Clt_SysCfg::StartLoadOptions()
{
    ++loads_;
    workers().load<MemTable>(
        gWaitTextLoading,
        LoadSystemOptionRows,
        [this](MemTable &rows) {
            // Editing rights are set on the loaded rows before they are swapped in, so the grid
            // only ever shows the table already locked down.
            AllowEditing(rows, {QStringLiteral("cfgvalues")});
            FDM_Master1.swapContents(rows);
            ui->cxGrid1->clearSorting();
        },
        [this] { --loads_; });
}

void TFrm_Clt_SysCfg::StartLoadSchemes()
{
    ++loads_;
    // This load shows the AID_Tree animation instead of a wait text, and its closing callback
    // stops and hides the animation again.
    ui->AID_Tree->show();
    ui->AID_Tree->start();
    workers().load<MemTable>(
        QString(),
        LoadBillSchemeRows,
        [this](MemTable &rows) {
            AllowEditing(rows, {"billmark", "codetype", "separator", "startno", "dateseparator", "notype",
                                "departmentlimit", "example"});
            FDM_Master2.swapContents(rows);
            ui->cxGrid2->clearSorting();
        },
        [this] {
            ui->AID_Tree->stop();
            ui->AID_Tree->hide();
            --loads_;
        });
}

// Posts the open edits, then saves the changed rows on a worker; a failure
// keeps the window and its edits.
void TFrm_Clt_SysCfg::onSaveOptions()
{
    // Open cell editors are committed and tables still in Edit state are posted, so the last edit
    // the user typed is part of the change set.
    ui->cxGrid1->commitOpenEditor();
    ui->cxGrid2->commitOpenEditor();
    for (MemTable *t : {&FDM_Master1, &FDM_Master2})
        if (t->state() == MemTable::State::Edit)
            t->post();
    // The change set and the operator are copied into the worker, so it touches neither the tables
    // nor the window.
    const ChangeSet changes = SystemOptionsChangeSet(FDM_Master1, FDM_Master2);
    const OperatorSnapshot op = CurrentOperator();
    workers().run<SaveReply>(
        gWaitTextSaving, [changes, op] { return SaveChangeSet(changes, op); },
        [this](const SaveReply &reply) {
            // On failure the message is shown and the window stays open with its edits still
            // cached, so the user can fix them and save again.
            if (!reply.ok()) {
                ShowInfoBox(reply.msg);
                return;
            }
            SavedFlag = 1;
            accept();
        });
}

bool RunSystemSettingsDialog(QWidget *owner)
{
    TFrm_Clt_SysCfg w(owner);
    w.exec();
    return w.SavedFlag == 1;
}
