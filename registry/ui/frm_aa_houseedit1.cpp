/*
 * Edits one house and its owner in a modal dialog. The owner's fields are bound to columns of
 * aa_house through the EditorDialog base, and the house's fixed charge items are held in
 * FDM_Detail1 and shown in cxGrid2. On first show it takes the house key from the opener's list
 * and starts background loads of the category tree and the charge items. Once the charge items
 * arrive, it asks for the rows an upgrade listed for that house. Saving runs in three steps that
 * the base calls in order: checkBeforeSave validates and snapshots the charge-item changes,
 * saveRecord hands everything to SaveHouse, and afterSave records the outcome.
 */
#include "registry/ui/frm_aa_houseedit1.h"

#include "ui_TFrm_AA_HouseEdit1.h"

#include "charging/chargeitemnames.h"
#include "charging/pickrules.h"
#include "core/db/dataaccess.h"
#include "core/db/joinviews.h"
#include "core/db/records.h"
#include "core/util/infobox.h"
#include "core/util/personalnumbers.h"
#include "receipts/listedrows.h"
#include "registry/houselist.h"
#include "registry/housesave.h"
#include "shell/dialogs/namecodefill.h"
#include "shell/dialogs/askbox.h"
#include "shell/dialogs/entermovesfocus.h"
#include "shell/grid/datagrid.h"
#include "shell/lookup/frm_aa_onequery.h"
#include "shell/lookup/frm_aa_twoquery.h"
#include "shell/lookup/lookuppopup.h"
#include "shell/tree/categorypopup.h"

#include <QDate>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Passed to CheckEmptyDetailRows so that its message names the charge-item page.
const QString kGroupCaption = QStringLiteral("固定收费项目");
// The window's smallest size (its size when it could not be enlarged).
constexpr QSize kSmallestSize(900, 470);
// 面积, 单元 and 楼层 may be left empty (0) or be negative (a floor below ground).
constexpr int kAnyNumber = EditorDialog::AllowEmpty | EditorDialog::AllowNegative;

// Pairs each name with its index, so a stored code n shows names[n]. For example {"a","b"} gives
// {(0,"a"),(1,"b")}, which means the codes follow the order of the name list.
QList<QPair<QVariant, QString>> CodeNames(const QStringList &names)
{
    QList<QPair<QVariant, QString>> out;
    for (int i = 0; i < names.size(); ++i)
        out.append({i, names[i]});
    return out;
}

// Re-parents a lookup frame into its popup panel and hides the panel until a popup shows it. The
// frame is added to the panel's layout only when that layout is a QVBoxLayout; otherwise it is
// just a child of the panel.
void PutFrame(QWidget *panel, QWidget *frame)
{
    auto *layout = qobject_cast<QVBoxLayout *>(panel->layout());
    frame->setParent(panel);
    if (layout)
        layout->addWidget(frame);
    panel->hide();
}

} // namespace

TFrm_AA_HouseEdit1::TFrm_AA_HouseEdit1(QWidget *parent)
    : EditorDialog(parent), ui(std::make_unique<Ui::TFrm_AA_HouseEdit1>())
{
    // setupUi must run first: every later line reaches the form's controls through ui.
    ui->setupUi(this);
    // the window can be enlarged; its first size is set with the grid below
    setWindowFlags(Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(kSmallestSize);
    // Picking a category moves focus to Box_Sex, the field after 类别 in the Enter order.
    PL_TreeView = new CategoryPopupPanel(this);
    PL_TreeView->attach(ui->Box_Goodstype);
    connect(PL_TreeView, &CategoryPopupPanel::picked, this, [this] { ui->Box_Sex->setFocus(); });
    // AID_Price is the charge-item grid's busy indicator; SetGridBusy shows it only while the
    // items load.
    ui->AID_Price->hide();
    // Both frames are created without a parent; PutFrame makes their panels own them.
    oneQuery_ = new TFrm_AA_OneQuery;
    twoQuery_ = new TFrm_AA_TwoQuery;
    PutFrame(ui->PL_OneQuery, oneQuery_);
    PutFrame(ui->PL_TwoQuery, twoQuery_);
    ui->PL_TwoQuery->resize(600, 300);

    // The numbers (面积, 单元, 楼层) take every character typed and are
    // read when saved: a key that a validator swallowed would turn "1e400"
    // into 1400 without a word.

    // The binding order is the Enter order (the remark and the stopped flag
    // are outside it).
    bindText(ui->Edit1, QStringLiteral("name"));
    bindText(ui->Edit2, QStringLiteral("namecode"));
    bindText(ui->Edit3, QStringLiteral("tablecode"));
    bindText(ui->Edit7, QStringLiteral("phone"));
    // The pick stores the chosen id in housetypeid and shows the name from by_housetype.
    bindPick(ui->Box_Goodstype, QStringLiteral("housetypeid"), QStringLiteral("by_housetype"));
    bindChoice(ui->Box_Sex, QStringLiteral("sex"), QStringLiteral("男"));
    bindText(ui->Edit9, QStringLiteral("linkman"));
    bindText(ui->Edit11, QStringLiteral("wxcode"));
    bindText(ui->Edit12, QStringLiteral("idcard"));
    bindDate(ui->Edit_D5, QStringLiteral("birthday"));
    bindText(ui->Edit13, QStringLiteral("e_mail"));
    bindText(ui->Edit14, QStringLiteral("qq"));
    bindText(ui->Box_HouseStatus, QStringLiteral("housestatus_name"));
    bindDate(ui->Edit_D1, QStringLiteral("rcvdate"));
    bindDate(ui->Edit_D2, QStringLiteral("zxstartdate"));
    bindDate(ui->Edit_D3, QStringLiteral("zxenddate"));
    bindDate(ui->Edit_D4, QStringLiteral("enterdate"));
    bindDate(ui->Edit_D6, QStringLiteral("htstartdate"));
    bindDate(ui->Edit_D7, QStringLiteral("htenddate"));
    bindNumber(ui->Edit4, QStringLiteral("marea"), 0);
    bindNumber(ui->Edit5, QStringLiteral("units"), 1);
    bindNumber(ui->Edit6, QStringLiteral("floors"), 1);
    bindText(ui->Memo1, QStringLiteral("remark"));
    bindFlag(ui->CheckBox1, QStringLiteral("useflag"));
    leaveOutOfEnterOrder(ui->Memo1);
    leaveOutOfEnterOrder(ui->CheckBox1);

    // Tells the base which table, key and view it reads and writes, which column holds the code
    // checked as 门牌号, and which rights guard adding and editing.
    EditorSetup s;
    s.table = QStringLiteral("aa_house");
    s.key = QStringLiteral("houseid");
    s.viewFrom = gHouseViewFrom;
    s.viewColumns = gHouseViewFields;
    s.codeColumn = QStringLiteral("tablecode");
    s.codeCaption = QStringLiteral("门牌号");
    s.numberingScheme = 1;
    s.labelGrid = QStringLiteral("业主目录主项");
    s.labelPanels = {ui->GridPanel1, ui->GridPanel2};
    s.labelIndicator = ui->AID_Label;
    s.addRight = QStringLiteral("0100803");
    s.editRight = QStringLiteral("0100804");
    s.useStandardButtons(this);
    s.firstField = ui->Edit1;
    setUpEditor(s);

    // (联系电话's Enter leads to 基本信息: the shared Enter handling brings
    // the page up)
    FillNameCodeOnExit(ui->Edit1, ui->Edit2);
    // Edit12 is watched for losing focus, and the two drop-down boxes for double clicks;
    // eventFilter handles both.
    ui->Edit12->installEventFilter(this);
    ui->Box_Goodstype->installEventFilter(this);
    ui->Box_HouseStatus->installEventFilter(this);

    ui->Box_HouseStatus->setPopupControl(ui->PL_OneQuery);
    // The status query is set up again each time the popup opens, reading aa_housestatus by
    // housestatusid into Box_HouseStatus.
    connect(ui->Box_HouseStatus, &PopupEditBox::initPopup, this, [this] {
        oneQuery_->InitLookup(0, nullptr, nullptr, {}, ui->PL_OneQuery, ui->Box_HouseStatus,
                              QStringLiteral("aa_housestatus"), QStringLiteral("housestatusid"), QStringLiteral("*"),
                              QStringLiteral("housestatusid"), {});
    });
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TFrm_AA_HouseEdit1::onAddChargeItem);
    connect(ui->SpeedButton3, &QToolButton::clicked, this, &TFrm_AA_HouseEdit1::onDeleteChargeItem);
    // The grid's columns must exist before SizeToShowEveryChargeItemColumn measures the grid's
    // full width.
    setUpChargeItemGrid();
    SizeToShowEveryChargeItemColumn();
    // what an upgrade listed of the house and its rows, under them, with
    // 已核对 (correcting a row's paid-up date or reading here settles it too:
    // housesave.cpp)
    listedStrip_ = new QWidget(this);
    auto *strip = new QHBoxLayout(listedStrip_);
    strip->setContentsMargins(0, 0, 0, 0);
    listedRows_ = new QLabel(listedStrip_);
    listedRows_->setObjectName(QStringLiteral("LB_UpgradeListed"));
    listedRows_->setWordWrap(true);
    listedRows_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    listedRows_->setStyleSheet(QStringLiteral("color: #a00000;"));
    auto *checked = new QPushButton(QStringLiteral("已核对"), listedStrip_);
    checked->setObjectName(QStringLiteral("BtnUpgradeChecked"));
    checked->setToolTip(QStringLiteral("核对过这些行无误：不再提示"));
    strip->addWidget(listedRows_, 1);
    strip->addWidget(checked, 0, Qt::AlignTop);
    connect(checked, &QPushButton::clicked, this, &TFrm_AA_HouseEdit1::ConfirmListedRows);
    listedStrip_->hide();
    // The strip goes directly under cxGrid2 in its parent's box layout. If that layout is not a
    // QBoxLayout, the strip stays an unplaced child.
    if (auto *layout = qobject_cast<QBoxLayout *>(ui->cxGrid2->parentWidget()->layout()))
        layout->insertWidget(layout->indexOf(ui->cxGrid2) + 1, listedStrip_);
}

QString TFrm_AA_HouseEdit1::listedRowsText() const
{
    // Returns empty while the strip is hidden, even if the label still holds text from an earlier
    // load.
    return listedStrip_->isHidden() ? QString() : listedRows_->text();
}

void TFrm_AA_HouseEdit1::ShowListedRows(qint64 house)
{
    // The old marks are hidden and cleared first, so another house's list never shows. A key of 0
    // or less (a new house) stops here.
    listedStrip_->hide();
    listedMarks_.clear();
    if (house <= 0)
        return;
    workers().run<QList<ListedHouseRow>>(
        QString(), [house] { return ReadListedHouseRowsOfHouse(house); },
        [this](const QList<ListedHouseRow> &marks) {
            // The marks are kept so that 已核对 confirms exactly the rows that were shown.
            listedMarks_ = marks;
            listedRows_->setText(ListedHouseRowsText(marks));
            // The strip appears only when at least one row was listed.
            listedStrip_->setVisible(!marks.isEmpty());
        });
}

void TFrm_AA_HouseEdit1::ConfirmListedRows()
{
    // The worker gets its own copy, so later changes to listedMarks_ do not reach the
    // confirmation.
    const QList<ListedHouseRow> marks = listedMarks_;
    workers().run<bool>(
        QString(),
        [marks] {
            ConfirmListedMarks(marks);
            return true;
        },
        [this](const bool &) {
            // Cleared only once the worker has returned, so a confirmation still running leaves
            // the strip on screen.
            listedMarks_.clear();
            listedStrip_->hide();
        });
}

TFrm_AA_HouseEdit1::~TFrm_AA_HouseEdit1()
{
    // Cancels and waits so that no worker callback touches the dialog once it is being destroyed.
    workers().cancelAndWait();
}

void TFrm_AA_HouseEdit1::setUpChargeItemGrid()
{
    DataGrid *g = ui->cxGrid2;
    g->setMemTable(&FDM_Detail1);
    GridColumn kind = MakeGridColumn(QStringLiteral("by_chargeflag"), QStringLiteral("收费类型"), 80, EditorKind::ImageCombo);
    kind.valueNames = CodeNames(gChargeFlagNames);
    GridColumn cycle = MakeGridColumn(QStringLiteral("by_cycleflag"), QStringLiteral("收费周期"), 60, EditorKind::ImageCombo);
    cycle.valueNames = CodeNames(gCycleFlagNames);
    // The reading and price columns use currency editors 70 wide, with 4 decimals for the
    // quantities and 10 for the price, each matched by its display format.
    const auto number = [](const char *field, const QString &caption, int decimals, const QString &format) {
        GridColumn c = MakeGridColumn(QString::fromLatin1(field), caption, 70, EditorKind::Currency, format, false);
        c.decimals = decimals;
        return c;
    };
    g->setColumns({
        MakeGridColumn(QStringLiteral("by_chargeitemno"), QStringLiteral("收费编号"), 80, EditorKind::Popup, {}, false),
        MakeGridColumn(QStringLiteral("by_chargeitemname"), QStringLiteral("收费名称"), 110),
        kind,
        cycle,
        MakeGridColumn(QStringLiteral("startdate"), QStringLiteral("起始日期"), 90, EditorKind::Date, {}, false),
        MakeGridColumn(QStringLiteral("enddate"), QStringLiteral("截止日期"), 90, EditorKind::Date, {}, false),
        number("startqty", QStringLiteral("起码"), 4, QStringLiteral("#.####")),
        number("endqty", QStringLiteral("止码"), 4, QStringLiteral("#.####")),
        number("qty", QStringLiteral("数量"), 4, QStringLiteral("#.####")),
        number("price", QStringLiteral("单价"), 10, QStringLiteral("#.##########")),
        MakeGridColumn(QStringLiteral("remark"), QStringLiteral("说明"), 150, EditorKind::Text, {}, false),
    });
    g->setEditable(true);
    g->setEnterMovesToNextCell(true);
    g->setFooterVisible(false);
    g->setEmptyText(QString());
    // The popup request's row and column are ignored; OpenChargeItemLookup finds the row itself.
    connect(g, &DataGrid::popupRequested, this, [this](int, int) { OpenChargeItemLookup(); });
    // a code typed into 收费编号 fills the row with that item, as the list's
    // pick does, or is refused at once (the cell returns to the row's item)
    FDM_Detail1.setBeforePost([](MemTable &row) {
        // Today's date is passed in for the row being filled. Any result but Unknown lets the post
        // go ahead.
        if (FillLineWithTypedItemCode(row, QDate::currentDate()) != TypedCode::Unknown)
            return;
        const QString refusal = QStringLiteral("收费编号“%1”不存在，请在下拉列表里选择收费项目！").arg(row.fieldText(u"by_chargeitemno"));
        ShowInfoBox(refusal);
        // Throwing stops the post. checkBeforeSave catches this and shows the text at the grid as
        // its refusal.
        throw std::runtime_error(refusal.toStdString());
    });
}

// 固定收费项目 shows every column at the window's first size, 说明 the last:
// what tells two parking spaces or two meters apart. The window is as wide
// as that needs (the placement keeps it inside the screen's available area);
// enlarged, the grid grows with it.
void TFrm_AA_HouseEdit1::SizeToShowEveryChargeItemColumn()
{
    // The grid briefly demands its full width so that sizeHint counts every column. The larger of
    // that hint and kSmallestSize becomes the first size, and the minimum is then dropped so the
    // window can still shrink. For example, a hint of 850×400 gives 900×470.
    ui->cxGrid2->setMinimumWidth(ui->cxGrid2->fullWidth());
    const QSize first = sizeHint().expandedTo(kSmallestSize);
    ui->cxGrid2->setMinimumWidth(0);
    resize(first);
}

// ---------------------------------------------------------------- opening

void TFrm_AA_HouseEdit1::showEvent(QShowEvent *event)
{
    // The setup runs only on the first show, even if the dialog is shown again.
    if (!shownOnce_) {
        shownOnce_ = true;
        EditFlag = OpenMode;
        HouseId = 0;
        MemTable *list = targetTable();
        // Only an edit (OpenMode not 0) with a positioned row in an open list takes a key;
        // otherwise HouseId stays 0 and a new house is edited.
        if (OpenMode != 0 && list && list->isActive() && list->recNo() >= 0) {
            // the row the base reads its key from
            int row = listGrid_ ? listGrid_->currentSourceRow() : -1;
            if (row < 0)
                row = list->recNo();
            HouseId = list->value(row, u"houseid").toLongLong();
        }
        StartLoadHouseTypes();
        StartReloadChargeItems();
    }
    EditorDialog::showEvent(event);
}

void TFrm_AA_HouseEdit1::StartLoadHouseTypes()
{
    LoadCategoryTree(workers(), PL_TreeView->tree(), QStringLiteral("aa_housetype"), QStringLiteral("housetypeid"), true);
}

void TFrm_AA_HouseEdit1::SetGridBusy(bool busy)
{
    ui->AID_Price->setVisible(busy);
    if (busy)
        ui->AID_Price->start();
    else
        ui->AID_Price->stop();
}

void TFrm_AA_HouseEdit1::StartReloadChargeItems()
{
    SetGridBusy(true);
    // The key is copied, so both callbacks work on the house the load was started for.
    const qint64 house = HouseId;
    workers().load<MemTable>(
        QString(),
        [house](MemTable &rows) { LoadShownHouseChargeItems(rows, house); },
        [this, house](MemTable &rows) {
            // The loaded rows replace the table's contents. Cached updates are switched on so that
            // later edits are logged as changes, which checkBeforeSave collects.
            FDM_Detail1.swapContents(rows);
            FDM_Detail1.setCachedUpdates(true);
            if (FDM_Detail1.isActive())
                SetFieldsReadOnly(FDM_Detail1, false);
            // The listed rows are asked for only after the items arrive, for the same house.
            ShowListedRows(house);
        },
        [this] { SetGridBusy(false); });
}

void TFrm_AA_HouseEdit1::afterShowRecord(bool fill)
{
    // fill is true when the base filled the fields from a record. The label then reads updateop,
    // 最后更新于 and updatetime run together.
    if (fill) {
        ui->LB_UpdateLog->setText(FDM_Edit1.fieldText(QStringLiteral("updateop")) + QStringLiteral("最后更新于") +
                                  FDM_Edit1.fieldText(QStringLiteral("updatetime")));
        ui->LB_UpdateLog->show();
        return;
    }
    ui->Edit1->setText(PresetName);
    // Cleared so that the next new house after 保存新增 starts with an empty name.
    PresetName.clear();
    // A new house starts with the opener's category: the tag holds the id and the text holds the
    // name.
    ui->Box_Goodstype->setTag(DefaultTypeId);
    ui->Box_Goodstype->setText(DefaultTypeName);
    ui->LB_UpdateLog->hide();
}

// ---------------------------------------------------------------- fields

bool TFrm_AA_HouseEdit1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        // The focus-out is not consumed; the base still receives it below.
        if (watched == ui->Edit12)
            onIdCardLeft();
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        // 双击删除: a double click empties a drop-down box
        if (watched == ui->Box_Goodstype) {
            // Tag 0 and empty text leave no category. Returning true consumes the double click.
            ui->Box_Goodstype->setTag(0);
            ui->Box_Goodstype->clear();
            return true;
        }
        if (watched == ui->Box_HouseStatus) {
            ui->Box_HouseStatus->setTag(0);
            ui->Box_HouseStatus->clear();
            return true;
        }
    }
    return EditorDialog::eventFilter(watched, event);
}

void TFrm_AA_HouseEdit1::onIdCardLeft()
{
    // An empty result leaves the birthday as it was.
    const QString birth = BirthDateFromIdCard(ui->Edit12->text().trimmed());
    if (!birth.isEmpty())
        ui->Edit_D5->setDateText(birth);
}

// ---------------------------------------------------------------- charge items

void TFrm_AA_HouseEdit1::onAddChargeItem()
{
    // Nothing happens until the charge items have loaded.
    if (!FDM_Detail1.isActive())
        return;
    // An open cell editor is written back, and a row still in edit is posted, before the new row
    // is appended. This keeps their changes in the table and the change log.
    ui->cxGrid2->commitOpenEditor();
    if (FDM_Detail1.state() != MemTable::State::Browse)
        FDM_Detail1.post();
    FDM_Detail1.append();
    // A new row starts with quantity 1 and price 0 and is posted at once.
    FDM_Detail1.setFieldValue(QStringLiteral("qty"), 1.0);
    FDM_Detail1.setFieldValue(QStringLiteral("price"), 0.0);
    FDM_Detail1.post();
    const int row = FDM_Detail1.recNo();
    // Brings up the charge-item page and opens the editor on the new row's first column, 收费编号. No
    // editor opens if the grid cannot map the row to a view index.
    ui->PageControl1->setCurrentWidget(ui->TabSheet2);
    ui->cxGrid2->setFocus();
    ui->cxGrid2->setCurrentSourceRow(row);
    const QModelIndex at = ui->cxGrid2->gridModel()->indexOfSourceRow(row, 0);
    if (at.isValid()) {
        ui->cxGrid2->setCurrentIndex(at);
        ui->cxGrid2->edit(at);
    }
}

void TFrm_AA_HouseEdit1::onDeleteChargeItem()
{
    // Asks only when there is a row to delete.
    if (!FDM_Detail1.isActive() || FDM_Detail1.isEmpty())
        return;
    if (!AskYesNo(this, QStringLiteral("是否确定删除数据？")))
        return;
    ui->cxGrid2->commitOpenEditor();
    // A row still in edit is cancelled rather than posted. Its unsaved change is dropped and the
    // 收费编号 check is not run.
    if (FDM_Detail1.state() != MemTable::State::Browse)
        FDM_Detail1.cancel();
    // The grid's current source row is used when it lies inside the table; otherwise the table's
    // own position stands.
    const int row = ui->cxGrid2->currentSourceRow();
    if (row >= 0 && row < FDM_Detail1.rowCount())
        FDM_Detail1.setRecNo(row);
    if (FDM_Detail1.recNo() >= 0)
        FDM_Detail1.deleteRow();
}

void TFrm_AA_HouseEdit1::OpenChargeItemLookup()
{
    // The grid's current row is used, falling back to the table's position. With neither, no
    // lookup opens.
    int row = ui->cxGrid2->currentSourceRow();
    if (row < 0)
        row = FDM_Detail1.recNo();
    if (row < 0)
        return;
    // Points the charge-item lookup at the by_chargeitemno cell of FDM_Detail1 through cxGrid2,
    // reading aa_chargeitem by chargeitemid. It then drops the panel under the row's first cell.
    twoQuery_->InitLookup(1, &FDM_Detail1, ui->cxGrid2, QStringLiteral("by_chargeitemno"), ui->PL_TwoQuery, nullptr,
                          nullptr, nullptr, nullptr, nullptr, QStringLiteral("aa_chargeitem"),
                          QStringLiteral("chargeitemid"), QStringLiteral("*"), QStringLiteral("chargeitemid"), {});
    const QModelIndex at = ui->cxGrid2->gridModel()->indexOfSourceRow(row, 0);
    LookupPopup::open(ui->PL_TwoQuery, ui->cxGrid2->viewport(), ui->cxGrid2->visualRect(at));
}

// ---------------------------------------------------------------- save

bool TFrm_AA_HouseEdit1::checkBeforeSave(EditorDialog::SaveMode mode)
{
    // Stored as the enum's integer value.
    SaveMode = int(mode);
    ui->cxGrid2->commitOpenEditor();
    // A pending grid row is posted first. A refused 收费编号 ends the save here, and refuse shows the
    // message at the grid.
    if (FDM_Detail1.isActive() && FDM_Detail1.state() != MemTable::State::Browse) {
        try {
            FDM_Detail1.post();
        } catch (const std::exception &e) {
            return refuse(ui->cxGrid2, QString::fromUtf8(e.what()));
        }
    }
    // 业主姓名 is always required, while 门牌号 is required only for UpdateAndClose.
    if (!requireFilled(ui->Edit1, ui->Label11))
        return false;
    if (mode == EditorDialog::SaveMode::UpdateAndClose && !requireFilled(ui->Edit3, ui->Label1))
        return false;
    // Each of 面积, 单元 and 楼层 must read as a number, though kAnyNumber lets it be empty or negative.
    if (!requireNumber(ui->Edit4, ui->Label20, kAnyNumber) || !requireNumber(ui->Edit5, ui->Label21, kAnyNumber)
        || !requireNumber(ui->Edit6, ui->Label22, kAnyNumber))
        return false;
    // A non-empty answer names a charge-item row with no chargeitemid, and the save stops.
    const QString emptyRow = CheckEmptyDetailRows(kGroupCaption, FDM_Detail1, QStringLiteral("chargeitemid"));
    if (!emptyRow.isEmpty()) {
        ShowInfoBox(emptyRow);
        return false;
    }
    // The snapshots are replaced only after every check has passed.
    pendingItems_ = HouseChargeItemChanges(FDM_Detail1);
    pendingEdits_ = EditedHouseItems(FDM_Detail1);
    return true;
}

QString TFrm_AA_HouseEdit1::saveRecord(const EditorValues &values, EditorDialog::SaveMode mode, MemTable &saved)
{
    HouseSaveInput in;
    // Only UpdateAndClose updates; both other modes insert a new house.
    in.insert = mode != EditorDialog::SaveMode::UpdateAndClose;
    in.houseId = values.key.toLongLong();
    // Each bound field passes on its column, its current value and the value it was loaded with.
    for (const EditorField &f : values.fields)
        in.columns.append({f.column, f.value, f.loaded});
    in.code = values.code;
    in.loadedCode = values.loadedCode;
    in.chargeItems = pendingItems_;
    in.editedItems = pendingEdits_;
    in.now = QDateTime::currentDateTime();
    // A non-empty message is the failure handed back to the base. On success, the saved house is
    // read back into saved under the key SaveHouse returned.
    const HouseSaveResult result = SaveHouse(in, values.op);
    if (!result.msg.isEmpty())
        return result.msg;
    ReadSavedHouse(saved, result.houseId);
    return {};
}

void TFrm_AA_HouseEdit1::afterSave(EditorDialog::SaveMode mode)
{
    Saved = true;
    // After an insert, this picks up the new key from the saved row; with no positioned row it is
    // 0.
    HouseId = FDM_Edit1.isActive() && FDM_Edit1.recNo() >= 0 ? FDM_Edit1.fieldInt(QStringLiteral("houseid")) : 0;
    if (mode == EditorDialog::SaveMode::SaveAndNew) {
        // the next new house: no key, no charge items
        HouseId = 0;
        // Emptying the grid keeps the previous house's items from being saved with the next one.
        if (FDM_Detail1.isActive())
            FDM_Detail1.clearRows();
    }
    // The base runs last, so it sees HouseId and the charge-item table already reset.
    EditorDialog::afterSave(mode);
}

bool OpenHouseEditor(QWidget *owner, const HouseEditorRequest &request)
{
    // The dialog lives on the stack for the length of the modal exec. Saved is read after exec
    // returns.
    TFrm_AA_HouseEdit1 editor(owner);
    editor.OpenMode = request.openMode;
    editor.setListView(request.list, request.grid);
    editor.DefaultTypeId = request.defaultTypeId;
    editor.DefaultTypeName = request.defaultTypeName;
    editor.PresetName = request.presetName;
    // Hiding BitBtn1 removes 保存新增 from this opening.
    if (request.hideSaveNew)
        editor.form()->BitBtn1->hide();
    editor.exec();
    return editor.Saved;
}
