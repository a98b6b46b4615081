/*
 * Keeps the pending pre-fill requests in globals and turns them into a new receipt's header and
 * lines. StoreReminderPrefill sets them from a reminder list, and TakePrefillRequests reads and
 * clears them all into (kind, key) pairs. The entry then loads each source with
 * LoadPrefillHeaderSource or LoadPrefillLineSource and hands it to PrefillHeaderFromSource or
 * AppendLinesFromSource. Kinds 1 to 3 continue a house charge item: TakeOver writes the next
 * period and continued reading rather than copying the stored ones.
 */
#include "receipts/receiptprefill.h"

#include "charging/pickrules.h"
#include "charging/reminderrules.h"
#include "core/db/dataaccess.h"
#include "core/db/joinviews.h"
#include "core/db/memtable.h"
#include "core/util/datetext.h"

#include <algorithm>

// Each request has a master and a detail value, read separately by TakePrefillRequests for the
// header and for the lines.
int gCopySaleIdMaster = 0;
int gCopySaleIdDetail = 0;
int gChargeRemindHouseId = 0;
int gChargeRemindHouseChargeItemId = 0;
int gContractRemindHouseIdMaster = 0;
int gContractRemindHouseIdDetail = 0;
int gOwnerRemindHouseIdMaster = 0;
int gOwnerRemindHouseIdDetail = 0;

bool StoreReminderPrefill(int kind, int houseId, int houseChargeItemId)
{
    // A house key of 0 or below stores nothing for any kind.
    if (houseId <= 0)
        return false;
    switch (kind) {
    case kReminderChargeDue:
        // The charge kind also needs a house charge item; without one neither of its globals
        // changes.
        if (houseChargeItemId <= 0)
            return false;
        gChargeRemindHouseId = houseId;
        gChargeRemindHouseChargeItemId = houseChargeItemId;
        return true;
    case kReminderContract:
        // The contract and owner kinds key both header and lines by the house, since their lines
        // are all its charge items; houseChargeItemId is not used.
        gContractRemindHouseIdMaster = houseId;
        gContractRemindHouseIdDetail = houseId;
        return true;
    case kReminderOwner:
        gOwnerRemindHouseIdMaster = houseId;
        gOwnerRemindHouseIdDetail = houseId;
        return true;
    default:
        return false;
    }
}

// ------------------------------------------------------------------ sources

namespace {

// The house charge item joined to its house, charge item and that item's formula; the columns
// below are aliased to the receipt line view's names, so AppendLinesFromSource matches them by
// name.
const QString kHouseItemSourceFrom = QStringLiteral(
    "(((aa_housechargeitem a left join aa_house b on a.houseid=b.houseid) "
    "left join aa_chargeitem d on a.chargeitemid=d.chargeitemid) "
    "left join aa_calcformula e on d.calcformulaid=e.calcformulaid)");
// (the row's reading as the house pick continues it, under the name endqty)
QString HouseItemSourceColumns()
{
    // ContinuedReadingColumn is spliced in under the alias endqty, the name TakeOver looks for
    // when it continues a reading.
    return QStringLiteral("a.housechargeitemid,a.chargeitemid,a.startdate,a.enddate,a.startqty,") +
           ContinuedReadingColumn() +
           QStringLiteral(" as endqty,a.qty,a.price,a.amt,a.remark as d_remark,"
                          "d.tablecode as by_chargeitemno,d.name as by_chargeitemname,d.chargeflag as by_chargeflag,"
                          "d.cycleflag as by_cycleflag,d.gtflag as by_gtflag,d.gtrate as by_gtrate,"
                          "d.dfrate as by_dfrate,d.stepid as by_stepid,e.name as by_calcformula");
}

bool IsContinuation(int kind)
{
    // Relies on kinds 1 to 3 being consecutive; Copy and any unknown kind are not continuations.
    return kind >= PrefillSource::ChargeDue && kind <= PrefillSource::OwnerReminder;
}

// Header controls and the source fields they show.
using ControlFields = QList<QPair<QString, QString>>;

const ControlFields &CopyHeaderFields()
{
    // Control object name first, source field second; the texts are appended in this order. A copy
    // also takes the staff, department, payment kind, section and remark names.
    static const ControlFields fields = {
        {QStringLiteral("Box_House"), QStringLiteral("by_houseno")},
        {QStringLiteral("Edit_Company"), QStringLiteral("by_housename")},
        {QStringLiteral("Edit5"), QStringLiteral("linkman")},
        {QStringLiteral("Edit3"), QStringLiteral("phone")},
        {QStringLiteral("Edit4"), QStringLiteral("by_yjamt")},
        {QStringLiteral("Edit9"), QStringLiteral("by_housestatus")},
        {QStringLiteral("Edit8"), QStringLiteral("by_marea")},
        {QStringLiteral("Edit7"), QStringLiteral("by_units")},
        {QStringLiteral("Edit6"), QStringLiteral("by_floors")},
        {QStringLiteral("Box_ZG"), QStringLiteral("zg_name")},
        {QStringLiteral("Box_KJ"), QStringLiteral("kj_name")},
        {QStringLiteral("Box_SKR"), QStringLiteral("skr_name")},
        {QStringLiteral("Box_YWY"), QStringLiteral("ywy_name")},
        {QStringLiteral("Box_Department"), QStringLiteral("department_name")},
        {QStringLiteral("Box_SKFS"), QStringLiteral("skfs_name")},
        {QStringLiteral("Box_Section"), QStringLiteral("section_name")},
        {QStringLiteral("Edit2"), QStringLiteral("m_remark")},
    };
    return fields;
}

const ControlFields &HouseHeaderFields()
{
    // The house view's own columns; no staff fields, so kinds 1 to 3 leave those controls alone.
    static const ControlFields fields = {
        {QStringLiteral("Box_House"), QStringLiteral("tablecode")},
        {QStringLiteral("Edit_Company"), QStringLiteral("name")},
        {QStringLiteral("Edit5"), QStringLiteral("linkman")},
        {QStringLiteral("Edit3"), QStringLiteral("phone")},
        {QStringLiteral("Edit4"), QStringLiteral("yjamt")},
        {QStringLiteral("Edit9"), QStringLiteral("housestatus_name")},
        {QStringLiteral("Edit8"), QStringLiteral("marea")},
        {QStringLiteral("Edit7"), QStringLiteral("units")},
        {QStringLiteral("Edit6"), QStringLiteral("floors")},
    };
    return fields;
}

// The period a continued line proposes from its source row (the house
// charge item's paid-up date, its start, kind, cycle and quantity): the
// row's next period, never before its start.
LinePeriod ContinuedPeriodOf(const MemTable &source, int row, const PeriodOffsets &offsets)
{
    // A stored date, with or without a time, becomes date-only text; a text that does not parse is
    // passed on as stored.
    const auto dateText = [&](const char16_t *field) {
        const QString stored = source.value(row, QStringView(field)).toString();
        const QDate d = ParseDateTimeText(stored).date();
        return d.isValid() ? DateText(d) : stored; // an unreadable date continues nothing
    };
    return RowNextPeriod(dateText(u"enddate"), dateText(u"startdate"), source.value(row, u"by_chargeflag").toInt(),
                         source.value(row, u"by_cycleflag").toInt(), source.value(row, u"qty").toDouble(), offsets);
}

// An empty period bound becomes null rather than an empty string.
QVariant DateOrNull(const QString &date) { return date.isEmpty() ? QVariant() : QVariant(date); }

// The value a line field takes from a source value, by the field's kind;
// writes it (and, for a continued end date or reading, its partner).
// `period` is the continued line's period (kinds 1-3).
void TakeOver(MemTable &lines, int col, const QVariant &value, int kind, const LinePeriod &period)
{
    const MemField &f = lines.field(col);
    // Emptiness is judged on the text form, so a null and an empty string count alike.
    const bool empty = value.toString().isEmpty();
    const bool continued = IsContinuation(kind);
    switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::Blob:
        lines.setFieldValue(col, value.toString());
        return;
    case FieldKind::Boolean:
        lines.setFieldValue(col, value);
        return;
    case FieldKind::Date:
    case FieldKind::DateTime: {
        // Checked before the continuation cases, so an empty source date clears the field whatever
        // its name.
        if (empty) {
            lines.setFieldValue(col, QVariant());
            return;
        }
        // The continued start is written when enddate is handled, so it does not matter which of
        // the two fields the source lists first.
        if (continued && f.name.compare(u"startdate", Qt::CaseInsensitive) == 0)
            return; // the start follows from the end date
        if (continued && f.name.compare(u"enddate", Qt::CaseInsensitive) == 0) {
            lines.setFieldValue(u"startdate", DateOrNull(period.start));
            lines.setFieldValue(col, DateOrNull(period.end));
            return;
        }
        // Any other date is parsed and rewritten in the field's own form, date-only or date and
        // time.
        const QDateTime at = ParseDateTimeText(value.toString());
        lines.setFieldValue(col, f.kind == FieldKind::Date ? DateText(at.date()) : DateTimeText(at));
        return;
    }
    case FieldKind::Integer:
    case FieldKind::Real: {
        // The row key keeps null for an empty value instead of turning it into 0.
        if (f.name.compare(u"housechargeitemid", Qt::CaseInsensitive) == 0) {
            lines.setFieldValue(col, empty ? QVariant() : QVariant(value.toLongLong())); // no row named stays none
            return;
        }
        const double number = empty ? 0.0 : value.toDouble();
        // For a continued row the reading carries over: an endqty of 1520 writes 1520 as both
        // startqty and endqty.
        if (continued && f.name.compare(u"startqty", Qt::CaseInsensitive) == 0)
            return;
        if (continued && f.name.compare(u"endqty", Qt::CaseInsensitive) == 0)
            lines.setFieldValue(u"startqty", number);
        lines.setFieldValue(col, number);
        return;
    }
    }
}

} // namespace

void LoadPrefillHeaderSource(MemTable &source, int kind, qint64 id)
{
    // Kind 0 reads receipt `id`, kinds 1 to 3 house `id`; any other kind closes the table, so
    // PrefillHeaderFromSource gives an empty header.
    if (kind == PrefillSource::Copy)
        OpenQueryToMemTable(source, kQueryNoCount, gSaleViewFrom, gSaleViewFields, QStringLiteral("a.saleid asc"), 1,
                            QStringLiteral("a.saleid=?"), {id});
    else if (IsContinuation(kind))
        OpenQueryToMemTable(source, kQueryNoCount, gHouseViewFrom, gHouseViewFields, QStringLiteral("a.houseid asc"),
                            1, QStringLiteral("a.houseid=?"), {id});
    else
        source.close();
}

void LoadPrefillLineSource(MemTable &source, int kind, qint64 id)
{
    if (kind == PrefillSource::Copy)
        OpenQueryToMemTable(source, kQueryNoCount, gSaleDetailViewFrom, gSaleDetailViewFields,
                            QStringLiteral("b.tablecode asc,a.saledetailid asc"), 1, QStringLiteral("a.saleid=?"),
                            {id});
    else if (IsContinuation(kind))
        OpenQueryToMemTable(source, kQueryNoCount, kHouseItemSourceFrom, HouseItemSourceColumns(),
                            QStringLiteral("d.tablecode asc,a.housechargeitemid asc"), 1,
                            kind == PrefillSource::ChargeDue ? QStringLiteral("a.housechargeitemid=?")
                                                             : QStringLiteral("a.houseid=?"),
                            {id});
    else
        source.close();
}

PrefillHeader PrefillHeaderFromSource(const MemTable &source, int kind)
{
    PrefillHeader header;
    if (!source.isActive() || source.isEmpty())
        return header;
    // A negative record number (no current row) falls back to the first row.
    const int row = std::max(source.recNo(), 0);
    // The house key is set for any kind with a row; the texts only for the known kinds.
    header.houseId = source.value(row, u"houseid").toLongLong();
    const ControlFields *fields = kind == PrefillSource::Copy ? &CopyHeaderFields()
                                  : IsContinuation(kind)      ? &HouseHeaderFields()
                                                              : nullptr;
    if (fields)
        for (const auto &[control, field] : *fields)
            header.texts.append({control, CellDisplayText(source, row, field)});
    return header;
}

void AppendLinesFromSource(MemTable &lines, const MemTable &source, int kind, const PeriodOffsets &offsets)
{
    if (!lines.isActive() || !source.isActive())
        return;
    for (int row = 0; row < source.rowCount(); ++row) {
        // The period is worked out from the source row before the new line is appended.
        const LinePeriod period = IsContinuation(kind) ? ContinuedPeriodOf(source, row, offsets) : LinePeriod();
        lines.append();
        try {
            for (int sc = 0; sc < source.fieldCount(); ++sc) {
                const QString &name = source.field(sc).name;
                // a copy is a line of its own: not the source's, not written
                // when it was, and no meter the clerk confirmed for it
                if (name.compare(u"saleid", Qt::CaseInsensitive) == 0 ||
                    name.compare(u"saledetailid", Qt::CaseInsensitive) == 0 ||
                    name.compare(u"writtenorder", Qt::CaseInsensitive) == 0 ||
                    name.compare(u"newmeter", Qt::CaseInsensitive) == 0 ||
                    name.compare(u"meterplace", Qt::CaseInsensitive) == 0)
                    continue;
                // Source fields with no line field of the same name are skipped.
                const int col = lines.fieldIndex(name);
                if (col >= 0)
                    TakeOver(lines, col, source.cell(row, sc), kind, period);
            }
            // Posting runs the line table's before-post rule; if it throws, only this unposted
            // line is cancelled and the exception goes on, leaving earlier lines posted.
            lines.post();
        } catch (...) {
            lines.cancel();
            throw;
        }
    }
    // The first line becomes current only when the table holds any.
    if (!lines.isEmpty())
        lines.first();
}

PrefillRequests TakePrefillRequests()
{
    PrefillRequests r;
    // Only positive values become requests, but every value is reset to 0, so a negative one is
    // cleared too.
    const auto take = [](QList<QPair<int, qint64>> &into, int kind, int &value) {
        if (value > 0)
            into.append({kind, qint64(value)});
        value = 0;
    };
    // The order of these calls is the order of each list: copy, charge due, contract, owner.
    take(r.header, PrefillSource::Copy, gCopySaleIdMaster);
    take(r.header, PrefillSource::ChargeDue, gChargeRemindHouseId);
    take(r.header, PrefillSource::ContractEnd, gContractRemindHouseIdMaster);
    take(r.header, PrefillSource::OwnerReminder, gOwnerRemindHouseIdMaster);
    take(r.lines, PrefillSource::Copy, gCopySaleIdDetail);
    take(r.lines, PrefillSource::ChargeDue, gChargeRemindHouseChargeItemId);
    take(r.lines, PrefillSource::ContractEnd, gContractRemindHouseIdDetail);
    take(r.lines, PrefillSource::OwnerReminder, gOwnerRemindHouseIdDetail);
    return r;
}
