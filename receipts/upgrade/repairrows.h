#pragma once
// What the upgrade's repairs of house charge-item rows share: a house's rows
// and its items' lines as they read them, the folder's own settings (the
// upgrade runs before the program loads them), what the valid lines give a
// row by the row engine's rule, and the texts of their lines in the upgrade
// log. The rules of a row's state are the row engine's (itemlines.h,
// housestate.h): the repairs call them, they keep no copy.
#include "receipts/housestate.h"
#include "receipts/itemlines.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class SqlConnection;

// What a repair did: a line per row changed ("1-101 物业费：2023-12-31 / 0 →
// 2024-01-31 / 0（有效收据 SK0002）"), a line per row or house listed for the
// office to check, and notes on the run itself.
// A row listed has its line kept by its key as well (listedRows), so that
// the row is marked where it is charged (listedrows.h).
// A line about a whole house (its deposit balance, its latest charge date)
// marks the house (listedHouses). A line that covers many rows marks each
// with its own words (listMany) and names the houses it covers.
struct HouseRowRepair {
    QStringList changed, listed, notes;
    QList<QPair<qint64, QString>> listedRows;   // housechargeitemid, its words
    QList<QPair<qint64, QString>> listedHouses; // houseid, its words
    QHash<QString, QStringList> housesOfLine;   // a line covering many rows: their houses
    void list(qint64 rowId, const QString &line)
    {
        listed << line;
        listedRows.append({rowId, line});
    }
    void listHouse(qint64 houseId, const QString &line)
    {
        listed << line;
        listedHouses.append({houseId, line});
    }
    // One line of the log for many rows; each row marked with its words.
    void listMany(const QString &line, const QList<QPair<qint64, QString>> &rows, const QStringList &houses)
    {
        listed << line;
        listedRows += rows;
        housesOfLine.insert(line, houses);
    }
    void add(const HouseRowRepair &other)
    {
        changed += other.changed;
        listed += other.listed;
        notes += other.notes;
        listedRows += other.listedRows;
        listedHouses += other.listedHouses;
        housesOfLine.insert(other.housesOfLine);
    }
    // The rows and houses listed, each once.
    int listedCount() const;
};

// Every line of `r` into the report of the upgrade under way, and every row
// and house it lists marked on `conn` (MarkListedHouseRows,
// MarkListedHouses) by the step of `version`; the notice counts the rows and
// houses, not the lines. `earlier`: they are what earlier upgrades listed.
void NoteHouseRowRepair(SqlConnection &conn, const HouseRowRepair &r, int version, bool earlier = false);

// The settings of the folder being upgraded (its xt_accountset): the
// start-day setting and the amount decimals.
HouseStateSettings FolderSettings(SqlConnection &conn);

// The start-day setting is the days between a paid-up date and the next
// period's start; beyond a month either way it is no such offset.
inline constexpr int kLargestStartDays = 31;
// Whether the folder's setting is such an offset (the repairs date nothing
// by one that is not).
bool StartDaysUsable(const HouseStateSettings &settings);
// Whether `line` starts the period after a paid-up date `paidUp` (the day
// after it by the start-day setting; never by a setting that is no offset).
bool StartsAfterPaidUp(const ItemLine &line, const std::optional<QDate> &paidUp, const HouseStateSettings &settings);
// Whether `line` of an item of kind `kind` starts from a row's state as
// stored: a meter's from the reading `reading`, another's the period after
// the paid-up date `date`.
bool StartsFrom(const ItemLine &line, int kind, const QVariant &date, const QVariant &reading,
                const HouseStateSettings &settings);

// A stored paid-up date as the log shows it ("无" for none) and a stored
// number ("0" for null).
QString DateShown(const QVariant &stored);
QString NumberShown(const QVariant &stored);
// "2024-03-31 / 120".
QString StateShown(const QVariant &date, const QVariant &reading);
// An upgrade of an earlier build as its lines name it: "第 13 版升级（2024-06-03）",
// without the day where the log does not give it.
QString UpgradeShown(int version, const QDate &on);

bool NoDate(const QVariant &stored);
// The later of two days (an invalid one is none).
QDate Later(const QDate &a, const QDate &b);
bool SameNumber(const QVariant &stored, std::optional<double> value);
// The row's paid-up date is `d` (none: no date).
bool SameDate(const QVariant &stored, const std::optional<QDate> &d);

// A house row as the repairs read it, with its kept base where a receipt
// changed it (what a void returns it to: the state before its first receipt,
// or what a clerk typed since).
struct Row {
    qint64 id = 0;
    QVariant startDate, endDate, startQty, endQty, qty, price;
    bool baseKnown = false;
    QVariant baseDate, baseQty;
    QString remark;
};
// The rows of an item of a house, in key order.
QList<Row> RowsOf(SqlConnection &conn, qint64 houseId, qint64 itemId);

// One item of a house with lines on its receipts, as the repairs read it.
struct ItemAtHouse {
    qint64 itemId = 0;
    int kind = 0;
    QString name;
    QList<ItemLine> lines; // all of them, in the order they were written
    QList<Row> rows;
    QList<ItemLine> valid() const;
    bool anyVoided() const;
    // the receipt voided last among the item's (by void date, then receipt)
    qint64 lastVoided() const;
    // the item's name, with the row's place where the house holds it twice
    // ("停车费（第 2 行）")
    QString rowName(const Row &r) const;
    // the same with the row's 说明 where it has one ("停车费（第 2 行，西区车位）",
    // "水费（西区）" where the house holds the item once)
    QString rowNameWithRemark(const Row &r) const;
    // the row as the row engine's rule takes it (its lines naming no row
    // from its start; quantity and price only where it holds the item alone)
    RowStart startOf(const Row &r) const;
};

// The paid-up date and reading that `valid` (lines of `item`) give the row
// `r` by the row engine's rule (WhatTheLinesGiveTheRow): the latest period
// end where a dated line gives one, a meter's reading where its chain ends;
// what they give none of stays the row's own.
struct RowStateGiven {
    QVariant date, reading;
};
RowStateGiven WhatTheLinesGiveTheRowAsStored(const ItemAtHouse &item, const QList<ItemLine> &valid, const Row &r);

// The item `itemId` (of kind `kind`) of a house: its name, every line on
// the house's receipts (as `rowsNamed`: a database from version 15 on) and
// its rows.
ItemAtHouse ItemOfHouse(SqlConnection &conn, qint64 houseId, qint64 itemId, int kind, bool rowsNamed);

// The items of the kinds that keep state (periodic, metered, shared energy)
// that a house holds with lines on its receipts, by house, then item.
struct HouseItem {
    qint64 house = 0, item = 0;
    int kind = 0;
};
QList<HouseItem> ItemsWithLines(SqlConnection &conn);

// Whether the folder keeps bases of unknown state (known 0): only the
// upgrade statements of versions 11 and 12 write them.
bool HasBasesOfUnknownState(SqlConnection &conn);

// The house's number (aa_house.tablecode).
QString HouseCodeOf(SqlConnection &conn, qint64 houseId);
// The charge item's name (aa_chargeitem.name).
QString ItemNameOf(SqlConnection &conn, qint64 itemId);
// A row as a listed line names it: the house, the item with the row's place
// where the house holds it twice and its 说明 ("4-106 物业费（南区车库上）").
QString HouseRowNameOf(SqlConnection &conn, qint64 houseId, qint64 itemId, qint64 rowId);
