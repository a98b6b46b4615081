/*
 * Works out from a print template how far each print dataset's amount-digit boxes reach, and
 * checks one receipt's print tables against that reach. DigitBoxReachOf walks each visible memo of
 * every band and raises the reach from its data field and from the fields its expressions name.
 * DigitBoxOverflows then reads the fourteen digit columns of the header's first row and of each
 * line, and reports a row when a column above the reach holds a digit or a minus sign. The reports
 * become the caution lines and the print-or-export question.
 */
#include "receipts/digitboxes.h"

#include "receipts/amountdigits.h"
#include "receipts/printdata.h"
#include "receipts/report/expression.h"

#include <algorithm>
#include <optional>

const QList<QString> &AmountDigitFieldNames()
{
    // Index is the place: 0 is 分, 2 is 元, 13 is 千亿. Reach positions and the column order in
    // rowOverflow depend on this order.
    static const QList<QString> names{
        QStringLiteral("分"),   QStringLiteral("角"),   QStringLiteral("元"),   QStringLiteral("十"),
        QStringLiteral("百"),   QStringLiteral("千"),   QStringLiteral("万"),   QStringLiteral("十万"),
        QStringLiteral("百万"), QStringLiteral("千万"), QStringLiteral("亿"),   QStringLiteral("十亿"),
        QStringLiteral("百亿"), QStringLiteral("千亿")};
    static_assert(kAmountDigitCount == 14);
    return names;
}

namespace {

// Raises the reach of the dataset `dataSet` names to the place of `field`.
void reachField(const QString &dataSet, const QString &field, DigitBoxReach &reach)
{
    // A field that is no digit field gives -1 and leaves the reach alone. Trimming lets a name
    // written with spaces still match.
    const int position = int(AmountDigitFieldNames().indexOf(field.trimmed()));
    if (position < 0)
        return;
    // Dataset names match without regard to case. A digit field of any other dataset raises
    // nothing.
    if (dataSet.compare(kHeaderDatasetName, Qt::CaseInsensitive) == 0)
        reach.header = std::max(reach.header, position);
    else if (dataSet.compare(kLinesDatasetName, Qt::CaseInsensitive) == 0)
        reach.lines = std::max(reach.lines, position);
}

bool holdsDigitOrSign(const QString &s)
{
    for (QChar c : s)
        if (c.isDigit() || c == u'-')
            return true;
    return false;
}

QString textOf(const report::Value &v)
{
    switch (v.type) {
    case report::Value::Null: return {};
    case report::Value::Text: return v.s;
    // Numbers lose their fraction through the qint64 cast, so a digit stored as 7.0 reads "7".
    default: return QString::number(qint64(v.number()));
    }
}

// What boxes 0 … reach of one row show, read as an amount: the integer
// places without what stands left of their digits, the point, 角 and 分.
QString readsAs(const QList<QString> &columns, int reach)
{
    QString whole;
    // Example: 1234567.50 with reach 7 (十万). Places 7 down to 2 give "234567", 角 gives "5" and 分
    // gives "0", so the result is "234567.50".
    for (int p = reach; p >= 2; --p)
        whole += columns[p];
    qsizetype first = 0;
    // Drops the currency or minus sign standing left of the digits. If nothing is left, the text
    // becomes "0".
    while (first < whole.size() && !whole[first].isDigit())
        ++first;
    whole = whole.mid(first);
    QString out = whole.isEmpty() ? QStringLiteral("0") : whole;
    if (reach >= 1)
        out += u'.' + columns[1] + columns[0];
    return out;
}

// The overflow of one row, or none.
std::optional<DigitBoxOverflow> rowOverflow(const report::ReportDataset &ds, int row, int reach,
                                            const QString &amountField)
{
    const QList<report::Value> &values = ds.rows[row];
    QList<QString> columns;
    bool overflow = false;
    // A missing field or a short row gives an empty column, which never counts as overflow. Only
    // places above the reach are checked, so a currency sign there is allowed.
    for (int p = 0; p < kAmountDigitCount; ++p) {
        const int c = ds.fieldIndex(AmountDigitFieldNames()[p]);
        columns.append(c >= 0 && c < values.size() ? textOf(values[c]) : QString());
        if (p > reach && holdsDigitOrSign(columns.back()))
            overflow = true;
    }
    if (!overflow)
        return std::nullopt;
    DigitBoxOverflow o;
    o.reach = reach;
    o.readsAs = readsAs(columns, reach);
    const int a = ds.fieldIndex(amountField);
    // The amount stays 0 when the amount field is missing from the dataset or the row.
    if (a >= 0 && a < values.size())
        o.amount = values[a].number();
    return o;
}

QString amountText(double amount) { return QString::number(amount, 'f', 2); }

} // namespace

DigitBoxReach DigitBoxReachOf(const report::Template &t)
{
    DigitBoxReach reach;
    for (const report::Band *band : t.bands())
        for (const report::ReportObject &o : band->objects) {
            if (o.kind != report::ObjectKind::Memo || !o.visible)
                continue;
            if (!o.dataSet.isEmpty() && !o.dataField.isEmpty())
                reachField(o.dataSet, o.dataField, reach);
            // Expression parts are scanned only when the memo allows expressions. Compile warnings
            // are discarded.
            if (!o.allowExpressions)
                continue;
            QStringList warnings;
            const report::CompiledText ct = report::compileText(o.text, true, warnings);
            for (const report::TextPart &p : ct.parts) {
                if (!p.expr)
                    continue;
                report::ExprRefs refs;
                report::collectRefs(*p.expr, refs);
                for (const auto &f : refs.fields)
                    reachField(f.first, f.second, reach);
            }
        }
    return reach;
}

QList<DigitBoxOverflow> DigitBoxOverflows(const DigitBoxReach &reach, const report::DataSources &receipt)
{
    QList<DigitBoxOverflow> out;
    QString billCode;
    const int h = receipt.indexOf(kHeaderDatasetName);
    // Only the header's first row is read. The bill code is taken even when the header has no
    // boxes, so line reports still carry it.
    if (h >= 0 && !receipt.datasets[h].rows.isEmpty()) {
        const report::ReportDataset &header = receipt.datasets[h];
        const int code = header.fieldIndex(QStringLiteral("单据编号"));
        if (code >= 0 && code < header.rows[0].size())
            billCode = textOf(header.rows[0][code]);
        if (reach.header >= 0)
            if (auto o = rowOverflow(header, 0, reach.header, QStringLiteral("总金额"))) {
                o->billCode = billCode;
                out.append(*o);
            }
    }
    const int l = receipt.indexOf(kLinesDatasetName);
    // With no lines dataset, or no line boxes, only the header's report can be returned.
    if (l < 0 || reach.lines < 0)
        return out;
    const report::ReportDataset &lines = receipt.datasets[l];
    const int name = lines.fieldIndex(QStringLiteral("名称"));
    for (int r = 0; r < lines.rows.size(); ++r)
        if (auto o = rowOverflow(lines, r, reach.lines, QStringLiteral("金额"))) {
            o->billCode = billCode;
            // Lines are numbered from 1 because 0 marks the receipt's total in
            // DigitBoxOverflowText.
            o->line = r + 1;
            if (name >= 0 && name < lines.rows[r].size())
                o->itemName = textOf(lines.rows[r][name]);
            out.append(*o);
        }
    return out;
}

QString DigitBoxOverflowText(const DigitBoxOverflow &o)
{
    const QString what = o.line == 0
        ? QStringLiteral("单据 %1：总金额 %2").arg(o.billCode, amountText(o.amount))
        : QStringLiteral("单据 %1 第 %2 行（%3）：金额 %4").arg(o.billCode).arg(o.line).arg(o.itemName, amountText(o.amount));
    return what
           + QStringLiteral(" 超出金额格（只到“%1”位），金额格读作 %2")
                 .arg(AmountDigitFieldNames()[std::clamp(o.reach, 0, kAmountDigitCount - 1)], o.readsAs);
}

QString DigitBoxQuestion(const QList<DigitBoxOverflow> &overflows, bool exporting)
{
    QStringList lines;
    for (const DigitBoxOverflow &o : overflows)
        lines.append(DigitBoxOverflowText(o));
    return OutputAnywayQuestion(lines, exporting);
}

QString OutputAnywayQuestion(const QStringList &cautions, bool exporting)
{
    // Each caution goes on its own line, followed by the export or print question.
    return cautions.join(u'\n') + u'\n'
           + (exporting ? QStringLiteral("是否仍然导出？") : QStringLiteral("是否仍然打印？"));
}
