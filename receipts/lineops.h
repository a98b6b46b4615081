#pragma once
#include <QList>
#include <QString>
#include <QVariant>

class MemTable;

// The receipt entry's line operations by hand, on its line table (the
// questions and the grid's focus are the window's).

// 添加 / 新增一行: a line being edited or inserted is posted first, then a
// new line is appended with qty 1 and price 0 and posted.
void AppendBlankLine(MemTable &lines);
// 插入一行: the same, the new line before the current one.
void InsertBlankLine(MemTable &lines);
// 删除 / 删除一行: deletes the current line (a pending edit is dropped
// first). False when there is no line (the window then asks nothing).
bool DeleteCurrentLine(MemTable &lines);
// Whether the delete questions are asked at all: the table has lines.
bool HasLines(const MemTable &lines);

// 业主历史收据: what the history button does for the house box's text and
// key. Without a house, the message (the caption of the house label without
// its last character, then "不能为空，请重新选择！"); otherwise the
// condition of the history window (the house key bound) and its caption.
struct HouseHistoryRequest {
    QString message;          // not empty: show it and open nothing
    QString condition;        // "a.houseid=?"
    QList<QVariant> params;   // the house key
    QString caption;          // house text + "历史收据"
};
HouseHistoryRequest HouseHistoryFor(const QString &houseLabelCaption, const QString &houseText, qint64 houseId);
