/*
 * Turns MemTable print tables into report datasets. Column names and kinds become report field
 * names and kinds, and each cell becomes a typed report value. The header and lines tables become
 * the two named datasets. The file also builds the lines select condition and a one-row sample
 * holding the longest texts of each dataset.
 */
#include "receipts/printdata.h"

#include "core/db/memtable.h"

namespace {

// Text, Blob and any kind not listed here all map to Text.
report::FieldKind reportKind(FieldKind k)
{
    switch (k) {
    case FieldKind::Integer: return report::FieldKind::Integer;
    case FieldKind::Real: return report::FieldKind::Real;
    case FieldKind::Date: return report::FieldKind::Date;
    case FieldKind::DateTime: return report::FieldKind::DateTime;
    case FieldKind::Boolean: return report::FieldKind::Boolean;
    case FieldKind::Text:
    case FieldKind::Blob: break;
    }
    return report::FieldKind::Text;
}

report::Value cellValue(const QVariant &v, FieldKind kind)
{
    // Invalid and null cells both become a report null, whatever kind the column has.
    if (!v.isValid() || v.isNull())
        return report::Value::null();
    switch (kind) {
    case FieldKind::Integer: {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        // A cell that does not convert in an Integer column, such as "abc", is kept as text rather
        // than becoming 0; the Real case does the same.
        return ok ? report::Value::integer(n) : report::Value::text(v.toString());
    }
    case FieldKind::Real: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? report::Value::real(d) : report::Value::text(v.toString());
    }
    case FieldKind::Boolean: return report::Value::boolean(v.toBool());
    default: break;
    }
    // SQLite may hand numbers for columns declared otherwise (expressions)
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong: return report::Value::integer(v.toLongLong());
    case QMetaType::Double: return report::Value::real(v.toDouble());
    default: return report::Value::text(v.toString());
    }
}

} // namespace

report::ReportDataset DatasetFromMemTable(const QString &name, const MemTable &table)
{
    report::ReportDataset ds;
    ds.name = name;
    const int cols = table.fieldCount();
    for (int c = 0; c < cols; ++c) {
        ds.fields.append(table.field(c).name);
        ds.kinds.append(reportKind(table.field(c).kind));
    }
    // Fields and kinds are appended in column order, so each row's values line up index for index
    // with ds.fields and ds.kinds.
    ds.rows.reserve(table.rowCount());
    for (int r = 0; r < table.rowCount(); ++r) {
        QList<report::Value> row;
        row.reserve(cols);
        for (int c = 0; c < cols; ++c)
            row.append(cellValue(table.cell(r, c), table.field(c).kind));
        ds.rows.append(std::move(row));
    }
    return ds;
}

report::DataSources PrintDataSources(const MemTable &header, const MemTable &lines)
{
    report::DataSources s;
    s.datasets.append(DatasetFromMemTable(kHeaderDatasetName, header));
    s.datasets.append(DatasetFromMemTable(kLinesDatasetName, lines));
    return s;
}

QString PrintLinesCondition(bool printZero)
{
    // With printZero the amt filter is added in front; either way the condition ends in the single
    // "?" that takes the saleid.
    return printZero ? QStringLiteral("a.amt<>0 and saleid=?") : QStringLiteral("saleid=?");
}

report::DataSources LongestValuesSample(const report::DataSources &rows)
{
    report::DataSources out = rows;
    for (report::ReportDataset &ds : out.datasets) {
        if (ds.rows.isEmpty())
            continue;
        // The sample starts from the first row, so non-text columns keep that row's value. A text
        // cell replaces a non-text one, and a longer text replaces a shorter one: "AB" followed by
        // "ABC" keeps "ABC".
        QList<report::Value> longest = ds.rows.first();
        for (const QList<report::Value> &row : std::as_const(ds.rows))
            for (int c = 0; c < std::min(row.size(), longest.size()); ++c)
                if (row[c].type == report::Value::Text
                    && (longest[c].type != report::Value::Text || row[c].s.size() > longest[c].s.size()))
                    longest[c] = row[c];
        ds.rows = {longest};
    }
    return out;
}
