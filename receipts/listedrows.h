#pragma once
// The house rows an upgrade listed for the office to check (a line of the
// upgrade log: "6-101 停车费（第 1 行）：…；未改动，请核对…"), marked in the
// database (aa_housechargeitem_listed) so that the mark is shown where the
// row is charged: 收据开单 on the house pick and the house editor (业主资料),
// until the office confirms the row there once or corrects it in the house
// editor (either settles it: the mark goes).
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

class SqlConnection;

// Marks each row (housechargeitemid) with its listed line, by the upgrade
// step of `version` today; a row listed twice keeps both lines. On the
// caller's connection inside its transaction (the upgrade's); nothing where
// the database has no such table yet. Raises SqlError.
void MarkListedHouseRows(SqlConnection &conn, const QList<QPair<qint64, QString>> &rows, int version);

struct ListedHouseRow {
    qint64 rowId = 0;
    QDate upgradedOn;
    QString listing; // the upgrade log's line (or lines) of the row
};

// The marks of the rows `rowIds`, in their order (rows without one left
// out). Any thread; raises SqlError.
QList<ListedHouseRow> ListedHouseRowsOf(SqlConnection &conn, const QList<qint64> &rowIds);
// The marks of the rows of house `houseId`, by row.
QList<ListedHouseRow> ListedHouseRowsOfHouse(SqlConnection &conn, qint64 houseId);

// The office confirmed or corrected the rows: their marks go. On the
// caller's connection (inside its transaction where it has one).
void SettleListedHouseRows(SqlConnection &conn, const QList<qint64> &rowIds);

// The same on a connection of their own (gDbConnDefName), for the windows'
// workers; the confirmation in a transaction of its own. Raise SqlError.
QList<ListedHouseRow> ReadListedHouseRows(const QList<qint64> &rowIds);
QList<ListedHouseRow> ReadListedHouseRowsOfHouse(qint64 houseId);
void ConfirmListedHouseRows(const QList<qint64> &rowIds);

// What 收据开单 and the house editor show of the marks: "升级（2024-07-01）列出
// 请核对：<line>" per row, with what settles it. "" without a mark.
QString ListedHouseRowsText(const QList<ListedHouseRow> &rows);
