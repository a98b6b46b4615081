// The three text formats of the grid export: comma-separated text, an HTML
// table and XML Spreadsheet 2003.
#include "core/export/exportwriters.h"

#include <QLocale>
#include <QSaveFile>
#include <QStringBuilder>

namespace {

// Writes through QSaveFile, so a failure leaves an existing file untouched.
class TextFile {
public:
    explicit TextFile(const QString &path) : file_(path) { ok_ = file_.open(QIODevice::WriteOnly); }
    void write(const QString &s)
    {
        buffer_.append(s.toUtf8());
        if (buffer_.size() > (1 << 20))
            flush();
    }
    void writeRaw(const QByteArray &b) { buffer_.append(b); }
    QString finish()
    {
        flush();
        if (!ok_ || !file_.commit())
            return file_.errorString();
        return {};
    }

private:
    void flush()
    {
        if (ok_ && !buffer_.isEmpty() && file_.write(buffer_) != buffer_.size())
            ok_ = false;
        buffer_.clear();
    }
    QSaveFile file_;
    QByteArray buffer_;
    bool ok_ = false;
};

QString csvField(const QString &s)
{
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')) &&
        !s.contains(QLatin1Char('\r')))
        return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') % q % QLatin1Char('"');
}

QString xmlEscape(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\n': out += QLatin1String("&#10;"); break;
        case '\r': break;
        default:
            // Control characters are not allowed in XML 1.0.
            if (c.unicode() >= 0x20 || c == QLatin1Char('\t'))
                out += c;
        }
    }
    return out;
}

QString numberText(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString WriteDelimitedText(const ExportSource &source, const QString &path)
{
    TextFile f(path);
    f.writeRaw(QByteArray("\xEF\xBB\xBF"));
    const int cols = source.columnCount();
    QString line;
    for (int c = 0; c < cols; ++c) {
        if (c)
            line += QLatin1Char(',');
        line += csvField(source.column(c).caption);
    }
    f.write(line + QLatin1String("\r\n"));
    for (int r = 0; r < source.rowCount(); ++r) {
        line.clear();
        const int n = source.rowKind(r) == ExportRowKind::Group ? 1 : cols;
        for (int c = 0; c < n; ++c) {
            if (c)
                line += QLatin1Char(',');
            line += csvField(source.displayText(r, c));
        }
        f.write(line + QLatin1String("\r\n"));
    }
    return f.finish();
}

QString WriteHtmlTable(const ExportSource &source, const QString &path)
{
    TextFile f(path);
    const int cols = source.columnCount();
    const QString title = xmlEscape(source.title());
    f.write(QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>") % title %
            QStringLiteral("</title>\r\n<style>\r\n"
                           "table{border-collapse:collapse;font-family:\"Microsoft YaHei\",SimSun,sans-serif;"
                           "font-size:13px}\r\n"
                           "th,td{border:1px solid #a0a0a0;padding:2px 6px;white-space:nowrap}\r\n"
                           "th{background:#e8e8e8}\r\n"
                           "td.n{text-align:right}\r\n"
                           "tr.g td{color:#0000ff;font-weight:bold}\r\n"
                           "tr.gf td{color:#ff00ff;font-weight:bold;background:#ffff80}\r\n"
                           "tr.f td{color:#ff0000;font-weight:bold}\r\n"
                           "</style>\r\n</head>\r\n<body>\r\n<table>\r\n<thead>\r\n<tr>"));
    QString line;
    for (int c = 0; c < cols; ++c)
        line += QLatin1String("<th>") % xmlEscape(source.column(c).caption) % QLatin1String("</th>");
    f.write(line + QLatin1String("</tr>\r\n</thead>\r\n<tbody>\r\n"));
    for (int r = 0; r < source.rowCount(); ++r) {
        const ExportRowKind kind = source.rowKind(r);
        switch (kind) {
        case ExportRowKind::Data: line = QStringLiteral("<tr>"); break;
        case ExportRowKind::Group: line = QStringLiteral("<tr class=\"g\">"); break;
        case ExportRowKind::GroupFooter: line = QStringLiteral("<tr class=\"gf\">"); break;
        case ExportRowKind::Footer: line = QStringLiteral("<tr class=\"f\">"); break;
        }
        if (kind == ExportRowKind::Group) {
            line += QStringLiteral("<td colspan=\"%1\">").arg(cols) % xmlEscape(source.displayText(r, 0)) %
                    QLatin1String("</td>");
        } else {
            for (int c = 0; c < cols; ++c) {
                const bool number = IsExportNumber(source.value(r, c));
                line += (number ? QLatin1String("<td class=\"n\">") : QLatin1String("<td>")) %
                        xmlEscape(source.displayText(r, c)) % QLatin1String("</td>");
            }
        }
        f.write(line + QLatin1String("</tr>\r\n"));
    }
    f.write(QStringLiteral("</tbody>\r\n</table>\r\n</body>\r\n</html>\r\n"));
    return f.finish();
}

QString WriteSpreadsheetMl(const ExportSource &source, const QString &path)
{
    TextFile f(path);
    const int cols = source.columnCount();
    f.write(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<?mso-application progid=\"Excel.Sheet\"?>\r\n"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\""
        " xmlns:o=\"urn:schemas-microsoft-com:office:office\""
        " xmlns:x=\"urn:schemas-microsoft-com:office:excel\""
        " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\""
        " xmlns:html=\"http://www.w3.org/TR/REC-html40\">\r\n"
        "<Styles>\r\n"
        "<Style ss:ID=\"Default\" ss:Name=\"Normal\"><Alignment ss:Vertical=\"Center\"/>"
        "<Font ss:FontName=\"宋体\" x:CharSet=\"134\" ss:Size=\"11\"/></Style>\r\n"
        "<Style ss:ID=\"h\"><Alignment ss:Horizontal=\"Center\" ss:Vertical=\"Center\"/>"
        "<Font ss:FontName=\"宋体\" x:CharSet=\"134\" ss:Size=\"11\" ss:Bold=\"1\"/>"
        "<Interior ss:Color=\"#E8E8E8\" ss:Pattern=\"Solid\"/></Style>\r\n"
        "<Style ss:ID=\"g\"><Font ss:FontName=\"宋体\" x:CharSet=\"134\" ss:Size=\"11\" ss:Color=\"#0000FF\""
        " ss:Bold=\"1\"/></Style>\r\n"));
    // One number style per column format, plus the summary-row variants.
    QString styles;
    for (int c = 0; c < cols; ++c) {
        const QString fmt = xmlEscape(ExcelNumberFormat(source.column(c).numberFormat));
        const QString numberFormat =
            fmt.isEmpty() ? QString() : QStringLiteral("<NumberFormat ss:Format=\"%1\"/>").arg(fmt);
        styles += QStringLiteral("<Style ss:ID=\"n%1\">%2</Style>\r\n").arg(c).arg(numberFormat);
        styles += QStringLiteral("<Style ss:ID=\"gf%1\"><Font ss:FontName=\"宋体\" x:CharSet=\"134\" ss:Size=\"11\""
                                 " ss:Color=\"#FF00FF\" ss:Bold=\"1\"/><Interior ss:Color=\"#FFFF80\""
                                 " ss:Pattern=\"Solid\"/>%2</Style>\r\n")
                      .arg(c)
                      .arg(numberFormat);
        styles += QStringLiteral("<Style ss:ID=\"f%1\"><Font ss:FontName=\"宋体\" x:CharSet=\"134\" ss:Size=\"11\""
                                 " ss:Color=\"#FF0000\" ss:Bold=\"1\"/>%2</Style>\r\n")
                      .arg(c)
                      .arg(numberFormat);
    }
    f.write(styles);
    const QString sheetName = xmlEscape(source.title().isEmpty() ? QStringLiteral("Sheet1") : source.title());
    f.write(QStringLiteral("</Styles>\r\n<Worksheet ss:Name=\"%1\">\r\n<Table>\r\n").arg(sheetName));
    QString line;
    for (int c = 0; c < cols; ++c)
        line += QStringLiteral("<Column ss:Width=\"%1\"/>").arg(qMax(20, source.column(c).widthPx * 3 / 4));
    line += QLatin1String("\r\n<Row>");
    for (int c = 0; c < cols; ++c)
        line += QLatin1String("<Cell ss:StyleID=\"h\"><Data ss:Type=\"String\">") %
                xmlEscape(source.column(c).caption) % QLatin1String("</Data></Cell>");
    f.write(line + QLatin1String("</Row>\r\n"));
    for (int r = 0; r < source.rowCount(); ++r) {
        const ExportRowKind kind = source.rowKind(r);
        line = QStringLiteral("<Row>");
        if (kind == ExportRowKind::Group) {
            line += QStringLiteral("<Cell ss:StyleID=\"g\" ss:MergeAcross=\"%1\"><Data ss:Type=\"String\">")
                        .arg(qMax(0, cols - 1)) %
                    xmlEscape(source.displayText(r, 0)) % QLatin1String("</Data></Cell>");
        } else {
            const QString prefix = kind == ExportRowKind::GroupFooter ? QStringLiteral("gf")
                                   : kind == ExportRowKind::Footer    ? QStringLiteral("f")
                                                                      : QStringLiteral("n");
            for (int c = 0; c < cols; ++c) {
                const QVariant v = source.value(r, c);
                const QString style = prefix + QString::number(c);
                if (IsExportNumber(v)) {
                    line += QStringLiteral("<Cell ss:StyleID=\"%1\"><Data ss:Type=\"Number\">%2</Data></Cell>")
                                .arg(style, numberText(v.toDouble()));
                } else {
                    const QString text = source.displayText(r, c);
                    if (text.isEmpty())
                        line += QStringLiteral("<Cell ss:StyleID=\"%1\"/>").arg(style);
                    else
                        line += QStringLiteral("<Cell ss:StyleID=\"%1\"><Data ss:Type=\"String\">").arg(style) %
                                xmlEscape(text) % QLatin1String("</Data></Cell>");
                }
            }
        }
        f.write(line + QLatin1String("</Row>\r\n"));
    }
    f.write(QStringLiteral("</Table>\r\n</Worksheet>\r\n</Workbook>\r\n"));
    return f.finish();
}
