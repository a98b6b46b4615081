/*
 * Shows the house list. A ListController over FDM_Master1 handles searching, paging, deleting and
 * opening the editor, filtered by the category tree and the use-flag radio buttons. cxGrid2 shows
 * the current house's charge items from FDM_Detail1. Two worker pools are used: the list's own
 * runs pages and batch updates, and detailWorkers_ runs the category tree, the charge-item grid
 * layout and the charge items. Batch updates patch each target house on a worker and then apply
 * the same change to the loaded rows on the UI thread.
 */
#include "registry/ui/frm_aa_houselist.h"

#include "ui_TFrm_AA_HouseList.h"

#include "charging/ui/frm_aa_patchedit1.h"
#include "charging/ui/frm_clt_treelist.h"
#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/db/housesearch.h"
#include "core/db/joinviews.h"
#include "core/globals.h"
#include "core/util/infobox.h"
#include "registry/ui/frm_aa_houseedit1.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/grid/gridformat.h"
#include "shell/grid/gridlayout.h"
#include "shell/tree/categorypopup.h"

#include <QKeyEvent>
#include <QMenu>

namespace {

// The module path under which the list's rights are looked up.
const QString kModulePath = QStringLiteral("基础数据->员工资料->业主目录");

// Turns the style HouseCellStyleFor picks into a look: red and bold, grey (0x808080), or the plain
// default.
CellLook HouseCellLook(const QString &field, const QVariant &value, int)
{
    CellLook look;
    switch (HouseCellStyleFor(field, value.toString())) {
    case HouseCellStyle::RedBold:
        look.color = QColor(Qt::red);
        look.bold = true;
        break;
    case HouseCellStyle::Grey:
        look.color = QColor(0x80, 0x80, 0x80);
        break;
    case HouseCellStyle::Plain:
        break;
    }
    return look;
}

} // namespace

TFrm_AA_HouseList::TFrm_AA_HouseList(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TFrm_AA_HouseList>()), list_(this, FDM_Master1),
      detailWorkers_(this)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("业主目录"));
    setMinimumSize(835, 500);
    ui->AID_Tree->hide();
    ui->AID_Detail1->hide();
    // Lets the search-mode box show all its entries without scrolling.
    ui->ComboBox1->setMaxVisibleItems(ui->ComboBox1->count());
    ui->cxGrid1->setCheckBoxSelection(true);
    ui->cxGrid1->setIndicatorWidth(35);
    ui->cxGrid2->setMemTable(&FDM_Detail1);
    ui->cxGrid2->setIndicatorWidth(35);
    ui->cxGrid2->setFooterVisible(false);
    ui->cxGrid2->setCellLookHook([](const QString &field, const QVariant &value, int) {
        return NumericCellLook(field, value);
    });

    ListSetup s;
    s.gridName = QStringLiteral("业主目录主项");
    s.select = HouseListSelect();
    // The owner columns are shared by the fuzzy search and 按业主资料查询.
    const QStringList owner = {QStringLiteral("a.wxcode"), QStringLiteral("a.name"), QStringLiteral("a.namecode"),
                               QStringLiteral("a.linkman"), QStringLiteral("a.phone"), QStringLiteral("a.idcard")};
    // Returns a builder bound to the given columns. For example, indexed({"a.tablecode"}) turns a
    // typed text into a HouseSearchCondition over a.tablecode only.
    const auto indexed = [](const QStringList &columns) {
        return [columns](const QString &text) { return HouseSearchCondition(columns, text); };
    };
    s.searchModes = {{QStringLiteral("模糊查询"), indexed(QStringList{QStringLiteral("a.tablecode")} + owner +
                                                          QStringList{QStringLiteral("a.remark")})},
                     {QStringLiteral("按门牌号查询"), indexed({QStringLiteral("a.tablecode")})},
                     {QStringLiteral("按业主资料查询"), indexed(owner)},
                     {QStringLiteral("显示全部"), {QStringLiteral("a.remark")}, true}};
    s.searchModes.last().build = indexed({QStringLiteral("a.remark")}); // a typed text: the remarks
    // The tree and radio filter is read again on every load.
    s.filter = [this] { return currentFilter(); };
    s.rights = ListRights::ofModule(kModulePath, QStringLiteral("01008"));
    s.deleteTable = QStringLiteral("aa_house");
    s.openEditor = [this](bool adding) { openEditor(adding); };
    // The cell hook is set again each time the columns are rebuilt from the saved layout.
    s.afterColumns = [this](const QVector<GridLayoutRow> &) { ui->cxGrid1->setCellLookHook(HouseCellLook); };
    // After each load, the charge items follow the newly current row.
    s.afterLoad = [this] { currentHouseChanged(); };
    list_.setUp(s);

    // 批量更新 in the grid's menu, before 导出数据
    QMenu *menu = list_.gridMenu();
    N2 = new QMenu(QStringLiteral("批量更新"), this);
    N2->menuAction()->setObjectName(QStringLiteral("N2"));
    N20 = N2->addAction(QStringLiteral("更新业主类别"), this, &TFrm_AA_HouseList::onChangeCategory);
    N20->setObjectName(QStringLiteral("N20"));
    N3 = N2->addAction(QStringLiteral("更新物业状态"), this, &TFrm_AA_HouseList::onChangeHouseState);
    N3->setObjectName(QStringLiteral("N3"));
    N21 = N2->addAction(QStringLiteral("更新业主标志"), this, &TFrm_AA_HouseList::onChangeUseFlag);
    N21->setObjectName(QStringLiteral("N21"));
    // Without a grid menu, the submenu stays unattached; action() still finds its entries.
    if (menu) {
        QAction *before = list_.exportAction();
        menu->insertMenu(before, N2);
        menu->insertSeparator(before);
    }

    // the tree and the use flag filter the list; the search is forgotten
    connect(ui->TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (item)
            list_.reloadFirstPage();
    });
    for (QRadioButton *b : {ui->RadioButton1, ui->RadioButton2, ui->RadioButton3})
        connect(b, &QRadioButton::clicked, this, [this] { list_.reloadFirstPage(); });
    TreePop1 = AddCategoryTreeMenu(this, ui->TreeView1, [this] { StartLoadHouseTypes(); });

    // Row changes during a load are ignored, and afterLoad catches up once the load ends.
    connect(ui->cxGrid1, &DataGrid::currentSourceRowChanged, this, [this] {
        if (!list_.isLoading())
            currentHouseChanged();
    });
}

TFrm_AA_HouseList::~TFrm_AA_HouseList()
{
    // Both pools are stopped before members go away, and the charge-item grid is detached from
    // FDM_Detail1.
    detailWorkers_.cancelAndWait();
    list_.workers().cancelAndWait();
    ui->cxGrid2->setMemTable(nullptr);
}

QAction *TFrm_AA_HouseList::action(const char *name) const
{
    // Finds the batch-update submenu or one of its three entries by object name; any other name
    // gives nullptr.
    const QString n = QString::fromLatin1(name);
    if (n == QLatin1String("N2"))
        return N2->menuAction();
    for (QAction *a : {N20, N3, N21})
        if (a->objectName() == n)
            return a;
    return nullptr;
}

bool TFrm_AA_HouseList::isBusy() const
{
    return list_.isBusy() || detailWorkers_.isBusy();
}

void TFrm_AA_HouseList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    StartLoadHouseTypes();
    // The layout is loaded only when the charge-item grid has no columns yet.
    if (!ui->cxGrid2->columns().isEmpty())
        return;
    // the charge-item grid's layout
    detailWorkers_.load<MemTable>(
        QString(),
        [session = CurrentSession()](MemTable &rows) {
            LoadGridLayout(session, QStringLiteral("业主目录明细1"), true, rows);
        },
        [this](MemTable &rows) {
            if (rows.isActive())
                BuildGridColumns(*ui->cxGrid2, GridLayoutRows(rows));
        });
}

SqlCondition TFrm_AA_HouseList::currentFilter() const
{
    // RadioButton1 means all houses and RadioButton2 means those in use. Anything else, including
    // no checked button, selects stopped houses.
    const HouseUseFilter use = ui->RadioButton1->isChecked()   ? HouseUseFilter::All
                               : ui->RadioButton2->isChecked() ? HouseUseFilter::InUse
                                                               : HouseUseFilter::Stopped;
    const std::optional<NodeData> node = SelectedCategory(ui->TreeView1);
    // With no category selected, an empty level code is passed.
    return HouseListFilter(use, node ? node->levelCode : QString());
}

void TFrm_AA_HouseList::StartLoadHouseTypes()
{
    LoadCategoryTree(detailWorkers_, ui->TreeView1, QStringLiteral("aa_housetype"), QStringLiteral("housetypeid"), true,
                     ui->AID_Tree);
}

// ---------------------------------------------------------------- charge items

void TFrm_AA_HouseList::currentHouseChanged()
{
    const int row = ui->cxGrid1->currentSourceRow();
    // No row, an inactive list or a row past the end gives 0, which closes the charge-item table.
    const qint64 house =
        row >= 0 && FDM_Master1.isActive() && row < FDM_Master1.rowCount() ? FDM_Master1.value(row, u"houseid").toLongLong() : 0;
    if (house <= 0) {
        CurHouseId = 0;
        FDM_Detail1.close();
        return;
    }
    // Staying on the house already shown does not reload its items.
    if (house == CurHouseId && FDM_Detail1.isActive())
        return;
    CurHouseId = house;
    StartLoadChargeItems();
}

void TFrm_AA_HouseList::StartLoadChargeItems()
{
    const qint64 house = CurHouseId;
    ui->AID_Detail1->show();
    ui->AID_Detail1->start();
    detailWorkers_.startLatest(
        [this, house](const WorkerLink &link) {
            MemTable rows;
            LoadShownHouseChargeItems(rows, house);
            // If the selection has moved on by the time the rows arrive, they are dropped rather
            // than shown under another house.
            link.ui([&] {
                if (house == CurHouseId) // the selection has not moved on meanwhile
                    FDM_Detail1.swapContents(rows);
            });
        },
        [this] {
            ui->AID_Detail1->stop();
            ui->AID_Detail1->hide();
        });
}

// ---------------------------------------------------------------- editor

void TFrm_AA_HouseList::openEditor(bool adding)
{
    HouseEditorRequest r;
    // Adding opens the editor in mode 0 with 保存新增. Editing opens mode 1 on the grid's current row,
    // without 保存新增.
    r.openMode = adding ? 0 : 1;
    r.list = &FDM_Master1;
    r.grid = ui->cxGrid1;
    r.hideSaveNew = !adding;
    // A new house takes the tree's selected category only when adding.
    if (const std::optional<NodeData> node = SelectedCategory(ui->TreeView1); adding && node) {
        r.defaultTypeId = node->id;
        r.defaultTypeName = node->name;
    }
    // Without a save, nothing is reloaded.
    if (!OpenHouseEditor(this, r))
        return;
    // After a save, the current row's house is read again and its items are reloaded even if it is
    // the same house, because the editor may have changed them.
    const int row = ui->cxGrid1->currentSourceRow() >= 0 ? ui->cxGrid1->currentSourceRow() : FDM_Master1.recNo();
    CurHouseId = row >= 0 ? FDM_Master1.value(row, u"houseid").toLongLong() : 0;
    StartLoadChargeItems();
}

// ---------------------------------------------------------------- batch updates

bool TFrm_AA_HouseList::mayChange()
{
    // The edit right is checked first, with a message. An empty or closed list then refuses
    // silently.
    if (!HasRight(list_.setup().rights.edit)) {
        ShowInfoBox(list_.setup().rights.refusal(QStringLiteral("修改")));
        return false;
    }
    return FDM_Master1.isActive() && !FDM_Master1.isEmpty();
}

void TFrm_AA_HouseList::onChangeCategory()
{
    if (!mayChange())
        return;
    const std::optional<NodeData> node =
        PickCategory(this, QStringLiteral("aa_housetype"), QStringLiteral("housetypeid"), QStringLiteral("业主分类"));
    if (!node)
        return;
    // An id of -1 from PickCategory is stored as 0 with an empty name.
    Patch = HousePatch{-20, QStringLiteral("housetypeid"), node->id == -1 ? 0 : node->id,
                       node->id == -1 ? QString() : node->name, QStringLiteral("by_housetype")};
    StartBatchUpdate();
}

void TFrm_AA_HouseList::onChangeHouseState()
{
    batchUpdateField(2, QStringLiteral("housestatusid"));
}

void TFrm_AA_HouseList::onChangeUseFlag()
{
    batchUpdateField(-12, QStringLiteral("useflag"));
}

void TFrm_AA_HouseList::batchUpdateField(int mode, const QString &column)
{
    if (!mayChange())
        return;
    const std::optional<BatchChoice> choice = ChooseBatchValue(this, mode);
    if (!choice)
        return;
    Patch = HousePatch{mode, column, choice->value, choice->text, choice->textField};
    StartBatchUpdate();
}

void TFrm_AA_HouseList::applyPatchToRow(qint64 houseId)
{
    // A house that is not among the loaded rows is skipped.
    const int row = FDM_Master1.findRow({QStringLiteral("houseid")}, {houseId});
    if (row < 0)
        return;
    FDM_Master1.setRecNo(row);
    FDM_Master1.edit();
    // The name column is written only when the list has it. A boolean column gets value != 0, and
    // any other column gets the integer; for example, 1 on a boolean useflag becomes true.
    if (!Patch.textField.isEmpty() && FDM_Master1.hasField(Patch.textField))
        FDM_Master1.setFieldValue(Patch.textField, Patch.text);
    const int col = FDM_Master1.fieldIndex(Patch.field);
    if (col >= 0) {
        if (FDM_Master1.field(col).kind == FieldKind::Boolean)
            FDM_Master1.setFieldValue(col, Patch.value != 0);
        else
            FDM_Master1.setFieldValue(col, qlonglong(Patch.value));
    }
    FDM_Master1.post();
}

void TFrm_AA_HouseList::StartBatchUpdate()
{
    struct Target {
        int position; // in the view, from 1
        qint64 house;
    };
    QList<Target> targets;
    for (const ListController::RowTarget &t : list_.batchTargets())
        targets << Target{t.position, t.key.toLongLong()};
    DataGrid *grid = ui->cxGrid1;
    if (targets.isEmpty())
        return;
    struct Outcome {
        QList<qint64> updated;
        QString failures;
    };
    // Everything the worker needs is copied on the UI thread before it starts: the patch, the
    // operator's name, the current house and whether any rows are ticked.
    const HousePatch patch = Patch;
    const QString op = CurrentOperator().name;
    const qint64 current = CurHouseId;
    const bool ticked = !grid->tickedSourceRows().empty();
    list_.workers().run<Outcome>(
        gWaitTextSaving,
        [targets, patch, op] {
            Outcome out;
            const QDateTime now = QDateTime::currentDateTime(); // once per batch
            for (const Target &t : targets) {
                try {
                    // An empty answer counts the house as updated. Otherwise a failure line
                    // carries the row's position in the view.
                    const QString answer = PatchHouse(patch, t.house, now, op);
                    if (answer.isEmpty())
                        out.updated << t.house;
                    else
                        out.failures += FailedRecordLine(t.position, answer, true);
                } catch (const std::exception &e) {
                    out.failures += QStringLiteral("更新失败：") + QString::fromUtf8(e.what()) + QStringLiteral("！\r\n");
                    // An exception ends the loop, so later targets are not tried. Houses already
                    // patched stay patched and are still applied below.
                    break;
                }
            }
            return out;
        },
        [this, current, targets, ticked](const Outcome &out) {
            // Controls are disabled while the rows are patched. Enabling them again resets the
            // grid and clears its ticks, so the targets are ticked again only if ticks existed
            // before.
            FDM_Master1.disableControls();
            for (qint64 house : out.updated)
                applyPatchToRow(house);
            FDM_Master1.enableControls(); // (a reset: the ticks go)
            if (ticked) {
                // the rows stay selected
                for (const Target &t : targets) {
                    const int row = FDM_Master1.findRow({QStringLiteral("houseid")}, {t.house});
                    if (row >= 0)
                        ui->cxGrid1->setTicked(row, true);
                }
            }
            // The grid returns to the house that was current when the batch started.
            const int row = FDM_Master1.findRow({QStringLiteral("houseid")}, {current});
            if (row >= 0)
                ui->cxGrid1->setCurrentSourceRow(row);
            // All failures are shown together in one list.
            if (!out.failures.isEmpty())
                ShowFailedRecords(this, out.failures);
        });
}
