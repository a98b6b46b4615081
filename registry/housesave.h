#pragma once
#include "core/auth/operator.h"
#include "core/db/memtable.h"
#include "core/save/changeset.h"
#include "receipts/housestate.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

// The save of a house with its fixed charge items: one change set for the
// save engine (a master-data row of aa_house, number scheme 1 for an empty
// 门牌号, the duplicate check on the number, no operation-log row) with the
// rows of aa_housechargeitem as its one detail table. No window here: the
// editor hands over its values and the changes of its charge-item grid.

// One column of the house as the editor holds it: the value now and as
// loaded (null for a new house). Texts as typed (never trimmed), dates as
// "yyyy-mm-dd" or null, numbers as numbers, the stopped flag as 1 or 0.
struct HouseColumn {
    QString column;
    QVariant value;
    QVariant loaded{};
};

struct HouseSaveInput {
    bool insert = true;         // a new house (保存新增, or 保存退出 of a new house)
    qint64 houseId = 0;         // the edited house (0 for a new one)
    QList<HouseColumn> columns; // every column the editor writes but tablecode, in the editor's order
    QString code;               // the 门牌号 as typed; empty numbers a new house by scheme 1
    QString loadedCode;         // the 门牌号 as loaded
    DetailChanges chargeItems;  // HouseChargeItemChanges of the editor's grid
    QList<EditedHouseItem> editedItems; // EditedHouseItems of the editor's grid
    QDateTime now;              // the stamp (updatetime; startdate of a new house)
};

// The columns a changed charge-item row leaves alone: the reminder counters
// the SMS sender keeps while an editor is open, and the amount the editor
// does not show.
extern const QStringList kHouseChargeItemKeptColumns;

// The pending changes of the editor's charge items (cached updates of the
// house's charge-item view): added rows with their values, changed rows
// without the kept columns, removed rows by key.
DetailChanges HouseChargeItemChanges(const MemTable &items);
// The changed rows whose end date (截止日期), end reading (止码), quantity
// (数量) or price (单价) the clerk changed, with the changed values: the save
// makes them the rows' kept bases (KeepEditedHouseItemBase), in its
// transaction.
QList<EditedHouseItem> EditedHouseItems(const MemTable &items);

// The change set of the save. A new house: every column that is not empty
// (texts "" and null dates left out, numbers and flags always), then
// startdate, updatetime and updateop; the engine adds tablecode and houseid.
// An existing house: the changed columns (tablecode too when it changed),
// then updatetime and updateop. The number is checked for duplicates when
// it is new or changed (the engine never counts the house itself). The
// edited readings and paid-up dates replace the rows' kept bases in the
// same transaction.
ChangeSet BuildHouseChangeSet(const HouseSaveInput &input, const QString &operatorName);

struct HouseSaveResult {
    QString msg;        // "" on success, else the text to show
    qint64 houseId = 0; // the house's key (the new one after an insert)
    QString code;       // the number used (the generated one for an empty 门牌号)
};
// Builds and saves the change set in one transaction (SaveChangeSet) in the
// operator's name: "门牌号重复！", "保存失败！该资料不存在！" (an update of a
// house deleted meanwhile) or "保存失败！" on failure, nothing written.
HouseSaveResult SaveHouse(const HouseSaveInput &input, const OperatorSnapshot &op);

// A house as the house list shows it (the house view), read back after a
// save into `saved`. A failed read leaves the table closed (logged).
void ReadSavedHouse(MemTable &saved, qint64 houseId);
