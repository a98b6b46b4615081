/*
 * Writes a prepared report as one spreadsheet sheet, in XLS through the BIFF8 writer or in XLSX
 * through libxlsxwriter. Both exports first flatten the pages into a SheetGrid of row heights,
 * column widths, cells, page starts and pictures, refuse an empty or oversized grid, and make sure
 * the target's folder exists. Each cell's style is described once as an xls::CellFormat, and the
 * XLSX side turns that same description into cached libxlsxwriter formats. Numeric cells are
 * written as numbers, so the sheet keeps the values that the report printed through a number
 * format.
 */
#include "receipts/report/export.h"

#include "core/export/biff8writer.h"
#include "core/libs/libxlsxwriter.h"
#include "core/util/durablewriter.h"
#include "receipts/report/fonts.h"
#include "receipts/report/sheetgrid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cmath>

namespace report {

namespace {

const LibXlsxWriterApi &Xlsx() { return LibXlsxWriter().api(); }

// Packs a colour as 0xRRGGBB; a colour that does not convert to a valid QColor gives 0, black.
int rgbOf(qint64 tcolor)
{
    const QColor c = tcolorToQColor(tcolor);
    return c.isValid() ? int((c.red() << 16) | (c.green() << 8) | c.blue()) : 0;
}

// Font heights are px at 96 dpi with the sign ignored; 16 or -16 px gives 12 pt, and the result
// never drops below 1 pt.
double pointSize(const FontSpec &f)
{
    const int px = f.height < 0 ? -f.height : f.height;
    return std::max(1.0, px * 72.0 / 96.0);
}

// Fails, filling `error`, when the grid has no rows or columns, or more than the format's limits
// allow.
bool checkGrid(const SheetGrid &g, int maxRows, int maxCols, QString *error)
{
    if (g.rowHeights.isEmpty() || g.columnWidths.isEmpty()) {
        *error = QStringLiteral("没有可导出的页面");
        return false;
    }
    if (g.rowHeights.size() > maxRows || g.columnWidths.size() > maxCols) {
        *error = QStringLiteral("页面太多，超出了表格的行数或列数上限");
        return false;
    }
    return true;
}

// Creates the target's folder when it is missing; the file may then be written only when
// NonRegularTargetRefusal returns empty text.
bool prepareTarget(const QString &file, QString *error)
{
    const QDir dir = QFileInfo(file).absoluteDir();
    if (!dir.exists() && !QDir().mkpath(dir.absolutePath())) {
        *error = QStringLiteral("无法创建文件夹：") + dir.absolutePath();
        return false;
    }
    *error = NonRegularTargetRefusal(file);
    return error->isEmpty();
}

// ---- XLS through the BIFF8 writer -------------------------------------

xls::Border xlsBorder(const SheetBorders &b, bool on, FrameStyle style)
{
    if (!on)
        return xls::Border::None;
    if (style == FrameStyle::Dash || style == FrameStyle::DashDot)
        return xls::Border::Dashed;
    if (style == FrameStyle::Dot)
        return xls::Border::Dotted;
    // Dashed and dotted frames keep their pattern whatever their width; solid ones grade by width
    // with a little tolerance: 1 gives thin, 1.5 or 2 gives medium, 3 gives thick.
    return b.width <= 1.01 ? xls::Border::Thin : b.width <= 2.01 ? xls::Border::Medium : xls::Border::Thick;
}

xls::CellFormat xlsFormat(const SheetCell &c)
{
    xls::CellFormat f;
    f.font.name = c.font.name;
    f.font.heightTwips = int(std::lround(pointSize(c.font) * 20));
    f.font.bold = c.font.style & FontBold;
    f.font.italic = c.font.style & FontItalic;
    f.font.underline = c.font.style & FontUnderline;
    f.font.strikeout = c.font.style & FontStrikeOut;
    // Black font is stored as the automatic colour.
    f.font.color = c.font.color == kColorBlack ? xls::kAutomaticColor : rgbOf(c.font.color);
    f.numberFormat = c.numberFormat;
    // Cells without a template object take no alignment, wrap or fill from one, and their borders
    // count as solid.
    const FrameStyle style = c.object ? c.object->frame.style : FrameStyle::Solid;
    if (c.object) {
        const ReportObject &o = *c.object;
        f.hAlign = o.hAlign == HAlign::Right ? xls::HAlign::Right : o.hAlign == HAlign::Center ? xls::HAlign::Center
                 : o.hAlign == HAlign::Block ? xls::HAlign::Justify : xls::HAlign::Left;
        f.vAlign = o.vAlign == VAlign::Top ? xls::VAlign::Top : o.vAlign == VAlign::Bottom ? xls::VAlign::Bottom : xls::VAlign::Center;
        f.wrap = o.wordWrap;
        // An unset fill converts to an invalid colour and leaves fillColor at the CellFormat
        // default.
        const QColor fill = tcolorToQColor(o.fill, QColor());
        if (fill.isValid())
            f.fillColor = rgbOf(o.fill);
    }
    f.left = xlsBorder(c.borders, c.borders.left, style);
    f.right = xlsBorder(c.borders, c.borders.right, style);
    f.top = xlsBorder(c.borders, c.borders.top, style);
    f.bottom = xlsBorder(c.borders, c.borders.bottom, style);
    f.borderColor = rgbOf(c.borders.color);
    return f;
}

// ---- XLSX through libxlsxwriter ---------------------------------------

uint8_t xlsxBorder(const SheetBorders &b, bool on, FrameStyle style)
{
    if (!on)
        return LXW_BORDER_NONE;
    if (style == FrameStyle::Dash || style == FrameStyle::DashDot)
        return LXW_BORDER_DASHED;
    if (style == FrameStyle::Dot)
        return LXW_BORDER_DOTTED;
    return b.width <= 1.01 ? LXW_BORDER_THIN : b.width <= 2.01 ? LXW_BORDER_MEDIUM : LXW_BORDER_THICK;
}

// Hands out one lxw_format per distinct cell description; workbook_add_format makes a new format
// on each call, so without the cache every cell would add its own format to the workbook.
class XlsxFormats {
public:
    explicit XlsxFormats(lxw_workbook *wb) : wb_(wb) {}

    lxw_format *get(const SheetCell &c)
    {
        const xls::CellFormat k = xlsFormat(c); // the same description keys both writers
        // The key joins every field the format below is built from, so cells that look alike share
        // one format.
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9").arg(k.font.name).arg(k.font.heightTwips)
                                .arg(c.font.style).arg(k.font.color).arg(k.numberFormat).arg(int(k.hAlign))
                                .arg(int(k.vAlign)).arg(k.wrap).arg(k.fillColor)
                          + QStringLiteral("|%1%2%3%4|%5").arg(int(k.left)).arg(int(k.right)).arg(int(k.top)).arg(int(k.bottom)).arg(k.borderColor);
        if (lxw_format *f = cache_.value(key))
            return f;
        lxw_format *f = Xlsx().workbook_add_format(wb_);
        const QByteArray name = k.font.name.toUtf8();
        Xlsx().format_set_font_name(f, name.constData());
        // Twips back to points: 240 twips is 12 pt.
        Xlsx().format_set_font_size(f, k.font.heightTwips / 20.0);
        if (k.font.bold) Xlsx().format_set_bold(f);
        if (k.font.italic) Xlsx().format_set_italic(f);
        if (k.font.underline) Xlsx().format_set_underline(f, LXW_UNDERLINE_SINGLE);
        if (k.font.strikeout) Xlsx().format_set_font_strikeout(f);
        if (k.font.color != xls::kAutomaticColor) Xlsx().format_set_font_color(f, lxw_color_t(k.font.color));
        if (!k.numberFormat.isEmpty()) {
            const QByteArray nf = k.numberFormat.toUtf8();
            Xlsx().format_set_num_format(f, nf.constData());
        }
        Xlsx().format_set_align(f, k.hAlign == xls::HAlign::Right ? LXW_ALIGN_RIGHT : k.hAlign == xls::HAlign::Center ? LXW_ALIGN_CENTER
                            : k.hAlign == xls::HAlign::Justify ? LXW_ALIGN_JUSTIFY : LXW_ALIGN_LEFT);
        Xlsx().format_set_align(f, k.vAlign == xls::VAlign::Top ? LXW_ALIGN_VERTICAL_TOP : k.vAlign == xls::VAlign::Bottom
                                ? LXW_ALIGN_VERTICAL_BOTTOM : LXW_ALIGN_VERTICAL_CENTER);
        if (k.wrap) Xlsx().format_set_text_wrap(f);
        // A fill needs the solid pattern for its background colour to show.
        if (k.fillColor != xls::kAutomaticColor) {
            Xlsx().format_set_pattern(f, LXW_PATTERN_SOLID);
            Xlsx().format_set_bg_color(f, lxw_color_t(k.fillColor));
        }
        const FrameStyle style = c.object ? c.object->frame.style : FrameStyle::Solid;
        Xlsx().format_set_left(f, xlsxBorder(c.borders, c.borders.left, style));
        Xlsx().format_set_right(f, xlsxBorder(c.borders, c.borders.right, style));
        Xlsx().format_set_top(f, xlsxBorder(c.borders, c.borders.top, style));
        Xlsx().format_set_bottom(f, xlsxBorder(c.borders, c.borders.bottom, style));
        const auto bc = lxw_color_t(k.borderColor);
        Xlsx().format_set_left_color(f, bc);
        Xlsx().format_set_right_color(f, bc);
        Xlsx().format_set_top_color(f, bc);
        Xlsx().format_set_bottom_color(f, bc);
        cache_.insert(key, f);
        return f;
    }

private:
    // Not owned; the formats handed out belong to this workbook.
    lxw_workbook *wb_;
    QHash<QString, lxw_format *> cache_;
};

} // namespace

ExportResult exportXls(const PreparedReport &report, const QString &file)
{
    ExportResult res;
    const SheetGrid g = buildSheetGrid(report);
    if (!checkGrid(g, xls::kMaxRows, xls::kMaxColumns, &res.error) || !prepareTarget(file, &res.error))
        return res;
    xls::Workbook book;
    xls::Sheet &sheet = book.addSheet(QStringLiteral("Sheet1"));
    for (int c = 0; c < g.columnWidths.size(); ++c)
        sheet.setColumnWidth(c, int(std::lround(g.columnWidths[c] * 256 / 7.0)));
    for (int r = 0; r < g.rowHeights.size(); ++r)
        sheet.setRowHeight(r, std::max(1, int(std::lround(g.rowHeights[r] * 15))));
    for (const SheetCell &c : g.cells) {
        const int xf = book.addFormat(xlsFormat(c));
        // Every covered cell other than the top-left is written as a blank with the same format,
        // so each cell of the merged area carries its borders and fill.
        if (c.lastRow > c.row || c.lastCol > c.col) {
            sheet.mergeCells(c.row, c.col, c.lastRow, c.lastCol);
            for (int r = c.row; r <= c.lastRow; ++r)
                for (int col = c.col; col <= c.lastCol; ++col)
                    if (r != c.row || col != c.col)
                        sheet.setBlank(r, col, xf);
        }
        // Numbers keep their value; an empty text becomes a formatted blank rather than an empty
        // string.
        if (c.numeric)
            sheet.setNumber(c.row, c.col, c.number, xf);
        else if (c.text.isEmpty())
            sheet.setBlank(c.row, c.col, xf);
        else
            sheet.setText(c.row, c.col, c.text, xf);
    }
    if (!book.save(file, &res.error)) {
        res.error = WriteFileFailureText(file, res.error);
        return res;
    }
    res.ok = true;
    res.files.append(file);
    return res;
}

ExportResult exportXlsx(const PreparedReport &report, const QString &file)
{
    ExportResult res;
    // The library may be unavailable; its loader's error is then returned.
    if (!LibXlsxWriter().loaded()) {
        res.error = LibXlsxWriter().error();
        return res;
    }
    const SheetGrid g = buildSheetGrid(report);
    // 1048576 rows and 16384 columns are the XLSX sheet limits.
    if (!checkGrid(g, 1048576, 16384, &res.error) || !prepareTarget(file, &res.error))
        return res;
    // The workbook is written to out's temporary path and reaches `file` only through commit,
    // after the library has closed it.
    FileBesideTarget out(file);
    if (!out.isReady()) {
        res.error = WriteFileFailureText(file, out.error());
        return res;
    }
    const QByteArray tempName = QFile::encodeName(out.tempPath());
    lxw_workbook *wb = Xlsx().workbook_new(tempName.constData());
    if (!wb) {
        res.error = WriteFileFailureText(file, QStringLiteral("表格库无法创建文件"));
        return res;
    }
    lxw_worksheet *ws = Xlsx().workbook_add_worksheet(wb, "Sheet1");
    XlsxFormats formats(wb);
    for (int c = 0; c < g.columnWidths.size(); ++c)
        Xlsx().worksheet_set_column_pixels(ws, lxw_col_t(c), lxw_col_t(c), uint32_t(std::lround(g.columnWidths[c])), nullptr);
    for (int r = 0; r < g.rowHeights.size(); ++r)
        Xlsx().worksheet_set_row_pixels(ws, lxw_row_t(r), uint32_t(std::max(1L, std::lround(g.rowHeights[r]))), nullptr);
    for (const SheetCell &c : g.cells) {
        lxw_format *f = formats.get(c);
        const QByteArray text = c.text.toUtf8();
        // A merge writes the top-left text itself; a numeric merge gets an empty string here and
        // its number just after, and a merged text is not written again.
        if (c.lastRow > c.row || c.lastCol > c.col)
            Xlsx().worksheet_merge_range(ws, lxw_row_t(c.row), lxw_col_t(c.col), lxw_row_t(c.lastRow), lxw_col_t(c.lastCol),
                                  c.numeric ? "" : text.constData(), f);
        if (c.numeric)
            Xlsx().worksheet_write_number(ws, lxw_row_t(c.row), lxw_col_t(c.col), c.number, f);
        else if (c.lastRow == c.row && c.lastCol == c.col)
            Xlsx().worksheet_write_string(ws, lxw_row_t(c.row), lxw_col_t(c.col), text.constData(), f);
    }
    // worksheet_set_h_pagebreaks reads a zero-terminated array of at most 1023 breaks, so the list
    // is capped and 0 appended; a grid with no page starts sets none.
    std::vector<lxw_row_t> breaks;
    for (int r : g.pageStartRows)
        if (breaks.size() < 1023)
            breaks.push_back(lxw_row_t(r));
    breaks.push_back(0);
    if (breaks.size() > 1)
        Xlsx().worksheet_set_h_pagebreaks(ws, breaks.data());
    for (const SheetPicture &p : g.pictures) {
        // Offsets are rounded to whole px from the picture's anchor cell; the scales pass through
        // unchanged.
        lxw_image_options opt{};
        opt.x_offset = int32_t(std::lround(p.xOffset));
        opt.y_offset = int32_t(std::lround(p.yOffset));
        opt.x_scale = p.xScale;
        opt.y_scale = p.yScale;
        Xlsx().worksheet_insert_image_buffer_opt(ws, lxw_row_t(p.row), lxw_col_t(p.col),
                                          reinterpret_cast<const unsigned char *>(p.data.constData()),
                                          size_t(p.data.size()), &opt);
    }
    // CloseWorkbook returns empty text on success; the file is only complete after this close.
    if (const QString closed = CloseWorkbook(wb); !closed.isEmpty()) {
        res.error = WriteFileFailureText(file, closed);
        return res;
    }
    // Only after commit succeeds is the export reported done and `file` listed.
    if (!out.commit()) {
        res.error = WriteFileFailureText(file, out.error());
        return res;
    }
    res.ok = true;
    res.files.append(file);
    return res;
}

} // namespace report
