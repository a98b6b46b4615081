// The three text formats of the grid export: comma-separated text, an HTML
// table and XML Spreadsheet 2003.
#include "core/export/exportwriters.h"

#include "core/util/durablewriter.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QStringBuilder>

namespace {

// Writes through the durable writer, so a failure leaves an existing file
// untouched and says why; a target that is no regular file is refused
// before anything is written.
class TextFile {
public:
    explicit TextFile(const QString &path) : file_(path) {}
    void write(const QString &s)
    {
        buffer_.append(s.toUtf8());
        if (buffer_.size() > (1 << 20))
            flush();
    }
    void writeRaw(const QByteArray &b) { buffer_.append(b); }
    // Stopped: the temporary file goes, the target stays as it was.
    QString stop()
    {
        file_.discard();
        return kExportStoppedText;
    }
    QString finish()
    {
        flush();
        return file_.commit() ? QString() : file_.error();
    }

private:
    void flush()
    {
        if (!buffer_.isEmpty())
            file_.write(buffer_); // a failure is kept and told by finish()
        buffer_.clear();
    }
    FileBesideTarget file_;
    QByteArray buffer_;
};

bool NeedsCsvQuotes(const QString &s)
{
    return s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n')) ||
           s.contains(QLatin1Char('\r'));
}

QString quotedCsv(const QString &s)
{
    QString q = s;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') % q % QLatin1Char('"');
}

QString csvField(const QString &s)
{
    return NeedsCsvQuotes(s) ? quotedCsv(s) : s;
}

// A text cell of the comma-separated file. The file cannot say "this is
// text": a spreadsheet's default import reads "0012" as 12 and "12/5" as a
// date whatever the file holds. So the cell holds the text as the grid shows
// it; a text the spreadsheet would read as a number or a date is quoted (the
// "quoted field as text" choice of an import then keeps it), a telephone
// number written with its country code ("+86 138...") too, and only a text
// a spreadsheet would run as a formula gets a leading apostrophe.
QString csvTextField(const QString &s)
{
    if (LooksLikeNumber(s) || LooksLikeDate(s) || LooksLikePhoneNumber(s))
        return quotedCsv(s);
    if (LooksLikeFormula(s))
        return csvField(QLatin1Char('\'') + s);
    return csvField(s);
}

// A number cell of the comma-separated file: the digits the grid shows,
// without thousands separators ("1,234.50" is written 1234.50), so that
// every reading takes it for a number, the one that keeps quoted fields as
// texts too. A display that is no plain decimal (a percentage, an exponent,
// a currency sign) gives the value's own digits.
QString csvNumberField(const QVariant &value, const QString &shown)
{
    static const QRegularExpression plain(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    if (shown.isEmpty())
        return {};
    QString digits = shown.trimmed();
    digits.remove(QLatin1Char(','));
    if (plain.match(digits).hasMatch())
        return digits;
    return QString::number(ExportDecimal(value.toDouble()), 'f', QLocale::FloatingPointShortest);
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

// Plain decimals, never an exponent ("1e+05" is read back wrong), with the
// fewest digits that read back as the same double.
QString numberText(double v)
{
    return QString::number(ExportDecimal(v), 'f', QLocale::FloatingPointShortest);
}

// HTML keeps line breaks inside a cell as <br>; a browser shows "&#10;" in a
// nowrap cell as a space.
QString htmlEscape(const QString &s)
{
    QString out = xmlEscape(s);
    out.replace(QLatin1String("&#10;"), QLatin1String("<br>"));
    return out;
}

// A cell of the HTML table: numbers right-aligned, every text cell marked as
// text for the spreadsheets that open HTML (Excel reads the class's
// mso-number-format, LibreOffice the sdnum attribute), so that "0012" keeps
// its zeros and a house number "12/5" does not become a date. A date cell
// carries its value as a spreadsheet stores it and its format (LibreOffice
// reads sdval and sdnum, Excel x:num and the class's mso-number-format), so
// that it is a date whatever the reader's locale makes of the text. A number
// cell shows the grid's text and carries the whole value (88.888 where the
// grid shows 88.89) with the column's number format the same way, so that a
// spreadsheet holds the number itself and shows it as the grid does.
QString htmlCell(const QString &text, const QVariant &value, const QString &attributes = {},
                 const QString &numberFormat = {})
{
    QString open = QLatin1String("<td") + attributes;
    if (IsExportNumber(value)) {
        const QString number = numberText(value.toDouble());
        open += QLatin1String(" class=\"n\" sdval=\"") % number % QLatin1String("\" x:num=\"") % number
                % QLatin1Char('"');
        const QString format = xmlEscape(ExcelNumberFormat(numberFormat));
        if (!format.isEmpty())
            open += QLatin1String(" sdnum=\"1033;0;") % format
                    % QLatin1String("\" style=\"mso-number-format:&quot;") % format % QLatin1String("&quot;\"");
    } else if (IsExportDate(value)) {
        const bool dateOnly = value.typeId() == QMetaType::QDate;
        const QString number = numberText(SpreadsheetDateNumber(value));
        open += (dateOnly ? QLatin1String(" class=\"d\"") : QLatin1String(" class=\"dt\""))
                % QLatin1String(" sdval=\"") % number % QLatin1String("\" sdnum=\"1033;0;")
                % SpreadsheetDateFormat(value).toUpper() % QLatin1String("\" x:num=\"") % number % QLatin1Char('"');
    } else if (!text.isEmpty()) {
        open += QLatin1String(" class=\"t\" sdnum=\"1033;0;@\"");
    }
    return open % QLatin1Char('>') % htmlEscape(text) % QLatin1String("</td>");
}

// The text of a date cell in XML Spreadsheet 2003.
QString spreadsheetMlDate(const QVariant &value)
{
    const QDateTime t = value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0))
                                                           : value.toDateTime();
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace

bool LooksLikeFormula(const QString &text)
{
    return !text.isEmpty() && QStringLiteral("=+-@").contains(text.front());
}

bool LooksLikeNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral(
        "^\\s*[+-]?(\\d{1,3}(,\\d{3})+|\\d+)?(\\.\\d*)?([eE][+-]?\\d+)?%?\\s*$"));
    bool digit = false;
    for (QChar c : text)
        if (c.isDigit()) {
            digit = true;
            break;
        }
    return digit && number.match(text).hasMatch();
}

bool LooksLikeDate(const QString &text)
{
    // Digits in two or three groups joined by one of - / . (3-12, 12/5,
    // 2023.8.19), with or without a time; a time alone (10:30); and the
    // month-name forms of English dates (Mar-12, 12-Mar).
    static const QRegularExpression date(QStringLiteral(
        "^\\s*(\\d{1,4}([-/.])\\d{1,2}(\\2(\\d{1,2}|\\d{4}))?(\\s+\\d{1,2}:\\d{2}(:\\d{2}(\\.\\d*)?)?)?"
        "|\\d{1,2}:\\d{2}(:\\d{2}(\\.\\d*)?)?(\\s*[AaPp][Mm])?"
        "|(\\d{1,2}[-/ ])?(jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)[a-z]*([-/ ]\\d{1,4})?)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = date.match(text);
    if (!m.hasMatch())
        return false;
    // A month name alone ("May") is a word, not a date.
    return text.contains(QRegularExpression(QStringLiteral("\\d")));
}

bool LooksLikePhoneNumber(const QString &text)
{
    // "+" and the digits of a number with its country code, in groups
    static const QRegularExpression phone(QStringLiteral("^\\s*\\+\\d[\\d ()-]*\\d\\s*$"));
    return phone.match(text).hasMatch();
}

bool ReadAsOtherThanText(const QString &text)
{
    return LooksLikeFormula(text) || LooksLikeNumber(text) || LooksLikeDate(text);
}

QString WriteDelimitedText(const ExportSource &source, const QString &path, const ExportProgress &progress)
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
    ExportProgressTicker ticker(progress, source.rowCount());
    for (int r = 0; r < source.rowCount(); ++r) {
        if (!ticker.atRow(r))
            return f.stop();
        line.clear();
        const int n = source.rowKind(r) == ExportRowKind::Group ? 1 : cols;
        for (int c = 0; c < n; ++c) {
            if (c)
                line += QLatin1Char(',');
            const QString text = source.displayText(r, c);
            const QVariant value = source.value(r, c);
            line += IsExportNumber(value) ? csvNumberField(value, text)
                    : IsExportDate(value) ? csvField(text)
                                          : csvTextField(text);
        }
        f.write(line + QLatin1String("\r\n"));
    }
    if (!ticker.atEnd())
        return f.stop();
    return f.finish();
}

QString WriteHtmlTable(const ExportSource &source, const QString &path, const ExportProgress &progress)
{
    TextFile f(path);
    const int cols = source.columnCount();
    const QString title = xmlEscape(source.title());
    f.write(QStringLiteral("<!DOCTYPE html>\r\n<html xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>") % title %
            QStringLiteral("</title>\r\n<style>\r\n"
                           "table{border-collapse:collapse;font-family:\"Microsoft YaHei\",SimSun,sans-serif;"
                           "font-size:13px}\r\n"
                           "th,td{border:1px solid #a0a0a0;padding:2px 6px;white-space:nowrap}\r\n"
                           "th{background:#e8e8e8}\r\n"
                           "td.n{text-align:right}\r\n"
                           "td.t{mso-number-format:\"\\@\"}\r\n"
                           "td.d{mso-number-format:\"yyyy\\-mm\\-dd\"}\r\n"
                           "td.dt{mso-number-format:\"yyyy\\-mm\\-dd\\ hh\\:mm\\:ss\"}\r\n"
                           "tr.g td{color:#0000ff;font-weight:bold}\r\n"
                           "tr.gf td{color:#ff00ff;font-weight:bold;background:#ffff80}\r\n"
                           "tr.f td{color:#ff0000;font-weight:bold}\r\n"
                           "</style>\r\n</head>\r\n<body>\r\n<table>\r\n<thead>\r\n<tr>"));
    QString line;
    QStringList formats;
    for (int c = 0; c < cols; ++c) {
        line += QLatin1String("<th>") % htmlEscape(source.column(c).caption) % QLatin1String("</th>");
        formats.append(source.column(c).numberFormat);
    }
    f.write(line + QLatin1String("</tr>\r\n</thead>\r\n<tbody>\r\n"));
    ExportProgressTicker ticker(progress, source.rowCount());
    for (int r = 0; r < source.rowCount(); ++r) {
        if (!ticker.atRow(r))
            return f.stop();
        const ExportRowKind kind = source.rowKind(r);
        switch (kind) {
        case ExportRowKind::Data: line = QStringLiteral("<tr>"); break;
        case ExportRowKind::Group: line = QStringLiteral("<tr class=\"g\">"); break;
        case ExportRowKind::GroupFooter: line = QStringLiteral("<tr class=\"gf\">"); break;
        case ExportRowKind::Footer: line = QStringLiteral("<tr class=\"f\">"); break;
        }
        if (kind == ExportRowKind::Group) {
            line += htmlCell(source.displayText(r, 0), QVariant(), QStringLiteral(" colspan=\"%1\"").arg(cols));
        } else {
            for (int c = 0; c < cols; ++c)
                line += htmlCell(source.displayText(r, c), source.value(r, c), {}, formats.at(c));
        }
        f.write(line + QLatin1String("</tr>\r\n"));
    }
    if (!ticker.atEnd())
        return f.stop();
    f.write(QStringLiteral("</tbody>\r\n</table>\r\n</body>\r\n</html>\r\n"));
    return f.finish();
}

QString WriteSpreadsheetMl(const ExportSource &source, const QString &path, const ExportProgress &progress)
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
        "<Font ss:FontName=\"宋体\" x:CharSet=\"134\" ss:Size=\"11\"/></Style>\r\n"));
    // Every style states its number format (General where it has none): a
    // reader may otherwise carry the format of the style before it over. For
    // the same reason the styles without a fill come before those with one:
    // LibreOffice carries a fill over into the next style that names none,
    // and a white fill of their own would hide Excel's grid lines.
    const QString general = QStringLiteral("<NumberFormat ss:Format=\"General\"/>");
    QStringList formats;
    for (int c = 0; c < cols; ++c) {
        const QString fmt = xmlEscape(ExcelNumberFormat(source.column(c).numberFormat));
        formats.append(fmt.isEmpty() ? general : QStringLiteral("<NumberFormat ss:Format=\"%1\"/>").arg(fmt));
    }
    // Date cells take the date or the date-time format, in each kind of row:
    // the styles "nd", "ndt", "fd", "fdt", "gfd" and "gfdt".
    const QString dateFormats[2] = {
        QStringLiteral("<NumberFormat ss:Format=\"%1\"/>").arg(SpreadsheetDateFormat(QDate(2000, 1, 1))),
        QStringLiteral("<NumberFormat ss:Format=\"%1\"/>").arg(SpreadsheetDateFormat(QDateTime(QDate(2000, 1, 1), QTime(0, 0))))};
    auto dateStyles = [&](const QString &prefix, const QString &look) {
        return QStringLiteral("<Style ss:ID=\"%1d\">").arg(prefix) + look + dateFormats[0] + QStringLiteral("</Style>\r\n")
               + QStringLiteral("<Style ss:ID=\"%1dt\">").arg(prefix) + look + dateFormats[1]
               + QStringLiteral("</Style>\r\n");
    };
    const QString font = QStringLiteral("<Font ss:FontName=\"宋体\" x:CharSet=\"134\" ss:Size=\"11\" ss:Color=\"%1\" ss:Bold=\"1\"/>");
    QString styles = QStringLiteral("<Style ss:ID=\"g\">") + font.arg(QLatin1String("#0000FF")) + general
                     + QStringLiteral("</Style>\r\n");
    for (int c = 0; c < cols; ++c)
        styles += QStringLiteral("<Style ss:ID=\"n%1\">%2</Style>\r\n").arg(c).arg(formats[c]);
    styles += dateStyles(QStringLiteral("n"), {});
    for (int c = 0; c < cols; ++c)
        styles += QStringLiteral("<Style ss:ID=\"f%1\">").arg(c) + font.arg(QLatin1String("#FF0000")) + formats[c]
                  + QStringLiteral("</Style>\r\n");
    styles += dateStyles(QStringLiteral("f"), font.arg(QLatin1String("#FF0000")));
    styles += QStringLiteral("<Style ss:ID=\"h\"><Alignment ss:Horizontal=\"Center\" ss:Vertical=\"Center\"/>"
                             "<Font ss:FontName=\"宋体\" x:CharSet=\"134\" ss:Size=\"11\" ss:Bold=\"1\"/>"
                             "<Interior ss:Color=\"#E8E8E8\" ss:Pattern=\"Solid\"/>")
              + general + QStringLiteral("</Style>\r\n");
    const QString groupFooterLook = font.arg(QLatin1String("#FF00FF"))
                                    + QStringLiteral("<Interior ss:Color=\"#FFFF80\" ss:Pattern=\"Solid\"/>");
    for (int c = 0; c < cols; ++c)
        styles += QStringLiteral("<Style ss:ID=\"gf%1\">").arg(c) + groupFooterLook + formats[c]
                  + QStringLiteral("</Style>\r\n");
    styles += dateStyles(QStringLiteral("gf"), groupFooterLook);
    f.write(styles);
    const QString sheetName = xmlEscape(ExportSheetName(source));
    f.write(QStringLiteral("</Styles>\r\n<Worksheet ss:Name=\"%1\">\r\n<Table>\r\n").arg(sheetName));
    QString line;
    for (int c = 0; c < cols; ++c)
        line += QStringLiteral("<Column ss:Width=\"%1\"/>").arg(qMax(20, source.column(c).widthPx * 3 / 4));
    line += QLatin1String("\r\n<Row>");
    for (int c = 0; c < cols; ++c)
        line += QLatin1String("<Cell ss:StyleID=\"h\"><Data ss:Type=\"String\">") %
                xmlEscape(source.column(c).caption) % QLatin1String("</Data></Cell>");
    f.write(line + QLatin1String("</Row>\r\n"));
    ExportProgressTicker ticker(progress, source.rowCount());
    for (int r = 0; r < source.rowCount(); ++r) {
        if (!ticker.atRow(r))
            return f.stop();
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
                } else if (IsExportDate(v)) {
                    const QString dateStyle = prefix + (v.typeId() == QMetaType::QDate ? QStringLiteral("d") : QStringLiteral("dt"));
                    line += QStringLiteral("<Cell ss:StyleID=\"%1\"><Data ss:Type=\"DateTime\">%2</Data></Cell>")
                                .arg(dateStyle, spreadsheetMlDate(v));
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
    if (!ticker.atEnd())
        return f.stop();
    f.write(QStringLiteral("</Table>\r\n</Worksheet>\r\n</Workbook>\r\n"));
    return f.finish();
}
