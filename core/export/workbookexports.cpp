// The two workbook formats of the grid export: XLSX through libxlsxwriter and
// Excel 97-2003 through our BIFF8 writer.
#include "core/export/biff8writer.h"
#include "core/export/exportwriters.h"
#include "core/export/sheetlayout.h"
#include "core/libs/libxlsxwriter.h"
#include "core/util/fileutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

const LibXlsxWriterApi &Xlsx() { return LibXlsxWriter().api(); }

// ---------------------------------------------------------------- XLSX

class XlsxSink : public SheetSink {
public:
    XlsxSink(lxw_workbook *book, lxw_worksheet *sheet) : book_(book), sheet_(sheet) {}

    void setColumnWidth(int col, double characters) override
    {
        Xlsx().worksheet_set_column(sheet_, lxw_col_t(col), lxw_col_t(col), characters, nullptr);
    }
    void writeText(int row, int col, const QString &text, const SheetCellStyle &style) override
    {
        // Excel holds at most 32767 characters in a cell.
        Xlsx().worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(col), text.left(32767).toUtf8().constData(),
                               format(style));
    }
    void writeNumber(int row, int col, double value, const SheetCellStyle &style) override
    {
        Xlsx().worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(col), value, format(style));
    }
    void writeBlank(int row, int col, const SheetCellStyle &style) override
    {
        Xlsx().worksheet_write_blank(sheet_, lxw_row_t(row), lxw_col_t(col), format(style));
    }
    void mergeAcross(int row, int firstCol, int lastCol, const QString &text, const SheetCellStyle &style) override
    {
        if (lastCol > firstCol)
            Xlsx().worksheet_merge_range(sheet_, lxw_row_t(row), lxw_col_t(firstCol), lxw_row_t(row), lxw_col_t(lastCol),
                                  text.left(32767).toUtf8().constData(), format(style));
        else
            writeText(row, firstCol, text, style);
    }

private:
    lxw_format *format(const SheetCellStyle &style)
    {
        for (const auto &[key, f] : formats_)
            if (key == style)
                return f;
        lxw_format *f = Xlsx().workbook_add_format(book_);
        const SheetLook look = LookOf(style.role);
        Xlsx().format_set_font_name(f, "宋体");
        Xlsx().format_set_font_size(f, 11);
        Xlsx().format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        if (look.bold)
            Xlsx().format_set_bold(f);
        if (look.textColor >= 0)
            Xlsx().format_set_font_color(f, lxw_color_t(look.textColor));
        if (look.fillColor >= 0) {
            Xlsx().format_set_pattern(f, LXW_PATTERN_SOLID);
            Xlsx().format_set_bg_color(f, lxw_color_t(look.fillColor));
        }
        if (look.centered || style.align == ExportAlign::Center)
            Xlsx().format_set_align(f, LXW_ALIGN_CENTER);
        else if (style.align == ExportAlign::Right)
            Xlsx().format_set_align(f, LXW_ALIGN_RIGHT);
        if (!style.numberFormat.isEmpty())
            Xlsx().format_set_num_format(f, style.numberFormat.toUtf8().constData());
        Xlsx().format_set_border(f, LXW_BORDER_THIN);
        Xlsx().format_set_border_color(f, 0xA0A0A0);
        formats_.push_back({style, f});
        return f;
    }

    lxw_workbook *book_;
    lxw_worksheet *sheet_;
    std::vector<std::pair<SheetCellStyle, lxw_format *>> formats_;
};

// ---------------------------------------------------------------- XLS

class XlsSink : public SheetSink {
public:
    XlsSink(xls::Workbook &book, xls::Sheet &sheet) : book_(book), sheet_(sheet) {}

    void setColumnWidth(int col, double characters) override
    {
        sheet_.setColumnWidth(col, int(characters * 256));
    }
    void writeText(int row, int col, const QString &text, const SheetCellStyle &style) override
    {
        sheet_.setText(row, col, text, xf(style));
    }
    void writeNumber(int row, int col, double value, const SheetCellStyle &style) override
    {
        sheet_.setNumber(row, col, value, xf(style));
    }
    void writeBlank(int row, int col, const SheetCellStyle &style) override
    {
        sheet_.setBlank(row, col, xf(style));
    }
    void mergeAcross(int row, int firstCol, int lastCol, const QString &text, const SheetCellStyle &style) override
    {
        const int f = xf(style);
        sheet_.setText(row, firstCol, text, f);
        for (int c = firstCol + 1; c <= lastCol; ++c)
            sheet_.setBlank(row, c, f);
        if (lastCol > firstCol)
            sheet_.mergeCells(row, firstCol, row, lastCol);
    }

private:
    int xf(const SheetCellStyle &style)
    {
        for (const auto &[key, index] : formats_)
            if (key == style)
                return index;
        const SheetLook look = LookOf(style.role);
        xls::CellFormat f;
        f.font.bold = look.bold;
        f.font.color = look.textColor;
        f.fillColor = look.fillColor;
        f.numberFormat = style.numberFormat;
        f.hAlign = (look.centered || style.align == ExportAlign::Center) ? xls::HAlign::Center
                   : style.align == ExportAlign::Right                   ? xls::HAlign::Right
                                                                         : xls::HAlign::General;
        f.left = f.right = f.top = f.bottom = xls::Border::Thin;
        f.borderColor = 0xA0A0A0;
        const int index = book_.addFormat(f);
        formats_.push_back({style, index});
        return index;
    }

    xls::Workbook &book_;
    xls::Sheet &sheet_;
    std::vector<std::pair<SheetCellStyle, int>> formats_;
};

} // namespace

QString ExportSheetName(const ExportSource &source)
{
    return xls::CleanSheetName(source.title(), 1);
}

QString WriteXlsx(const ExportSource &source, const QString &path)
{
    if (source.rowCount() + 1 > 1048576)
        return QStringLiteral("Excel2007 文件最多只能保存 1048576 行");
    if (!LibXlsxWriter().loaded())
        return LibXlsxWriter().error();
    // Written beside the target, so that the finished file replaces an
    // existing one in one rename and a failed export leaves it alone.
    FileBesideTarget out(path);
    if (!out.isReady())
        return out.error();
    lxw_workbook *book = Xlsx().workbook_new(QFile::encodeName(out.tempPath()).constData());
    if (!book)
        return QStringLiteral("无法创建文件");
    const QString name = ExportSheetName(source);
    lxw_worksheet *sheet = Xlsx().workbook_add_worksheet(book, name.toUtf8().constData());
    if (!sheet)
        sheet = Xlsx().workbook_add_worksheet(book, nullptr);
    Xlsx().worksheet_freeze_panes(sheet, 1, 0);
    {
        XlsxSink sink(book, sheet);
        LayOutSheet(source, sink);
    }
    const lxw_error err = Xlsx().workbook_close(book);
    if (err != LXW_NO_ERROR)
        return QString::fromUtf8(Xlsx().lxw_strerror(err));
    if (!out.commit())
        return QStringLiteral("无法写入文件：") + out.error();
    return QString();
}

QString WriteXls(const ExportSource &source, const QString &path)
{
    if (source.rowCount() + 1 > xls::kMaxRows)
        return QStringLiteral("Excel2003 文件最多只能保存 %1 行，请导出为 Excel2007 文件").arg(xls::kMaxRows);
    if (source.columnCount() > xls::kMaxColumns)
        return QStringLiteral("Excel2003 文件最多只能保存 %1 列").arg(xls::kMaxColumns);
    xls::Workbook book;
    xls::Sheet &sheet = book.addSheet(ExportSheetName(source));
    {
        XlsSink sink(book, sheet);
        LayOutSheet(source, sink);
    }
    QString error;
    return book.save(path, &error) ? QString() : error;
}
