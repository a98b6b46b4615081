/*
 * Ties export formats to file names and writers. ExportFormatExtension gives each format's
 * extension. WithExportExtension and ChooseExportTarget reconcile a chosen path with a format: the
 * first forces the format's extension, the second lets a recognised suffix pick the format.
 * ExcelNumberFormat decides whether a display format passes through to Excel. WriteExportFile
 * dispatches to the writer for the format and returns that writer's string.
 */
#include "core/export/exportwriters.h"

#include <QFileInfo>

QString ExportFormatExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Xlsx: return QStringLiteral("xlsx");
    case ExportFormat::Xls: return QStringLiteral("xls");
    case ExportFormat::Txt: return QStringLiteral("txt");
    case ExportFormat::Html: return QStringLiteral("html");
    case ExportFormat::Xml: return QStringLiteral("xml");
    }
    return {};
}

QString WithExportExtension(const QString &path, ExportFormat format)
{
    const QString ext = ExportFormatExtension(format);
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    static const QStringList known = {QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("txt"),
                                      QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("xml"),
                                      QStringLiteral("csv")};
    // A matching suffix is rewritten in lower case, e.g. "a.XLSX" becomes "a.xlsx".
    if (suffix == ext)
        return path.left(path.size() - suffix.size()) + ext;
    // A known suffix of another format is replaced, e.g. "a.csv" for Xls gives "a.xls". Any other
    // suffix is kept and the extension appended, e.g. "report.v1" gives "report.v1.xls".
    if (known.contains(suffix))
        return path.left(path.size() - suffix.size()) + ext;
    return path + QLatin1Char('.') + ext;
}

ExportTarget ChooseExportTarget(const QString &chosen, ExportFormat filterFormat)
{
    static const QList<std::pair<QString, ExportFormat>> byExtension = {
        {QStringLiteral("xlsx"), ExportFormat::Xlsx}, {QStringLiteral("xls"), ExportFormat::Xls},
        {QStringLiteral("txt"), ExportFormat::Txt},   {QStringLiteral("csv"), ExportFormat::Txt},
        {QStringLiteral("html"), ExportFormat::Html}, {QStringLiteral("htm"), ExportFormat::Html},
        {QStringLiteral("xml"), ExportFormat::Xml}};
    // The typed suffix wins over the filter's format, and "csv" counts as Txt. Only without a
    // recognised suffix is the filter's extension appended.
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    for (const auto &[extension, format] : byExtension) {
        if (suffix == extension)
            return {chosen, format};
    }
    return {chosen + QLatin1Char('.') + ExportFormatExtension(filterFormat), filterFormat};
}

QString ExcelNumberFormat(const QString &displayFormat)
{
    if (displayFormat.isEmpty())
        return {};
    // A single-section format with a dot is kept only if its decimals contain a '0': "0.00"
    // passes, but "#.##" returns empty (General). Formats with ';' sections and formats without a
    // dot pass unchanged.
    const int dot = int(displayFormat.indexOf(QLatin1Char('.')));
    if (dot >= 0 && !displayFormat.contains(QLatin1Char(';'))) {
        const QString decimals = displayFormat.mid(dot + 1);
        if (!decimals.contains(QLatin1Char('0')))
            return {};
    }
    return displayFormat;
}

QString WriteExportFile(ExportFormat format, const ExportSource &source, const QString &path,
                        const ExportProgress &progress)
{
    switch (format) {
    case ExportFormat::Xlsx: return WriteXlsx(source, path, progress);
    case ExportFormat::Xls: return WriteXls(source, path, progress);
    case ExportFormat::Txt: return WriteDelimitedText(source, path, progress);
    case ExportFormat::Html: return WriteHtmlTable(source, path, progress);
    case ExportFormat::Xml: return WriteSpreadsheetMl(source, path, progress);
    }
    return QStringLiteral("unknown format");
}
