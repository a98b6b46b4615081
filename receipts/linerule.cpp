#include "receipts/linerule.h"

#include "core/db/dataaccess.h"
#include "core/db/memtable.h"
#include "receipts/amountdigits.h"
#include "core/settings/systemsettings.h"

namespace {

std::optional<double> Reading(const MemTable &lines, const QString &field)
{
    if (!lines.hasField(field) || lines.fieldText(field).isEmpty())
        return std::nullopt;
    return lines.fieldDouble(field);
}

void SetIfPresent(MemTable &lines, const QString &field, const QVariant &value)
{
    const int col = lines.fieldIndex(field);
    if (col >= 0)
        lines.setFieldValue(col, value);
}

} // namespace

LineAmountInput LineAmountInputOf(const MemTable &lines)
{
    LineAmountInput in;
    in.startDate = lines.fieldText(u"startdate");
    in.endDate = lines.fieldText(u"enddate");
    in.startQty = Reading(lines, QStringLiteral("startqty"));
    in.endQty = Reading(lines, QStringLiteral("endqty"));
    in.qty = lines.fieldDouble(u"qty");
    in.price = lines.fieldDouble(u"price");
    in.chargeFlag = int(lines.fieldInt(u"by_chargeflag"));
    in.cycleFlag = int(lines.fieldInt(u"by_cycleflag"));
    in.dfRate = lines.fieldDouble(u"by_dfrate");
    in.stepId = lines.fieldInt(u"by_stepid");
    in.formula = lines.fieldText(u"by_calcformula");
    return in;
}

void WriteLineAmountResult(MemTable &lines, const LineAmountResult &r)
{
    SetIfPresent(lines, QStringLiteral("startqty"), r.startQty);
    SetIfPresent(lines, QStringLiteral("endqty"), r.endQty);
    SetIfPresent(lines, QStringLiteral("enddate"), r.endDate);
    SetIfPresent(lines, QStringLiteral("qty"), r.qty);
    SetIfPresent(lines, QStringLiteral("amt"), r.amt);
    const auto &names = AmountDigitColumns();
    for (int p = 0; p < kAmountDigitCount; ++p)
        SetIfPresent(lines, names[size_t(p)], r.digits[size_t(p)]);
}

QList<StepTier> ReadStepTiers(MemTable &tiers, qint64 stepId)
{
    OpenQueryToMemTable(tiers, kQueryNoCount, QStringLiteral("aa_stepitem"), QStringLiteral("*"),
                        QStringLiteral("startqty asc"), 1, QStringLiteral("stepid=?"), {stepId});
    QList<StepTier> out;
    if (!tiers.isActive())
        return out;
    const int s = tiers.fieldIndex(u"startqty"), e = tiers.fieldIndex(u"endqty"), p = tiers.fieldIndex(u"price");
    out.reserve(tiers.rowCount());
    for (int r = 0; r < tiers.rowCount(); ++r)
        out.append({tiers.cell(r, s).toDouble(), tiers.cell(r, e).toDouble(), tiers.cell(r, p).toDouble()});
    return out;
}

void ApplyLineAmountRule(MemTable &lines, MemTable &tiers, const LineRuleContext &context)
{
    const LineAmountInput in = LineAmountInputOf(lines);
    const QList<StepTier> plan = in.stepId > 0 ? ReadStepTiers(tiers, in.stepId) : QList<StepTier>();
    const LineHeaderTexts header = context.header ? context.header() : LineHeaderTexts();
    PeriodOffsets offsets;
    if (context.offsets) {
        offsets = context.offsets();
    } else {
        const SystemSettings s = CurrentSettings();
        offsets = PeriodOffsets{s.autoAddEndDays, s.autoAddStartDays};
    }
    const AmountFormat format = context.format ? context.format() : CurrentAmountFormat();
    WriteLineAmountResult(lines, ComputeLineAmount(in, header, offsets, format, plan));
}

void InstallLineAmountRule(MemTable &lines, MemTable &tiers, LineRuleContext context)
{
    lines.setBeforePost([&tiers, context = std::move(context)](MemTable &t) { ApplyLineAmountRule(t, tiers, context); });
}
