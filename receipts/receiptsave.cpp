/*
 * Turns a snapshot of the receipt entry into checks and a save change set. CheckReceipt runs its
 * checks in a fixed order and keeps the first message, then sums the line amounts into the total
 * that the change sets store. ReceiptChangeSet picks NewReceiptChangeSet when no loaded row is
 * given and ModifiedReceiptChangeSet otherwise, then appends the ss_saledetail line changes. Both
 * masters come from ReceiptMaster and write the total through AddTotal, so totalamt, its Chinese
 * capitals and its digit columns come from one rounded value. NewReceiptMaster and AddReceiptTotal
 * expose the same pieces to other callers.
 */
#include "receipts/receiptsave.h"

#include "charging/capitals.h"
#include "charging/period.h"
#include "charging/rounding.h"
#include "core/db/memtable.h"
#include "core/util/datetext.h"
#include "core/util/numbertext.h"
#include "receipts/amountdigits.h"

namespace {

// Drops the caption's last character, its trailing colon: "门牌号：" gives "门牌号".
QString FieldName(const QString &caption) { return caption.left(caption.size() - 1); }

// The optional texts of the header with their columns, in the save's order.
QList<QPair<QString, QString>> OptionalTexts(const ReceiptHeaderValues &h)
{
    // This order is the order the columns are added to a new receipt and compared on a
    // modification.
    return {{QStringLiteral("linkman"), h.linkman},         {QStringLiteral("phone"), h.phone},
            {QStringLiteral("zg_name"), h.supervisor},      {QStringLiteral("kj_name"), h.accountant},
            {QStringLiteral("skr_name"), h.cashier},        {QStringLiteral("ywy_name"), h.salesman},
            {QStringLiteral("department_name"), h.department}, {QStringLiteral("skfs_name"), h.payKind},
            {QStringLiteral("section_name"), h.section},    {QStringLiteral("m_remark"), h.remark}};
}

// The total as it is stored: at most 15 significant digits.
void AddTotal(ChangeSet &cs, double sum, const AmountFormat &fmt)
{
    // The total is rounded once here, and that same value feeds totalamt, the capitals and the
    // digit split, so they cannot disagree.
    const double total = GeneralNumberValue(sum);
    AddJsonPair(cs, QStringLiteral("totalamt"), total);
    AddJsonPair(cs, QStringLiteral("cnamt"), AmountToChineseCapitals(total));
    const AmountDigitRow digits = AmountDigitsOf(total, fmt);
    // Each digit goes to the column at the same index of AmountDigitColumns().
    for (int i = 0; i < kAmountDigitCount; ++i)
        AddJsonPair(cs, AmountDigitColumns()[size_t(i)], digits[size_t(i)]);
}

// The first line whose period ends before it starts, named by its place
// and its charge item.
QString CheckLinePeriods(const QString &caption, const MemTable &lines)
{
    const int start = lines.fieldIndex(u"startdate"), end = lines.fieldIndex(u"enddate");
    const int name = lines.fieldIndex(u"by_chargeitemname");
    // A line table without either date column is not checked at all; a missing charge-item name
    // column only drops the name from the message.
    if (start < 0 || end < 0)
        return {};
    // Row numbers in the message are 1-based: index 1 shows as "第(2)行".
    for (int r = 0; r < lines.rowCount(); ++r)
        if (PeriodEndsBeforeStart(lines.cell(r, start).toString(), lines.cell(r, end).toString()))
            return caption + QStringLiteral("：第(") + QString::number(r + 1) + QStringLiteral(")行")
                   + (name >= 0 ? lines.cell(r, name).toString() : QString())
                   + QStringLiteral("的截止日期早于起始日期，请修改！");
    return {};
}

ChangeSet ReceiptMaster(MasterWrite write, qint64 saleId, const QString &code)
{
    ChangeSet cs;
    cs.kind = ChangeSetKind::Bill;
    cs.billFlag = BillFlag::Receipt;
    cs.write = write;
    cs.table = QStringLiteral("ss_sale");
    cs.keyColumn = QStringLiteral("saleid");
    // Key 0 for a new receipt; the update of a modification uses the given saleid.
    cs.key = saleId;
    cs.code = code;
    // Scheme 4 is the numbering used when the receipt's code is empty.
    cs.scheme = 4;
    return cs;
}

} // namespace

ReceiptCheck CheckReceipt(const ReceiptHeaderValues &header, const ReceiptCheckCaptions &captions,
                          const MemTable &lines, bool requireDepartment, bool requirePayKind, bool requireSection,
                          bool allowNegative, const AmountFormat &fmt)
{
    ReceiptCheck r;
    const QString required = QStringLiteral("为必填项！");
    // The else-if chain keeps only the first failed check; the period check below runs only when
    // all of them passed.
    if (header.houseText.isEmpty())
        r.message = FieldName(captions.house) + QStringLiteral("不能为空，请重新选择！");
    else if (requireDepartment && header.department.isEmpty())
        r.message = FieldName(captions.department) + required;
    else if (requirePayKind && header.payKind.isEmpty())
        r.message = FieldName(captions.payKind) + required;
    else if (requireSection && header.section.isEmpty())
        r.message = FieldName(captions.section) + required;
    else if (!lines.isActive() || lines.isEmpty())
        r.message = QStringLiteral("收费明细不能为空，请添加！");
    else
        r.message = CheckEmptyDetailRows(QStringLiteral("收费明细"), lines, QStringLiteral("chargeitemid"));
    if (r.message.isEmpty())
        r.message = CheckLinePeriods(QStringLiteral("收费明细"), lines);
    if (!r.message.isEmpty())
        return r;
    QList<double> amounts;
    amounts.reserve(lines.rowCount());
    // Amounts are read as text and converted, so a cell that does not parse counts as 0.
    for (int row = 0; row < lines.rowCount(); ++row)
        amounts << lines.value(row, u"amt").toString().toDouble();
    // Summed by SumAmounts at the amount setting of fmt rather than by plain double addition; the
    // negative check uses this total.
    r.total = SumAmounts(amounts, fmt);
    if (!allowNegative && r.total < 0)
        r.message = QStringLiteral("总金额不能为负数！");
    return r;
}

ChangeSet NewReceiptChangeSet(const ReceiptHeaderValues &header, double total, const QString &operatorName,
                              const AmountFormat &fmt)
{
    ChangeSet cs = ReceiptMaster(MasterWrite::Insert, 0, header.billCode);
    cs.codeProposed = header.billCodeProposed;
    const QList<QPair<QString, QString>> texts = OptionalTexts(header);
    // room for every column below: five, the optional texts, the total's two and its digits
    const qsizetype columns = 5 + texts.size() + 2 + kAmountDigitCount;
    cs.columns.reserve(columns);
    cs.values.reserve(columns);
    AddJsonPair(cs, QStringLiteral("billsource"), 0);
    AddJsonPair(cs, QStringLiteral("billdate"), DateText(header.billDate));
    AddJsonPair(cs, QStringLiteral("op_name"), operatorName);
    AddJsonPair(cs, QStringLiteral("billtype"), 0);
    AddJsonPair(cs, QStringLiteral("houseid"), header.houseId);
    // Empty optional texts are not written into a new receipt.
    for (const auto &[column, text] : texts)
        if (!text.isEmpty())
            AddJsonPair(cs, column, text);
    AddTotal(cs, total, fmt);
    return cs;
}

ChangeSet ModifiedReceiptChangeSet(const ReceiptHeaderValues &header, double total, const MemTable &loaded,
                                   qint64 saleId, const AmountFormat &fmt)
{
    ChangeSet cs = ReceiptMaster(MasterWrite::Update, saleId, header.billCode);
    // Reads a column of the loaded row. With no loaded row it gives a null QVariant, which
    // converts to "" or 0, so empty texts then match and only non-empty values are written.
    const auto was = [&loaded](const char *column) {
        return loaded.isActive() && !loaded.isEmpty() ? loaded.value(0, QString::fromLatin1(column)) : QVariant();
    };
    const QString date = DateText(header.billDate);
    // Only the first ten characters of the stored billdate are compared with the DateText form, so
    // a stored time part does not count as a change.
    if (was("billdate").toString().left(10) != date)
        AddJsonPair(cs, QStringLiteral("billdate"), date);
    if (was("billcode").toString() != header.billCode)
        AddJsonPair(cs, QStringLiteral("billcode"), header.billCode);
    if (was("houseid").toLongLong() != header.houseId)
        AddJsonPair(cs, QStringLiteral("houseid"), header.houseId);
    for (const auto &[column, text] : OptionalTexts(header))
        if (was(column.toLatin1().constData()).toString() != text)
            AddJsonPair(cs, column, text);
    // The stored total is compared with the rounded new total, so a sum that rounds to the stored
    // value writes nothing.
    if (was("totalamt").toDouble() != GeneralNumberValue(total))
        AddTotal(cs, total, fmt);
    // With no changed column the master row is not written at all.
    if (cs.columns.isEmpty())
        cs.write = MasterWrite::None;
    return cs;
}

std::optional<ChangeSet> ReceiptChangeSet(const ReceiptHeaderValues &header, double total, const MemTable &lines,
                                          const MemTable *loaded, qint64 saleId, const QString &operatorName,
                                          const AmountFormat &fmt, const ValuesInPlace *decisions)
{
    ChangeSet cs = loaded ? ModifiedReceiptChangeSet(header, total, *loaded, saleId, fmt)
                          : NewReceiptChangeSet(header, total, operatorName, fmt);
    // Only a modification can be skipped: a new receipt is always returned, even when it has no
    // line changes.
    if (loaded && cs.write == MasterWrite::None && !lines.hasChanges())
        return std::nullopt;
    // The ss_saledetail line changes follow the master columns, with the values of decisions put
    // in place of their cells.
    AddDetailTableToChangeSet(lines, cs, 0, QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid"), {},
                              decisions);
    return cs;
}

ChangeSet NewReceiptMaster(const QString &code) { return ReceiptMaster(MasterWrite::Insert, 0, code); }

void AddReceiptTotal(ChangeSet &changeSet, double total, const AmountFormat &fmt) { AddTotal(changeSet, total, fmt); }
