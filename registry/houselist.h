#pragma once
#include "core/db/dataaccess.h"
#include "core/db/pagedselect.h"

#include <QDateTime>
#include <QString>

// The rules of the house list (业主目录) without its window: what a page
// reads, the window's part of the condition, how a house cell looks and
// the batch updates of the selected houses.

// The house view as a paged select: aa_house a with its category b (a
// left join on the key, so the count never needs it unless the condition
// names the category), every column of the house view, in houseid order.
// The conditions of HouseListFilter alone are counted from the counts the
// database keeps (per use flag, and per category and use flag).
PagedSelect HouseListSelect();

// The use-flag buttons under the category tree.
enum class HouseUseFilter { All, InUse, Stopped };

// The window's own part of the condition: the use flag, and with a
// category (a non-empty level code) that category and every one below it
// (the houses whose category's level code is like the bound level code +
// "%"; a house without category is in none).
SqlCondition HouseListFilter(HouseUseFilter use, const QString &levelCode);

// How a house cell is drawn, by its column and its text: the number, the
// latest charge and the contract end red and bold when set; a deposit
// balance red and bold unless it is 0, which is grey like zero areas,
// units, floors and notice counters.
enum class HouseCellStyle { Plain, RedBold, Grey };
HouseCellStyle HouseCellStyleFor(const QString &field, const QString &text);

// One batch update of the selected houses.
struct HousePatch {
    int mode = 0;        // -20 category, 2 house state, -12 use flag
    QString field;       // housetypeid, housestatusid, useflag
    int value = 0;       // the chosen key or flag
    QString text;        // the chosen name (by_housetype, the state's name, 启用/停用)
    QString textField;   // by_housetype, housestatus_name, "" for the flag
};

// Writes the patch to one house with updatetime and updateop (the clock
// read once per batch by the caller): a mode below 0 writes `field` :=
// value, a mode of 0 or above `textField` := text (so the house state is
// written by its name only). "" on success, "保存失败！该资料不存在！" for a
// house that is gone, "保存失败！" on a database error.
QString PatchHouse(const HousePatch &patch, qint64 houseId, const QDateTime &now, const QString &operatorName);

// The fixed charge items of a house as the house list and the house editor
// show them (the house charge-item view, by the item's code). A failed
// read leaves the table closed (logged). Database work: a window calls it
// on a worker.
void LoadShownHouseChargeItems(MemTable &items, qint64 houseId);
