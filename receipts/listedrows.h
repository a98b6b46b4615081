#pragma once
// The house rows an upgrade listed for the office to check (a line of the
// upgrade log: "6-101 停车费（第 1 行）：…；未改动，请核对…"), marked in the
// database (aa_housechargeitem_listed) so that the mark is shown where the
// row is charged: 收据开单 and 修改单据 on the lines that pay it, the house
// editor (业主资料), and 批量导入收据, which refuses a line of a marked row;
// until the office confirms the row once (已核对) or corrects it in the house
// editor (either settles it: the mark goes). What an upgrade listed of a
// whole house (its deposit balance, its latest charge date) is marked on the
// house (aa_house_listed) and shown with its rows the same way.
//
// A mark holds its own row's words: a line of the log that covers many rows
// is marked on each with that row's part and where the whole line is, never
// copied whole (kMarkChars at most per line).
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

class SqlConnection;

// The longest line a mark keeps (a longer one is cut, saying where the whole
// line is), and the longest a mark grows to when a row is listed again.
inline constexpr qsizetype kMarkChars = 300;
inline constexpr qsizetype kMarkTotalChars = 3 * kMarkChars;

// `line` as a mark keeps it: whole up to kMarkChars, else its beginning and
// "…（全文见 帮助 → 升级日志）".
QString MarkWords(const QString &line);

// Marks each row (housechargeitemid) with its words, by the upgrade step of
// `version` today; a row listed twice keeps both (up to kMarkTotalChars). On
// the caller's connection inside its transaction (the upgrade's); nothing
// where the database has no such table yet. Raises SqlError.
// `on`: the day of the upgrade that listed them (an earlier one's, where
// this upgrade marks what it listed).
void MarkListedHouseRows(SqlConnection &conn, const QList<QPair<qint64, QString>> &rows, int version,
                         const QDate &on = QDate::currentDate());
// The same for houses (houseid, its words): aa_house_listed.
void MarkListedHouses(SqlConnection &conn, const QList<QPair<qint64, QString>> &houses, int version,
                      const QDate &on = QDate::currentDate());

struct ListedHouseRow {
    qint64 rowId = 0; // 0: a mark of the whole house
    QDate upgradedOn;
    QString listing; // the row's words of the upgrade log's line (or lines)
    qint64 houseId = 0; // of a house's mark
};

// The marks of the rows `rowIds`, in their order (rows without one left
// out). Any thread; raises SqlError.
QList<ListedHouseRow> ListedHouseRowsOf(SqlConnection &conn, const QList<qint64> &rowIds);
// The marks where a receipt of house `houseId` is charged: the house's own
// mark first, then those of the rows `rowIds` the lines pay.
QList<ListedHouseRow> ListedMarksWhereCharged(SqlConnection &conn, qint64 houseId, const QList<qint64> &rowIds);
// The marks of house `houseId` and of its rows, by row.
QList<ListedHouseRow> ListedHouseRowsOfHouse(SqlConnection &conn, qint64 houseId);

// The office confirmed or corrected the rows: their marks go. On the
// caller's connection (inside its transaction where it has one).
void SettleListedHouseRows(SqlConnection &conn, const QList<qint64> &rowIds);
// The same for the marks `marks` shows (rows and houses).
void SettleListedMarks(SqlConnection &conn, const QList<ListedHouseRow> &marks);

// The same on a connection of their own (gDbConnDefName), for the windows'
// workers; the confirmation in a transaction of its own. Raise SqlError.
QList<ListedHouseRow> ReadListedHouseRows(const QList<qint64> &rowIds);
QList<ListedHouseRow> ReadListedMarksWhereCharged(qint64 houseId, const QList<qint64> &rowIds);
QList<ListedHouseRow> ReadListedHouseRowsOfHouse(qint64 houseId);
void ConfirmListedHouseRows(const QList<qint64> &rowIds);
void ConfirmListedMarks(const QList<ListedHouseRow> &marks);

// What 收据开单 and the house editor show of the marks: "数据升级（2024-07-01）
// 列出请核对：<words>" per mark, with what settles it. "" without a mark.
QString ListedHouseRowsText(const QList<ListedHouseRow> &rows);
