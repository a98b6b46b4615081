#pragma once
#include "shell/lookup/lookupframe.h"

#include <memory>

namespace Ui {
class TFrm_AA_TwoQuery;
}

// The two-column lookup: houses, staff and charge items (any other table
// lists name and mnemonic code). A house pick in the receipt entry fills the
// owner's details into the host's controls and replaces the host's lines
// with the house's charge items, each carried forward from where it was
// last paid; a charge item picked into a grid row fills that line.
//
// The numbered controls of forms/TFrm_AA_TwoQuery.ui:
//   Edit1    box
//   cxGrid1  grid
class TFrm_AA_TwoQuery : public LookupFrameBase {
    Q_OBJECT
public:
    explicit TFrm_AA_TwoQuery(QWidget *parent = nullptr);
    ~TFrm_AA_TwoQuery() override;

    // Prepares the frame every time the host's box (or grid cell) drops it
    // down. Control mode: `targetBox` receives the pick; for aa_house the
    // name, linkman and phone controls and, with an empty filter, the house
    // info controls and `targetDataset` (the host's lines). Grid-cell mode:
    // the current row of `targetDataset` shown in `hostGrid` receives the
    // pick, `targetField` is the dropped-down column. Absent controls
    // (nullptr) are left alone. `spareHostControl` and `order` are kept but
    // not used; the list is always in ascending key order.
    void InitLookup(int mode, MemTable *targetDataset, DataGrid *hostGrid, const QString &targetField,
                    QWidget *container, PopupEditBox *targetBox, QLineEdit *linkmanControl,
                    QLineEdit *phoneControl, QLineEdit *nameControl, QWidget *spareHostControl,
                    const QString &table, const QString &keyField, const QString &columns, const QString &order,
                    const QString &filter);
    // The further controls a house pick fills (the receipt entry calls it
    // before InitLookup of its house box); the spare one is only emptied by
    // 清空数据.
    void SetHouseInfoControls(QLineEdit *area, QLineEdit *houseStatus, QLineEdit *spare, QLineEdit *floors,
                              QLineEdit *depositBalance, QLineEdit *units);
    // The next InitLookup of charge items in grid-cell mode lists the rows of
    // house `houseId` (the receipt entry's code cell once a house is picked):
    // an entry per row of an item the house holds, showing what tells two
    // rows of one item apart, an entry per item it does not hold. A row's
    // entry makes the line that row's carried-forward line, naming the row
    // (FillLineWithHouseRow); an item's entry a first pick of the item naming
    // none. 0 (and every InitLookup after that one) lists the items alone.
    void SetChargeItemHouse(qint64 houseId) { pendingHouseRows_ = houseId; }

    void PickRow() override;
    void SpBtClearClick() override;
    void SpBtAddClick() override;

private:
    bool isTable(const char16_t *name) const;
    void pickHouse();
    void carryHouseItemsForward(int houseId);
    void pickIntoGridRow();
    void holdLineItem();
    MemTable &fixChargeItems();
    MemTable &calcFormulas();

    std::unique_ptr<Ui::TFrm_AA_TwoQuery> ui;
    QPointer<QLineEdit> linkman_, phone_, name_;
    QPointer<QWidget> spareHost_;
    QPointer<QLineEdit> area_, status_, spare_, floors_, deposit_, units_;
    qint64 pendingHouseRows_ = 0;
    MemTable ownFixChargeItems_; // when there is no data module
    MemTable ownCalcFormulas_;
};
