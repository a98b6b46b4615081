/*
 * Hand operations on the receipt entry's line table. Adding posts any pending edit, then appends
 * or inserts a line with qty 1 and price 0 and posts it. Deleting drops a pending edit first.
 * HouseHistoryFor builds the history window's condition and caption, or a message when the house
 * box is empty.
 */
#include "receipts/lineops.h"

#include "core/db/memtable.h"

namespace {

void PostPending(MemTable &lines)
{
    // A pending edit is posted so that appending or inserting does not drop it.
    if (lines.state() == MemTable::State::Edit || lines.state() == MemTable::State::Insert)
        lines.post();
}

void FillBlank(MemTable &lines)
{
    try {
        lines.setFieldValue(u"qty", 1.0);
        lines.setFieldValue(u"price", 0.0);
        lines.post();
    } catch (...) {
        lines.cancel();
        throw;
    }
}

} // namespace

void AppendBlankLine(MemTable &lines)
{
    PostPending(lines);
    lines.append();
    FillBlank(lines);
}

void InsertBlankLine(MemTable &lines)
{
    PostPending(lines);
    lines.insert();
    FillBlank(lines);
}

bool HasLines(const MemTable &lines) { return lines.isActive() && !lines.isEmpty(); }

bool DeleteCurrentLine(MemTable &lines)
{
    // Any state other than browsing or inactive is cancelled before the emptiness check.
    if (lines.state() != MemTable::State::Browse && lines.state() != MemTable::State::Inactive)
        lines.cancel();
    if (!HasLines(lines))
        return false;
    lines.deleteRow();
    return true;
}

HouseHistoryRequest HouseHistoryFor(const QString &houseLabelCaption, const QString &houseText, qint64 houseId)
{
    HouseHistoryRequest r;
    if (houseText.trimmed().isEmpty()) {
        // The label caption loses only its last character before the fixed message is added.
        r.message = houseLabelCaption.left(houseLabelCaption.size() - 1) + QStringLiteral("不能为空，请重新选择！");
        return r;
    }
    r.condition = QStringLiteral("a.houseid=?");
    r.params = {houseId};
    r.caption = houseText + QStringLiteral("历史收据");
    return r;
}
