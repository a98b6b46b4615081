// The two workbook formats of the grid export: XLSX through libxlsxwriter and
// Excel 97-2003 through our BIFF8 writer.
#include "core/export/biff8writer.h"
#include "core/export/exportwriters.h"
#include "core/export/sheetlayout.h"
#include "core/libs/libxlsxwriter.h"
#include "core/util/durablewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

// The loaded library's function table. Every pointer in it is null unless LibXlsxWriter().loaded()
// is true, which WriteXlsx checks before using it.
const LibXlsxWriterApi &Xlsx() { return LibXlsxWriter().api(); }

// ---------------------------------------------------------------- XLSX

class XlsxSink : public SheetSink {
public:
    // Sink that puts LayOutSheet's cells into one libxlsxwriter worksheet. Each style number it
    // returns indexes formats_. Book, sheet and formats belong to the library, so the sink must
    // not outlive CloseWorkbook.
    XlsxSink(lxw_workbook *book, lxw_worksheet *sheet) : api_(Xlsx()), book_(book), sheet_(sheet) {}

    // Looks the style up in styles_ and returns the existing index. Otherwise it builds a new
    // format and returns the next index: a first style gets 0, a second distinct one 1, and a
    // repeat of the first 0 again.
    int addStyle(const SheetCellStyle &style) override
    {
        // One format per look: the library hashes a format that looks like
        // an earlier one again at every cell that uses it.
        for (size_t i = 0; i < styles_.size(); ++i)
            if (styles_[i] == style)
                return int(i);
        lxw_format *f = api_.workbook_add_format(book_);
        const SheetLook look = LookOf(style.role);
        api_.format_set_font_name(f, "宋体");
        api_.format_set_font_size(f, 11);
        api_.format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        if (look.bold)
            api_.format_set_bold(f);
        // A negative colour means none, so the library's default font colour stays.
        if (look.textColor >= 0)
            api_.format_set_font_color(f, lxw_color_t(look.textColor));
        if (look.fillColor >= 0) {
            // The background colour only fills the cell under a solid pattern.
            api_.format_set_pattern(f, LXW_PATTERN_SOLID);
            api_.format_set_bg_color(f, lxw_color_t(look.fillColor));
        }
        // This second format_set_align sets the horizontal alignment and leaves the vertical
        // centring set above in place. A centred look wins over the column's Right alignment;
        // otherwise the horizontal alignment stays General.
        if (look.centered || style.align == ExportAlign::Center)
            api_.format_set_align(f, LXW_ALIGN_CENTER);
        else if (style.align == ExportAlign::Right)
            api_.format_set_align(f, LXW_ALIGN_RIGHT);
        // An empty number format leaves the cell in General format.
        if (!style.numberFormat.isEmpty())
            api_.format_set_num_format(f, style.numberFormat.toUtf8().constData());
        api_.format_set_border(f, LXW_BORDER_THIN);
        api_.format_set_border_color(f, 0xA0A0A0);
        // formats_ and styles_ grow together, so index i names the same style in both.
        formats_.push_back(f);
        styles_.push_back(style);
        return int(formats_.size()) - 1;
    }
    void setColumnWidth(int col, double characters) override
    {
        // The nullptr format leaves the column without a format of its own; only its width
        // changes.
        api_.worksheet_set_column(sheet_, lxw_col_t(col), lxw_col_t(col), characters, nullptr);
    }
    void writeText(int row, int col, const QString &text, int style) override
    {
        // Excel holds at most 32767 characters in a cell.
        api_.worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(col), text.left(32767).toUtf8().constData(),
                                    formats_[size_t(style)]);
    }
    // A view over 32767 bytes may still fit in a cell (40000 bytes of 3-byte characters is about
    // 13333 characters), so it goes through writeText, which cuts only what exceeds the limit.
    // Shorter views are copied into text_ because a QByteArrayView need not end in a zero.
    void writeUtf8(int row, int col, QByteArrayView utf8, int style) override
    {
        if (utf8.size() > 32767) { // may hold more characters than a cell
            writeText(row, col, QString::fromUtf8(utf8), style);
            return;
        }
        text_.assign(utf8.data(), size_t(utf8.size()));
        api_.worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(col), text_.c_str(), formats_[size_t(style)]);
    }
    void writeNumber(int row, int col, double value, int style) override
    {
        api_.worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(col), value, formats_[size_t(style)]);
    }
    void writeBlank(int row, int col, int style) override
    {
        api_.worksheet_write_blank(sheet_, lxw_row_t(row), lxw_col_t(col), formats_[size_t(style)]);
    }
    void mergeAcross(int row, int firstCol, int lastCol, const QString &text, int style) override
    {
        // Only a span of two or more columns is merged; the library writes the text into the first
        // cell and formats the whole range. A single column becomes a plain text cell.
        if (lastCol > firstCol)
            api_.worksheet_merge_range(sheet_, lxw_row_t(row), lxw_col_t(firstCol), lxw_row_t(row), lxw_col_t(lastCol),
                                       text.left(32767).toUtf8().constData(), formats_[size_t(style)]);
        else
            writeText(row, firstCol, text, style);
    }

private:
    // Refers to the static table of LibXlsxWriter(), which lives for the process.
    const LibXlsxWriterApi &api_;
    lxw_workbook *book_;
    lxw_worksheet *sheet_;
    std::vector<lxw_format *> formats_;
    std::vector<SheetCellStyle> styles_; // of formats_
    std::string text_; // a UTF-8 text with its terminating zero
};

// ---------------------------------------------------------------- XLS

class XlsSink : public SheetSink {
public:
    // Same SheetSink calls onto the BIFF8 writer. The style numbers it returns are the indices
    // book_.addFormat gave, not positions in formats_.
    XlsSink(xls::Workbook &book, xls::Sheet &sheet) : book_(book), sheet_(sheet) {}

    int addStyle(const SheetCellStyle &style) override { return xf(style); }
    void setColumnWidth(int col, double characters) override
    {
        // BIFF widths are in 1/256 of a character: 12.5 characters become 3200.
        sheet_.setColumnWidth(col, int(characters * 256));
    }
    void writeText(int row, int col, const QString &text, int style) override
    {
        sheet_.setText(row, col, text, style);
    }
    void writeNumber(int row, int col, double value, int style) override
    {
        sheet_.setNumber(row, col, value, style);
    }
    void writeBlank(int row, int col, int style) override
    {
        sheet_.setBlank(row, col, style);
    }
    void mergeAcross(int row, int firstCol, int lastCol, const QString &text, int style) override
    {
        const int f = style;
        // The covered cells get blanks in the same format, so borders and fill span the range
        // before the merge is recorded.
        sheet_.setText(row, firstCol, text, f);
        for (int c = firstCol + 1; c <= lastCol; ++c)
            sheet_.setBlank(row, c, f);
        if (lastCol > firstCol)
            sheet_.mergeCells(row, firstCol, row, lastCol);
    }

private:
    // Linear lookup of the style among the formats made so far. A new CellFormat follows the same
    // rules as XlsxSink: a centred look wins over the alignment, and all four borders are thin in
    // 0xA0A0A0.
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
        // The index is stored with its style, so a repeated style returns it without adding a
        // format.
        const int index = book_.addFormat(f);
        formats_.push_back({style, index});
        return index;
    }

    xls::Workbook &book_;
    xls::Sheet &sheet_;
    std::vector<std::pair<SheetCellStyle, int>> formats_;
};

} // namespace

// Both workbook formats name their single sheet with this.
QString ExportSheetName(const ExportSource &source)
{
    return xls::CleanSheetName(source.title(), 1);
}

// Returns an empty string when the file is written; otherwise the operator's message. The row
// check counts one row more than the data rows, so 1048575 data rows fit and 1048576 do not.
QString WriteXlsx(const ExportSource &source, const QString &path, const ExportProgress &progress)
{
    if (source.rowCount() + 1 > 1048576)
        return QStringLiteral("Excel2007 文件最多只能保存 1048576 行");
    // Checked before any file is made, so a missing library leaves the target untouched.
    if (!LibXlsxWriter().loaded())
        return LibXlsxWriter().error();
    // Written beside the target, so that the finished file replaces an
    // existing one in one rename and a failed or stopped export leaves it
    // alone.
    FileBesideTarget out(path);
    if (!out.isReady())
        return out.error();
    // Row by row: each row goes to the library's temporary file once the
    // next one begins, so the memory stays that of one row however many
    // there are (texts are then stored in their cells).
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = Xlsx().workbook_new_opt(QFile::encodeName(out.tempPath()).constData(), &options);
    if (!book)
        return QStringLiteral("无法创建文件");
    const QString name = ExportSheetName(source);
    lxw_worksheet *sheet = Xlsx().workbook_add_worksheet(book, name.toUtf8().constData());
    if (!sheet)
        sheet = Xlsx().workbook_add_worksheet(book, nullptr);
    // Keeps the first row in view while scrolling.
    Xlsx().worksheet_freeze_panes(sheet, 1, 0);
    bool complete = false;
    {
        // Scoped so that the sink, which points at the library's formats, is gone before
        // CloseWorkbook frees them.
        XlsxSink sink(book, sheet);
        complete = LayOutSheet(source, sink, progress);
    }
    // closed in every case: that frees the library's memory and its
    // temporary file
    const QString closed = CloseWorkbook(book);
    // A stopped export discards the temporary file and reports the stop, whatever the close
    // returned.
    if (!complete) {
        out.discard();
        return kExportStoppedText;
    }
    if (!closed.isEmpty())
        return closed; // `out` removes what the library wrote
    // the library's file synced (and checked) before it replaces the target
    return out.commit() ? QString() : out.error();
}

// Builds the whole workbook in memory and saves it straight to `path`. Both limits are checked
// before any work, and a stop returns before anything is saved.
QString WriteXls(const ExportSource &source, const QString &path, const ExportProgress &progress)
{
    if (source.rowCount() + 1 > xls::kMaxRows)
        return QStringLiteral("Excel2003 文件最多只能保存 %1 行，请导出为 Excel2007 文件").arg(xls::kMaxRows);
    if (source.columnCount() > xls::kMaxColumns)
        return QStringLiteral("Excel2003 文件最多只能保存 %1 列").arg(xls::kMaxColumns);
    xls::Workbook book;
    xls::Sheet &sheet = book.addSheet(ExportSheetName(source));
    {
        XlsSink sink(book, sheet);
        if (!LayOutSheet(source, sink, progress))
            return kExportStoppedText;
    }
    QString error;
    return book.save(path, &error) ? QString() : error;
}
