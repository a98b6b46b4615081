#include "receipts/report/export.h"

namespace report {

// Spreadsheet exports come with the spreadsheet writer; until then they say so.
ExportResult exportXlsx(const PreparedReport &, const QString &)
{
    ExportResult r;
    r.error = QStringLiteral("暂不支持导出 XLSX");
    return r;
}

ExportResult exportXls(const PreparedReport &, const QString &)
{
    ExportResult r;
    r.error = QStringLiteral("暂不支持导出 XLS");
    return r;
}

} // namespace report
