/*
 * Provides shared helpers for the house-row upgrade steps. They read the folder's settings and the
 * rows of a house item, show stored values as log text, compare stored values with decided ones,
 * and label rows by house code, item and position. HouseRowRepair gathers a step's results, and
 * NoteHouseRowRepair writes them out: first the marks on listed rows and houses, then the log
 * lines. ItemAtHouse bundles one item's lines and rows, so the names and starts it gives follow
 * the order of the rows it holds.
 */
#include "receipts/upgrade/repairrows.h"

#include "charging/rounding.h"
#include "core/db/sqlconnection.h"
#include "core/settings/systemsettings.h"
#include "core/upgrade/upgradedatabase.h"
#include "core/util/datetext.h"
#include "core/util/numbertext.h"
#include "receipts/lineamount.h"
#include "receipts/listedrows.h"

#include <QPair>
#include <QSet>

#include <algorithm>
#include <cstdlib>

namespace {

const QString kFolderSettings =
    QStringLiteral("select cfgkey,cfgvalues from xt_accountset where typeflag=0 order by accountsetid desc");
// Column 7 is true only where a base entry exists and its known is nonzero. A row with no base
// gets null base date and reading. The key order fixes each row's position in "第 n 行".
const QString kRows = QStringLiteral(
    "select h.housechargeitemid,h.startdate,h.enddate,h.startqty,h.endqty,h.qty,h.price,"
    "e.housechargeitemid is not null and e.known<>0,e.enddate,e.endqty,h.remark from aa_housechargeitem h "
    "left join aa_housechargeitem_base e on e.housechargeitemid=h.housechargeitemid "
    "where h.houseid=? and h.chargeitemid=? order by h.housechargeitemid");
// The rows of the kinds that keep state with lines on their house's receipts.
const QString kItemsWithLines = QStringLiteral(
    "select distinct h.houseid,h.chargeitemid,c.chargeflag from aa_housechargeitem h "
    "inner join aa_chargeitem c on c.chargeitemid=h.chargeitemid where c.chargeflag in (0,1,4) and exists "
    "(select 1 from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid "
    "where b.houseid=h.houseid and a.chargeitemid=h.chargeitemid) order by h.houseid,h.chargeitemid");
// Exists yields 0 or 1, read as a number below.
const QString kUnknownBases = QStringLiteral("select exists (select 1 from aa_housechargeitem_base where known=0)");
const QString kNameOfItem = QStringLiteral("select name from aa_chargeitem where chargeitemid=?");
const QString kHouseCode = QStringLiteral("select tablecode from aa_house where houseid=?");

} // namespace

// Counts distinct ids, so a row listed with several messages counts once. Rows and houses are
// counted in separate sets, so a row id equal to a house id still counts twice.
int HouseRowRepair::listedCount() const
{
    QSet<qint64> rows, houses;
    for (const auto &[id, words] : listedRows)
        rows.insert(id);
    for (const auto &[id, words] : listedHouses)
        houses.insert(id);
    return int(rows.size() + houses.size());
}

// With `earlier` set, the same count goes in as the second figure; otherwise that figure is 0.
void NoteHouseRowRepair(SqlConnection &conn, const HouseRowRepair &r, int version, bool earlier)
{
    MarkListedHouseRows(conn, r.listedRows, version);
    MarkListedHouses(conn, r.listedHouses, version);
    for (const QString &line : r.notes)
        NoteUpgradeWork(line);
    for (const QString &line : r.changed)
        NoteUpgradeRowChanged(line);
    // A listed line that has houses attached is logged with them; any other line is logged on its
    // own.
    for (const QString &line : r.listed) {
        if (r.housesOfLine.contains(line))
            NoteUpgradeRowListed(line, r.housesOfLine.value(line));
        else
            NoteUpgradeRowListed(line);
    }
    const int count = r.listedCount();
    NoteUpgradeRowsListed(count, earlier ? count : 0);
}

HouseStateSettings FolderSettings(SqlConnection &conn)
{
    QList<QPair<QString, QString>> rows;
    {
        // All rows are read and the query closed before any of them is parsed.
        SqlQuery q = conn.query(kFolderSettings);
        while (q.next())
            rows.append({q.textValue(0), q.textValue(1)});
    }
    SystemSettings s;
    ApplyAccountSetRows(s, rows); // a value that does not parse keeps its default
    return HouseStateSettingsOf(s);
}

QString DateShown(const QVariant &stored)
{
    const QString text = stored.isNull() ? QString() : stored.toString();
    return text.isEmpty() ? QStringLiteral("无") : text;
}

// A null value shows as "0". Only a stored double or integer goes through GeneralNumberText; a
// value stored as text is shown exactly as it was stored.
QString NumberShown(const QVariant &stored)
{
    if (stored.isNull())
        return QStringLiteral("0");
    if (stored.typeId() == QMetaType::Double || stored.typeId() == QMetaType::LongLong)
        return GeneralNumberText(stored.toDouble());
    return stored.toString();
}

QString StateShown(const QVariant &date, const QVariant &reading)
{
    return QStringLiteral("%1 / %2").arg(DateShown(date), NumberShown(reading));
}

// An invalid date drops the parenthesis, so version 22 without a date shows as "第 22 版升级".
QString UpgradeShown(int version, const QDate &on)
{
    return QStringLiteral("第 %1 版升级%2")
        .arg(version)
        .arg(on.isValid() ? QStringLiteral("（%1）").arg(DateText(on)) : QString());
}

// Outside this bound StartsAfterPaidUp is false for every line.
bool StartDaysUsable(const HouseStateSettings &settings) { return std::abs(settings.startDays) <= kLargestStartDays; }

// With startDays 1, a row paid up to day 31 matches a line starting on day 1 of the next month,
// and no other start. A missing or unparsable date on either side never matches.
bool StartsAfterPaidUp(const ItemLine &line, const std::optional<QDate> &paidUp, const HouseStateSettings &settings)
{
    const std::optional<QDate> start = RealDate(line.startDate);
    return StartDaysUsable(settings) && start && paidUp && *start == paidUp->addDays(settings.startDays);
}

// A metered row is matched on the line's start reading; every other kind is matched on its start
// date against the paid-up date.
bool StartsFrom(const ItemLine &line, int kind, const QVariant &date, const QVariant &reading,
                const HouseStateSettings &settings)
{
    return kind == ChargeKind::Metered ? SameNumber(line.startQty, RealNumber(reading))
                                       : StartsAfterPaidUp(line, RealDate(date), settings);
}

bool NoDate(const QVariant &stored) { return stored.isNull() || stored.toString().isEmpty(); }

// An invalid `a` yields `b`, even when `b` is invalid too. Otherwise `b` wins only when it is
// valid and strictly later.
QDate Later(const QDate &a, const QDate &b)
{
    if (!a.isValid())
        return b;
    return b.isValid() && b > a ? b : a;
}

// Two missing numbers do not count as the same.
bool SameNumber(const QVariant &stored, std::optional<double> value)
{
    const std::optional<double> v = RealNumber(stored);
    return v && value && *v == *value;
}

// A stored date that does not parse never equals a present `d`.
bool SameDate(const QVariant &stored, const std::optional<QDate> &d)
{
    if (NoDate(stored))
        return !d;
    return d && RealDate(stored) == d;
}

QList<Row> RowsOf(SqlConnection &conn, qint64 houseId, qint64 itemId)
{
    QList<Row> rows;
    SqlQuery q = conn.query(kRows, {houseId, itemId});
    while (q.next())
        rows.append({q.intValue(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5), q.value(6),
                     q.intValue(7) != 0, q.value(8), q.value(9), q.textValue(10)});
    return rows;
}

QList<ItemLine> ItemAtHouse::valid() const
{
    QList<ItemLine> out;
    for (const ItemLine &l : lines)
        if (l.valid)
            out << l;
    return out;
}

bool ItemAtHouse::anyVoided() const
{
    for (const ItemLine &l : lines)
        if (!l.valid)
            return true;
    return false;
}

// Voided lines are ordered by void date, then receipt key, so of two lines voided the same day on
// receipts 5 and 9, receipt 9 is returned. The result is 0 when none is voided.
qint64 ItemAtHouse::lastVoided() const
{
    const ItemLine *last = nullptr;
    for (const ItemLine &l : lines)
        if (!l.valid && (!last || QPair(l.voidDate, l.saleId) > QPair(last->voidDate, last->saleId)))
            last = &l;
    return last ? last->saleId : 0;
}

// A lone row is labelled by the item name alone. A row not found among the rows also falls back to
// the bare name.
QString ItemAtHouse::rowName(const Row &r) const
{
    if (rows.size() < 2)
        return name;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].id == r.id)
            return QStringLiteral("%1（第 %2 行）").arg(name).arg(i + 1);
    return name;
}

QString ItemAtHouse::rowNameWithRemark(const Row &r) const
{
    QString named = rowName(r);
    if (r.remark.isEmpty())
        return named;
    // The remark goes just inside the closing bracket, giving "名（第 2 行，remark）".
    if (named != name) // "（第 2 行）" added
        return named.insert(named.size() - 1, QStringLiteral("，") + r.remark);
    return QStringLiteral("%1（%2）").arg(named, r.remark);
}

// The third field is true whenever the item has more than one row.
RowStart ItemAtHouse::startOf(const Row &r) const { return RowStart{r.startDate, r.startQty, rows.size() > 1, r.id}; }

RowStateGiven WhatTheLinesGiveTheRowAsStored(const ItemAtHouse &item, const QList<ItemLine> &valid, const Row &r)
{
    // The lines' date replaces the stored one only when the lines decide the date and give one.
    // The reading is replaced only for a metered item; any other kind keeps its stored value.
    const RowGive give = WhatTheLinesGiveTheRow(valid, item.kind, item.startOf(r));
    return {give.decidesDate && give.date ? QVariant(DateText(*give.date)) : r.endDate,
            item.kind == ChargeKind::Metered && give.reading ? QVariant(*give.reading) : r.endQty};
}

ItemAtHouse ItemOfHouse(SqlConnection &conn, qint64 houseId, qint64 itemId, int kind, bool rowsNamed)
{
    ItemAtHouse item;
    item.itemId = itemId;
    item.kind = kind;
    item.name = ItemNameOf(conn, itemId);
    item.lines = LoadItemLines(conn, houseId, itemId, false, rowsNamed);
    item.rows = RowsOf(conn, houseId, itemId);
    return item;
}

QString HouseCodeOf(SqlConnection &conn, qint64 houseId) { return conn.scalar(kHouseCode, {houseId}).toString(); }

QString ItemNameOf(SqlConnection &conn, qint64 itemId) { return conn.scalar(kNameOfItem, {itemId}).toString(); }

// The rows are loaded so the label shows the row's position. A row id not found gets the house
// code and the bare item name.
QString HouseRowNameOf(SqlConnection &conn, qint64 houseId, qint64 itemId, qint64 rowId)
{
    ItemAtHouse item;
    item.name = ItemNameOf(conn, itemId);
    item.rows = RowsOf(conn, houseId, itemId);
    const auto row = std::find_if(item.rows.cbegin(), item.rows.cend(), [&](const Row &r) { return r.id == rowId; });
    return HouseCodeOf(conn, houseId) + u' ' + (row == item.rows.cend() ? item.name : item.rowNameWithRemark(*row));
}

QList<HouseItem> ItemsWithLines(SqlConnection &conn)
{
    QList<HouseItem> out;
    SqlQuery q = conn.query(kItemsWithLines);
    while (q.next())
        out.append({q.intValue(0), q.intValue(1), int(q.intValue(2))});
    return out;
}

bool HasBasesOfUnknownState(SqlConnection &conn) { return conn.scalar(kUnknownBases).toLongLong() != 0; }
