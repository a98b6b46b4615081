/*
 * Drives the two-column lookup frame on top of LookupFrameBase. InitLookup resets the shared
 * state, sets the list's width and columns and, for charge items in a grid cell, which entry the
 * line already holds, then starts the first load. A pick takes one of two paths. In control mode
 * the box receives text and id, and a house pick also fills the owner's controls and rebuilds the
 * host's lines from the house's charge items. In grid-cell mode the picked charge item fills the
 * host's current line. SetChargeItemHouse and SetHouseInfoControls must be called before the
 * InitLookup they affect.
 */
#include "shell/lookup/frm_aa_twoquery.h"

#include "charging/numbertext.h"
#include "core/db/datamodule.h"
#include "shell/grid/datagrid.h"
#include "shell/lookup/lookuppopup.h"
#include "charging/pickrules.h"
#include "ui_TFrm_AA_TwoQuery.h"

#include <QDate>
#include <QLineEdit>


namespace {

void SetText(QLineEdit *control, const QString &text)
{
    // Host controls are optional, and a null one is skipped.
    if (control)
        control->setText(text);
}

// The current row's cell as a host control shows it.
QString CellText(const MemTable &t, const char *field)
{
    // A list positioned on no row (recNo below 0) is read at row 0.
    return CellDisplayText(t, std::max(t.recNo(), 0), QString::fromLatin1(field));
}

} // namespace

TFrm_AA_TwoQuery::TFrm_AA_TwoQuery(QWidget *parent)
    : LookupFrameBase(LookupKind::TwoColumn, parent), ui(std::make_unique<Ui::TFrm_AA_TwoQuery>())
{
    ui->setupUi(this);
    // Hands the designer's controls to the base, which wires searching, picking and the buttons.
    bindControls(ui->Edit1, ui->cxGrid1, ui->SpBtSearch, ui->SpBtClear, ui->SpBtAdd, ui->SpBtClose, ui->AID_PopData);
}

TFrm_AA_TwoQuery::~TFrm_AA_TwoQuery() = default;

bool TFrm_AA_TwoQuery::isTable(const char16_t *name) const
{
    return table_.compare(QStringView(name), Qt::CaseInsensitive) == 0;
}

void TFrm_AA_TwoQuery::InitLookup(int mode, MemTable *targetDataset, DataGrid *hostGrid, const QString &targetField,
                                  QWidget *container, PopupEditBox *targetBox, QLineEdit *linkmanControl,
                                  QLineEdit *phoneControl, QLineEdit *nameControl, QWidget *spareHostControl,
                                  const QString &table, const QString &keyField, const QString &columns,
                                  const QString &order, const QString &filter)
{
    // beginInit resets the shared state, houseRows_ included, so the house rows can only be set
    // after it.
    beginInit(Setup{mode, targetDataset, hostGrid, targetField, container, targetBox, table, keyField, columns, order,
                    filter});
    // The pending house applies to one grid-cell charge-item init only. After
    // SetChargeItemHouse(42), that init lists house 42's rows and any other init lists items
    // alone. The pending value is cleared either way, so the next init starts at 0.
    houseRows_ = mode == kGridCellMode && isTable(u"aa_chargeitem") ? pendingHouseRows_ : 0;
    pendingHouseRows_ = 0;
    // Must follow the houseRows_ assignment, because holdLineItem chooses its held fields by it.
    // It reads targetDataset_, which beginInit set in grid-cell mode.
    if (mode == kGridCellMode && isTable(u"aa_chargeitem"))
        holdLineItem();
    linkman_ = linkmanControl;
    phone_ = phoneControl;
    name_ = nameControl;
    spareHost_ = spareHostControl;

    // Clearing is offered only for a box; a grid line is not emptied here.
    ui->SpBtClear->setVisible(mode == kControlMode);
    ui->SpBtAdd->setVisible(filter != kLookupLoginOnly);
    if (mode != kControlMode) {
        // A house's rows show more columns, so the panel grows to 860.
        setContainerWidth(houseRows_ > 0 ? 860 : 600);
    } else if (isTable(u"aa_house")) {
        // beginInit drops the dataset in control mode. A house box keeps it so that a pick or a
        // clear can rewrite the host's lines.
        targetDataset_ = targetDataset;
        setContainerWidth(600);
    } else {
        setContainerWidth(400);
    }
    setListColumns(LookupGridColumns(LookupKind::TwoColumn, table, houseRows_ > 0));
    // a house's rows are read apart by their columns: the headings say which
    ui->cxGrid1->setHeaderHidden(houseRows_ <= 0);
    // endInit starts the first load with the house rows and the held value already in place.
    endInit(keyField);
}

void TFrm_AA_TwoQuery::SetHouseInfoControls(QLineEdit *area, QLineEdit *houseStatus, QLineEdit *spare,
                                            QLineEdit *floors, QLineEdit *depositBalance, QLineEdit *units)
{
    area_ = area;
    status_ = houseStatus;
    spare_ = spare;
    floors_ = floors;
    deposit_ = depositBalance;
    units_ = units;
}

// The line's own item: where the list shows the house's rows, the row the
// line names, or the entry of an item the house does not hold (a line of a
// held item that names no row has no entry of its own: the clerk chooses
// one); in a plain list the item itself.
void TFrm_AA_TwoQuery::holdLineItem()
{
    const MemTable *line = targetDataset_;
    // Without a current line naming an item nothing is held, and the list starts on its first row.
    if (!line || !line->isActive() || line->recNo() < 0 || !line->hasField(u"chargeitemid")
        || line->fieldIsNull(u"chargeitemid"))
        return;
    const QVariant item = line->fieldValue(u"chargeitemid");
    const QString itemField = QStringLiteral("chargeitemid");
    if (houseRows_ > 0) {
        const QString rowField = QStringLiteral("hc_housechargeitemid");
        // Held values are tried in the order they are added, so the row the line names is looked
        // for before the item's own entry.
        if (line->hasField(u"housechargeitemid") && !line->fieldIsNull(u"housechargeitemid"))
            holdValue({rowField}, {line->fieldValue(u"housechargeitemid")});
        holdValue({itemField, rowField}, {item, QVariant()});
        return;
    }
    holdValue({itemField}, {item});
}

// With a data module its shared table is used, otherwise the frame's own.
MemTable &TFrm_AA_TwoQuery::fixChargeItems() { return Clt_DM1 ? Clt_DM1->FDM_FixChargeitem : ownFixChargeItems_; }

MemTable &TFrm_AA_TwoQuery::calcFormulas() { return Clt_DM1 ? Clt_DM1->FDM_Calcformula : ownCalcFormulas_; }

// ---------------------------------------------------------------- picks

void TFrm_AA_TwoQuery::PickRow()
{
    // Grid-cell picks write into the host's line rather than a box.
    if (mode_ != kControlMode) {
        pickIntoGridRow();
        return;
    }
    if (!FDM_Pop.isActive() || FDM_Pop.isEmpty()) {
        // An empty list picks nothing: the box is emptied and its tag set to 0.
        pickedText_.clear();
        pickedId_ = 0;
    } else {
        pickedText_ = FDM_Pop.fieldText(QStringLiteral("name"));
        // Tables other than house and staff take the listed name as text and keep the id last set,
        // which is the box's tag from beginInit.
        if (isTable(u"aa_house"))
            pickHouse();
        else if (isTable(u"aa_staff"))
            pickedId_ = int(FDM_Pop.fieldInt(QStringLiteral("staffid")));
    }
    finishControlPick();
}

void TFrm_AA_TwoQuery::pickHouse()
{
    // A house shows its table code in the box, not the owner's name.
    pickedText_ = FDM_Pop.fieldText(QStringLiteral("tablecode"));
    pickedId_ = int(FDM_Pop.fieldInt(QStringLiteral("houseid")));
    SetText(name_, FDM_Pop.fieldText(QStringLiteral("name")));
    SetText(linkman_, FDM_Pop.fieldText(QStringLiteral("linkman")));
    SetText(phone_, FDM_Pop.fieldText(QStringLiteral("phone")));
    if (!filter_.isEmpty())
        return; // statistics hosts: the owner's names only
    // Reached only with an empty filter; each value is formatted as the list shows it, from the
    // list's current row.
    SetText(area_, CellText(FDM_Pop, "marea"));
    SetText(status_, CellText(FDM_Pop, "housestatus_name"));
    SetText(floors_, CellText(FDM_Pop, "floors"));
    SetText(deposit_, CellText(FDM_Pop, "yjamt"));
    SetText(units_, CellText(FDM_Pop, "units"));
    // targetDataset_ is kept only for a house box (InitLookup), so other hosts keep their lines.
    if (targetDataset_)
        carryHouseItemsForward(pickedId_);
}

void TFrm_AA_TwoQuery::carryHouseItemsForward(int houseId)
{
    // A thrown failure is shown in the information box, and the steps after it do not run.
    ShowingFailure([this, houseId] {
        // The old lines go first: a failed read leaves the receipt without lines.
        DeleteAllLines(*targetDataset_);
        MemTable &items = fixChargeItems();
        LoadHouseChargeItems(items, houseId);
        // Each of the house's items is carried forward using the current period offsets.
        ReplaceLinesWithHouseItems(*targetDataset_, items, CurrentPeriodOffsets());
    });
}

void TFrm_AA_TwoQuery::pickIntoGridRow()
{
    // Nothing listed: nothing to write into the host's line.
    if (FDM_Pop.isActive() && !FDM_Pop.isEmpty()) {
        // The drop-down closes before the line is written, while the list still holds the picked
        // row.
        closeDropDown();
        // writeTargetRow edits and posts the line for any table; only for charge items does the
        // fill write anything.
        writeTargetRow([this](MemTable &row) {
            if (!isTable(u"aa_chargeitem"))
                return;
            // The item's calculation formula id is turned into its name through the formula table.
            const QString formula = CalcFormulaName(FDM_Pop.fieldInt(QStringLiteral("calcformulaid")), calcFormulas());
            // There are three kinds of entry: a plain item list, an item the house does not hold
            // (no row id), or one of the house's own rows.
            if (houseRows_ <= 0)
                FillLineWithChargeItem(row, FDM_Pop, FDM_Pop.recNo(), formula, QDate::currentDate());
            else if (FDM_Pop.fieldIsNull(QStringLiteral("hc_housechargeitemid")))
                FillLineWithUnheldItem(row, FDM_Pop, FDM_Pop.recNo(), formula, QDate::currentDate());
            else // the row the clerk chose, carried forward as the house pick carries it
                FillLineWithHouseRow(row, FDM_Pop, FDM_Pop.recNo(), formula, CurrentPeriodOffsets());
        });
    }
    // Runs whether or not anything was written, so the focus moves on to the next host cell.
    SpBtCloseClick();
}

// ---------------------------------------------------------------- buttons

void TFrm_AA_TwoQuery::SpBtClearClick()
{
    // In grid-cell mode Clear only closes; the button is hidden there by InitLookup.
    if (mode_ == kControlMode) {
        clearTargetBox();
        if (isTable(u"aa_house")) {
            SetText(name_, {});
            // The name control's tag goes back to 0 along with its text.
            SetControlTag(name_, 0);
            for (QLineEdit *c : {phone_.data(), linkman_.data(), status_.data(), spare_.data()})
                SetText(c, {});
            // An emptied house leaves these starting values: area and deposit 0, floors and units
            // 1.
            SetText(area_, QStringLiteral("0"));
            SetText(deposit_, QStringLiteral("0"));
            SetText(floors_, QStringLiteral("1"));
            SetText(units_, QStringLiteral("1"));
            // The lines of the cleared house are removed too.
            if (targetDataset_)
                DeleteAllLines(*targetDataset_);
        }
    }
    SpBtCloseClick();
}

// The request carries the table and key of the last completed InitLookup, and the search text as
// the new entry's name.
void TFrm_AA_TwoQuery::SpBtAddClick() { RunLookupAdd(this, LookupKind::TwoColumn, addRequest()); }
