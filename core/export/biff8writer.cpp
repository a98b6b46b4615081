/*
 * Builds a BIFF8 spreadsheet file in memory. Workbook deduplicates fonts, number formats, palette
 * colours and cell formats, and keeps one shared string table. Each Sheet keeps its cells row by
 * row, sorted by column, and asks the workbook for string indexes. workbookStream writes the
 * global records, then appends every sheet's stream and patches each BOUNDSHEET with that sheet's
 * offset. Formats must be added through addFormat before streaming, because font, format and
 * colour indexes are looked up at write time; fileBytes wraps the stream in a compound file, and
 * save writes it.
 */
#include "core/export/biff8writer.h"

#include "core/export/compoundfile.h"
#include "core/util/durablewriter.h"

#include <QtEndian>
#include <algorithm>

namespace xls {

namespace {

// The largest record body this writer produces; buildSst starts a CONTINUE record rather than
// exceed it.
constexpr int kMaxRecordBody = 8224;
constexpr int kMaxTextLength = 32767;
constexpr int kFirstCustomFormat = 164;
// The first 15 XF records are style XFs, all built from format 0, so the cell format at
// formats_[i] is XF 15 + i.
constexpr int kStyleXfCount = 15;

enum : quint16 {
    kBof = 0x0809, kEof = 0x000A, kCodepage = 0x0042, kWindow1 = 0x003D, kDateMode = 0x0022,
    kPrecision = 0x000E, kFont = 0x0031, kFormat = 0x041E, kXf = 0x00E0, kStyle = 0x0293,
    kPalette = 0x0092, kBoundSheet = 0x0085, kSst = 0x00FC, kContinue = 0x003C, kExtSst = 0x00FF,
    kDimensions = 0x0200, kColInfo = 0x007D, kRow = 0x0208, kNumber = 0x0203, kLabelSst = 0x00FD,
    kBlank = 0x0201, kWindow2 = 0x023E, kMergeCells = 0x00E5, kDefColWidth = 0x0055
};

// Palette slot k is colour index 8 + k (see colorIndex); registerColor tests a slot for its entry
// here to know it is still free.
const int kDefaultPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Little-endian byte builder.
class Bytes {
public:
    QByteArray data;
    // Each writer keeps only the low bytes of its value, so a caller must stay within the field's
    // width.
    void u8(int v) { data.append(char(v & 0xFF)); }
    void u16(int v)
    {
        char b[2];
        qToLittleEndian(quint16(v), b);
        data.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        data.append(b, 4);
    }
    void f64(double v)
    {
        char b[8];
        qToLittleEndian(v, b);
        data.append(b, 8);
    }
    int size() const { return int(data.size()); }
};

bool fitsLatin1(const QString &s)
{
    // Texts that pass are written one byte per character (flag 0), others as UTF-16 (flag 1).
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x100; });
}

void appendChars(Bytes &b, const QString &s, bool compressed)
{
    for (QChar c : s) {
        if (compressed)
            b.u8(c.unicode());
        else
            b.u16(c.unicode());
    }
}

// ShortXLUnicodeString (1-byte length) and XLUnicodeString (2-byte length).
void shortString(Bytes &b, const QString &s)
{
    // The length field is one byte, so names longer than 255 characters are cut before writing.
    const QString t = s.left(255);
    const bool compressed = fitsLatin1(t);
    b.u8(int(t.size()));
    b.u8(compressed ? 0 : 1);
    appendChars(b, t, compressed);
}

void longString(Bytes &b, const QString &s)
{
    const QString t = s.left(kMaxTextLength);
    const bool compressed = fitsLatin1(t);
    b.u16(int(t.size()));
    b.u8(compressed ? 0 : 1);
    appendChars(b, t, compressed);
}

void record(Bytes &out, quint16 type, const QByteArray &body)
{
    // Every record is its type, a 16-bit body length, then the body.
    out.u16(type);
    out.u16(int(body.size()));
    out.data.append(body);
}

QByteArray bof(int kind)
{
    Bytes b;
    b.u16(0x0600);
    b.u16(kind); // 0x0005 workbook globals, 0x0010 worksheet
    b.u16(0x0DBB);
    b.u16(0x07CC);
    b.u32(0x00000000);
    b.u32(0x00000006);
    return b.data;
}

int builtinFormat(const QString &code)
{
    // Empty or "General" is format 0; the four listed codes are 1 to 4; -1 marks a custom code
    // that gets its own FORMAT record.
    if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return 0;
    static const char *const builtins[] = {"0", "0.00", "#,##0", "#,##0.00"};
    for (int i = 0; i < 4; ++i)
        if (code == QLatin1String(builtins[i]))
            return i + 1;
    return -1;
}

// The SST record and its CONTINUE records, with the positions EXTSST needs.
struct SstBlocks {
    QVector<QByteArray> bodies;
    struct Mark { int body; int offset; };
    QVector<Mark> bucketStarts;
    int stringsPerBucket = 8;
};

SstBlocks buildSst(const QVector<QString> &strings, quint32 total)
{
    SstBlocks s;
    const int unique = int(strings.size());
    // At least 8 strings per bucket, growing with the unique count: 100 strings give 8 per bucket
    // (13 buckets), and 10000 give 10 per bucket (1000 buckets).
    s.stringsPerBucket = std::max(8, (unique + 1022) / 1023);
    Bytes cur;
    cur.u32(total);
    cur.u32(quint32(unique));
    auto flush = [&] {
        s.bodies.append(cur.data);
        cur.data.clear();
    };
    for (int i = 0; i < unique; ++i) {
        const QString t = strings.at(i).left(kMaxTextLength);
        const bool compressed = fitsLatin1(t);
        const int charSize = compressed ? 1 : 2;
        // The 3-byte string header and at least one character must fit, so a header is never split
        // across records.
        if (kMaxRecordBody - cur.size() < 3 + charSize)
            flush();
        if (i % s.stringsPerBucket == 0)
            s.bucketStarts.append({int(s.bodies.size()), cur.size()});
        cur.u16(int(t.size()));
        cur.u8(compressed ? 0 : 1);
        int pos = 0;
        while (pos < t.size()) {
            // Room is counted in characters. After a flush the new body opens with the width byte,
            // so a UTF-16 string then has (8224 - 1) / 2 = 4111 characters of room.
            int room = (kMaxRecordBody - cur.size()) / charSize;
            if (room <= 0) {
                flush();
                cur.u8(compressed ? 0 : 1); // a split string restates its width
                room = (kMaxRecordBody - 1) / charSize;
            }
            const int n = std::min<int>(room, int(t.size()) - pos);
            appendChars(cur, t.mid(pos, n), compressed);
            pos += n;
        }
    }
    // The last body is always kept, even when it holds only the two counts of an empty table.
    flush();
    return s;
}

} // namespace

QString CleanSheetName(const QString &name, int sheetNumber)
{
    QString n;
    for (QChar c : name) {
        // "'Q1/Q2'" loses its "/" and then its outer apostrophes and becomes "Q1Q2"; a name with
        // nothing left becomes "SheetN", where N is the given number.
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20)
            continue;
        n.append(c);
    }
    n = n.trimmed();
    while (n.startsWith(QLatin1Char('\'')))
        n.remove(0, 1);
    while (n.endsWith(QLatin1Char('\'')))
        n.chop(1);
    n = n.left(31);
    if (n.isEmpty())
        n = QStringLiteral("Sheet%1").arg(sheetNumber);
    return n;
}

// ---------------------------------------------------------------- Sheet

bool Sheet::place(int row, int col, const Cell &cell)
{
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns)
        return false;
    // Rows grow on demand; rows with no cells stay as empty vectors and write nothing.
    if (size_t(row) >= rows_.size())
        rows_.resize(size_t(row) + 1);
    auto &cells = rows_[size_t(row)];
    // Cells usually arrive left to right, so appending is the common path. Otherwise lower_bound
    // keeps the row sorted, and a second write to a column replaces the first.
    if (cells.empty() || cells.back().col < cell.col) {
        cells.push_back(cell);
        return true;
    }
    auto it = std::lower_bound(cells.begin(), cells.end(), cell.col,
                               [](const Cell &c, quint16 k) { return c.col < k; });
    if (it != cells.end() && it->col == cell.col)
        *it = cell;
    else
        cells.insert(it, cell);
    return true;
}

bool Sheet::setNumber(int row, int col, double value, int xf)
{
    // Type 1 is a number, 2 a shared-string text and 0 a blank; stream() picks the record by this
    // code.
    return place(row, col, Cell{quint16(col), quint16(xf), 1, value, 0});
}

bool Sheet::setText(int row, int col, const QString &text, int xf)
{
    // Bounds are checked before sstIndex, so a text outside the sheet is neither stored nor
    // counted in the string total.
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns)
        return false;
    return place(row, col, Cell{quint16(col), quint16(xf), 2, 0.0, book_->sstIndex(text)});
}

bool Sheet::setBlank(int row, int col, int xf)
{
    return place(row, col, Cell{quint16(col), quint16(xf), 0, 0.0, 0});
}

void Sheet::setColumnWidth(int col, int width256)
{
    if (col >= 0 && col < kMaxColumns)
        columnWidths_[col] = std::clamp(width256, 0, 0xFFFF);
}

void Sheet::setRowHeight(int row, int twips)
{
    if (row >= 0 && row < kMaxRows)
        rowHeights_[row] = std::clamp(twips, 2, 8192);
}

void Sheet::mergeCells(int r1, int c1, int r2, int c2)
{
    // Corners may come in any order; a range reaching outside the sheet is dropped without notice.
    if (r1 > r2)
        std::swap(r1, r2);
    if (c1 > c2)
        std::swap(c1, c2);
    if (r1 < 0 || c1 < 0 || r2 >= kMaxRows || c2 >= kMaxColumns)
        return;
    merges_.push_back(Range{quint16(r1), quint16(r2), quint16(c1), quint16(c2)});
}

QByteArray Sheet::stream() const
{
    Bytes out;
    // Records go in this order: BOF, DEFCOLWIDTH, COLINFO, DIMENSIONS, ROW, cells, WINDOW2,
    // MERGECELLS, EOF.
    record(out, kBof, bof(0x0010));

    // Used area, with the ends written exclusive: cells only in row 2, columns 1 to 3, give rows 2
    // and 3 and columns 1 and 4; an empty sheet writes zeros.
    int firstRow = -1, lastRow = -1, firstCol = kMaxColumns, lastCol = -1;
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (rows_[r].empty())
            continue;
        if (firstRow < 0)
            firstRow = int(r);
        lastRow = int(r);
        firstCol = std::min<int>(firstCol, rows_[r].front().col);
        lastCol = std::max<int>(lastCol, rows_[r].back().col);
    }
    {
        Bytes b;
        b.u16(8); // default column width in characters
        record(out, kDefColWidth, b.data);
    }
    QList<int> cols = columnWidths_.keys();
    std::sort(cols.begin(), cols.end());
    for (int c : cols) {
        Bytes b;
        b.u16(c);
        b.u16(c);
        b.u16(columnWidths_.value(c));
        b.u16(kStyleXfCount);
        b.u16(0x0002); // width set by the user
        b.u16(0);
        record(out, kColInfo, b.data);
    }
    {
        Bytes b;
        b.u32(firstRow < 0 ? 0 : quint32(firstRow));
        b.u32(firstRow < 0 ? 0 : quint32(lastRow + 1));
        b.u16(firstRow < 0 ? 0 : firstCol);
        b.u16(firstRow < 0 ? 0 : lastCol + 1);
        b.u16(0);
        record(out, kDimensions, b.data);
    }

    QList<int> heightRows = rowHeights_.keys();
    std::sort(heightRows.begin(), heightRows.end());
    // Only rows with a set height get a ROW record, carrying that row's first column and last
    // column + 1.
    for (int r : heightRows) {
        const auto *cells = size_t(r) < rows_.size() ? &rows_[size_t(r)] : nullptr;
        Bytes b;
        b.u16(r);
        b.u16(cells && !cells->empty() ? cells->front().col : 0);
        b.u16(cells && !cells->empty() ? cells->back().col + 1 : 0);
        b.u16(rowHeights_.value(r));
        b.u16(0);
        b.u16(0);
        b.u32(0x0100u | 0x0040u | (quint32(kStyleXfCount) << 16)); // height set by hand
        record(out, kRow, b.data);
    }

    for (size_t r = 0; r < rows_.size(); ++r) {
        // Each row vector is sorted, so cells are written in row and then column order.
        for (const Cell &c : rows_[r]) {
            Bytes b;
            b.u16(int(r));
            b.u16(c.col);
            b.u16(c.xf);
            if (c.type == 1) {
                b.f64(c.number);
                record(out, kNumber, b.data);
            } else if (c.type == 2) {
                b.u32(c.sst);
                record(out, kLabelSst, b.data);
            } else {
                record(out, kBlank, b.data);
            }
        }
    }

    {
        Bytes b;
        b.u16(0x06B6); // grid lines, headings, zeros, outline symbols, selected
        b.u16(0);
        b.u16(0);
        b.u16(0x40);
        b.u16(0);
        b.u16(0);
        b.u16(0);
        b.u32(0);
        record(out, kWindow2, b.data);
    }
    // At most 1027 ranges fit in one MERGEDCELLS record.
    for (size_t i = 0; i < merges_.size(); i += 1027) {
        // Each range takes 8 bytes: 2 + 1027 × 8 = 8218 bytes, just under the 8224-byte body
        // limit.
        const size_t n = std::min<size_t>(1027, merges_.size() - i);
        Bytes b;
        b.u16(int(n));
        for (size_t k = i; k < i + n; ++k) {
            b.u16(merges_[k].r1);
            b.u16(merges_[k].r2);
            b.u16(merges_[k].c1);
            b.u16(merges_[k].c2);
        }
        record(out, kMergeCells, b.data);
    }
    record(out, kEof, {});
    return out.data;
}

// ---------------------------------------------------------------- Workbook

Workbook::Workbook()
{
    // Font 0 and format 0 are the defaults every style XF and the Normal style refer to.
    fonts_.append(Font{});
    formats_.append(CellFormat{});
    palette_ = QVector<int>(std::begin(kDefaultPalette), std::end(kDefaultPalette));
}

Workbook::~Workbook() = default;

void Workbook::registerFont(const Font &font)
{
    if (!fonts_.contains(font))
        fonts_.append(font);
}

int Workbook::fontIndex(const Font &font) const
{
    // A font that was never registered falls back to font 0. With fonts_ holding default, A and B,
    // font B gets index 6.
    const int i = std::max(0, int(fonts_.indexOf(font)));
    // Font index 4 does not exist in BIFF: fonts 0-3 are written first and
    // ours follow from index 5.
    return i == 0 ? 0 : i + 4;
}

void Workbook::registerNumberFormat(const QString &code)
{
    if (builtinFormat(code) < 0 && !numberFormats_.contains(code))
        numberFormats_.append(code);
}

int Workbook::formatIndex(const QString &code) const
{
    const int builtin = builtinFormat(code);
    if (builtin >= 0)
        return builtin;
    // Custom codes are numbered from 164 in registration order, matching the FORMAT records
    // written in workbookStream.
    return kFirstCustomFormat + std::max(0, int(numberFormats_.indexOf(code)));
}

void Workbook::registerColor(int rgb)
{
    if (palette_.contains(rgb))
        return;
    // Replace palette entries from the end, which are the least used ones;
    // when all are taken the colour falls back to the nearest one kept.
    static const int kFirstReplaceable = 16;
    // Slots 0 to 15 are never replaced. A slot counts as free while it still holds its default
    // colour, and paletteChanged_ makes workbookStream write a PALETTE record.
    for (int slot = int(palette_.size()) - 1; slot >= kFirstReplaceable; --slot) {
        if (palette_.at(slot) == kDefaultPalette[slot]) {
            palette_[slot] = rgb;
            paletteChanged_ = true;
            return;
        }
    }
}

int Workbook::colorIndex(int rgb) const
{
    const int found = int(palette_.indexOf(rgb));
    if (found >= 0)
        return 8 + found;
    // With no exact match the nearest colour by squared RGB distance wins, and a tie keeps the
    // lower slot. With the default palette, 0xFE0000 maps to slot 2, index 10.
    auto distance = [rgb](int other) {
        const int dr = ((rgb >> 16) & 0xFF) - ((other >> 16) & 0xFF);
        const int dg = ((rgb >> 8) & 0xFF) - ((other >> 8) & 0xFF);
        const int db = (rgb & 0xFF) - (other & 0xFF);
        return dr * dr + dg * dg + db * db;
    };
    int best = 0;
    for (int i = 1; i < palette_.size(); ++i)
        if (distance(palette_.at(i)) < distance(palette_.at(best)))
            best = i;
    return 8 + best;
}

int Workbook::addFormat(const CellFormat &format)
{
    const int i = int(formats_.indexOf(format));
    if (i >= 0)
        return kStyleXfCount + i;
    formats_.append(format);
    registerFont(format.font);
    registerNumberFormat(format.numberFormat);
    if (format.font.color != kAutomaticColor)
        registerColor(format.font.color);
    if (format.fillColor != kAutomaticColor)
        registerColor(format.fillColor);
    // The border colour is always registered, because xfRecord looks it up for every side that has
    // a line.
    registerColor(format.borderColor);
    return kStyleXfCount + int(formats_.size()) - 1;
}

Sheet &Workbook::addSheet(const QString &name)
{
    // Each Sheet is held by pointer, so the returned reference stays valid when later sheets are
    // added.
    sheets_.push_back(std::unique_ptr<Sheet>(new Sheet(this, CleanSheetName(name, int(sheets_.size()) + 1))));
    return *sheets_.back();
}

quint32 Workbook::sstIndex(const QString &text)
{
    // Every use is counted, since the SST header needs the total as well as the unique count.
    // Texts are cut before lookup, so two that differ only past 32767 characters share an entry.
    ++sstTotal_;
    const QString t = text.left(kMaxTextLength);
    auto it = sstLookup_.constFind(t);
    if (it != sstLookup_.constEnd())
        return *it;
    const quint32 idx = quint32(sst_.size());
    sst_.append(t);
    sstLookup_.insert(t, idx);
    return idx;
}

QByteArray Workbook::workbookStream() const
{
    Bytes g;
    record(g, kBof, bof(0x0005));
    {
        Bytes b;
        b.u16(1200); // UTF-16
        record(g, kCodepage, b.data);
    }
    {
        Bytes b;
        b.u16(0);
        b.u16(0);
        b.u16(0x4000);
        b.u16(0x2000);
        b.u16(0x0038);
        b.u16(0);
        b.u16(0);
        b.u16(1);
        b.u16(0x0258);
        record(g, kWindow1, b.data);
    }
    {
        Bytes b;
        b.u16(0);
        record(g, kDateMode, b.data);
        record(g, kPrecision, QByteArray("\x01\x00", 2));
    }

    auto fontRecord = [&](const Font &f) {
        Bytes b;
        b.u16(f.heightTwips);
        // bit 0 repeats the weight for readers that look there
        b.u16((f.bold ? 0x0001 : 0) | (f.italic ? 0x0002 : 0) | (f.strikeout ? 0x0008 : 0));
        b.u16(f.color == kAutomaticColor ? 0x7FFF : colorIndex(f.color));
        b.u16(f.bold ? 700 : 400);
        b.u16(0);
        b.u8(f.underline ? 1 : 0);
        b.u8(0);
        b.u8(f.charset);
        b.u8(0);
        shortString(b, f.name);
        record(g, kFont, b.data);
    };
    // Font 0 is written four times to fill indexes 0 to 3, so fonts_[1] is the fifth FONT record,
    // which readers number 5.
    for (int i = 0; i < 4; ++i)
        fontRecord(fonts_.at(0));
    for (int i = 1; i < fonts_.size(); ++i)
        fontRecord(fonts_.at(i));

    for (int i = 0; i < numberFormats_.size(); ++i) {
        Bytes b;
        b.u16(kFirstCustomFormat + i);
        longString(b, numberFormats_.at(i));
        record(g, kFormat, b.data);
    }

    auto xfRecord = [&](const CellFormat &f, bool style) {
        Bytes b;
        b.u16(fontIndex(f.font));
        b.u16(formatIndex(f.numberFormat));
        b.u16(style ? 0xFFF5 : 0x0001); // style XF with no parent / locked cell XF
        b.u8(int(f.hAlign) | (f.wrap ? 0x08 : 0) | (int(f.vAlign) << 4));
        b.u8(0);
        b.u8(0);
        b.u8(style ? 0x00 : 0xFC); // cell XF: every attribute is its own
        const int bc = colorIndex(f.borderColor);
        const quint32 lines = quint32(f.left) | (quint32(f.right) << 4) | (quint32(f.top) << 8) |
                              (quint32(f.bottom) << 12);
        // A side's colour index is set only when that side has a line.
        const quint32 sideColors = (f.left != Border::None ? quint32(bc) : 0u) |
                                   ((f.right != Border::None ? quint32(bc) : 0u) << 7);
        b.u32(lines | (sideColors << 16));
        const quint32 tbColors = (f.top != Border::None ? quint32(bc) : 0u) |
                                 ((f.bottom != Border::None ? quint32(bc) : 0u) << 7);
        const bool filled = f.fillColor != kAutomaticColor;
        b.u32(tbColors | (filled ? (1u << 26) : 0u));
        const int fore = filled ? colorIndex(f.fillColor) : 0x40;
        b.u16(fore | (0x41 << 7));
        record(g, kXf, b.data);
    };
    // The 15 style XFs come first and then one cell XF per entry of formats_, matching
    // kStyleXfCount + i from addFormat.
    for (int i = 0; i < kStyleXfCount; ++i)
        xfRecord(formats_.at(0), true);
    for (const CellFormat &f : formats_)
        xfRecord(f, false);
    {
        Bytes b;
        b.u16(0x8000); // built-in style "Normal" on XF 0
        b.u8(0);
        b.u8(0xFF);
        record(g, kStyle, b.data);
    }
    if (paletteChanged_) {
        Bytes b;
        // All 56 entries are written as red, green, blue and a zero byte.
        b.u16(56);
        for (int rgb : palette_) {
            b.u8(rgb >> 16);
            b.u8(rgb >> 8);
            b.u8(rgb);
            b.u8(0);
        }
        record(g, kPalette, b.data);
    }

    QVector<int> boundSheetAt;
    for (const auto &s : sheets_) {
        boundSheetAt.append(g.size());
        Bytes b;
        // The sheet's stream offset is known only once the globals are complete; boundSheetAt
        // keeps each record's start for the patch below.
        b.u32(0); // patched below
        b.u8(0);
        b.u8(0);
        shortString(b, s->name());
        record(g, kBoundSheet, b.data);
    }

    const SstBlocks sst = buildSst(sst_, sstTotal_);
    QVector<int> bodyStart;
    for (int i = 0; i < sst.bodies.size(); ++i) {
        bodyStart.append(g.size());
        record(g, i == 0 ? kSst : kContinue, sst.bodies.at(i));
    }
    {
        Bytes b;
        b.u16(sst.stringsPerBucket);
        for (const auto &m : sst.bucketStarts) {
            // Absolute position of a bucket's first string: its body's record start plus the
            // 4-byte header plus the offset in the body. The next field is the same offset counted
            // from the record start.
            b.u32(quint32(bodyStart.at(m.body) + 4 + m.offset));
            b.u16(4 + m.offset);
            b.u16(0);
        }
        record(g, kExtSst, b.data);
    }
    record(g, kEof, {});

    QByteArray out = g.data;
    for (size_t i = 0; i < sheets_.size(); ++i) {
        // The offset field sits 4 bytes into the record, after its type and length, and receives
        // the position where this sheet's BOF begins.
        qToLittleEndian(quint32(out.size()), out.data() + boundSheetAt.at(int(i)) + 4);
        out.append(sheets_[i]->stream());
    }
    return out;
}

QByteArray Workbook::fileBytes() const
{
    // The workbook stream is stored in the compound file under the name "Workbook".
    return BuildCompoundFile(QStringLiteral("Workbook"), workbookStream());
}

bool Workbook::save(const QString &path, QString *error) const
{
    // A path that NonRegularTargetRefusal rejects is refused before any bytes are built; error is
    // optional and filled only on failure.
    if (const QString refusal = NonRegularTargetRefusal(path); !refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    if (const QString why = WriteFileDurably(path, fileBytes()); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

} // namespace xls
