#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>
#include <memory>
#include <vector>

// An Excel 97-2003 (BIFF8) workbook writer: sheets of text and number cells,
// each cell pointing at a cell format (font, number format, alignment, fill,
// borders), with column widths, row heights and merged ranges. The workbook
// is wrapped in an OLE2 compound file, as Excel and LibreOffice expect.
//
// Limits of the format: 65536 rows and 256 columns per sheet, 32767
// characters per text cell (longer texts are cut).

namespace xls {

constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;
constexpr int kAutomaticColor = -1;

enum class HAlign { General = 0, Left = 1, Center = 2, Right = 3, Fill = 4, Justify = 5, CenterAcross = 6 };
enum class VAlign { Top = 0, Center = 1, Bottom = 2, Justify = 3 };
enum class Border { None = 0, Thin = 1, Medium = 2, Dashed = 3, Dotted = 4, Thick = 5, Double = 6, Hair = 7 };

struct Font {
    QString name = QStringLiteral("宋体");
    int heightTwips = 220; // 11 pt
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    int color = kAutomaticColor; // 0xRRGGBB
    int charset = 134;           // GB2312
    bool operator==(const Font &o) const = default;
};

struct CellFormat {
    Font font;
    QString numberFormat; // Excel format code; empty: General
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Center;
    bool wrap = false;
    int fillColor = kAutomaticColor; // solid fill when set
    Border left = Border::None, right = Border::None, top = Border::None, bottom = Border::None;
    int borderColor = 0x000000;
    bool operator==(const CellFormat &o) const = default;
};

class Workbook;

class Sheet {
public:
    // Each setter answers false when the cell lies outside the sheet's
    // limits. xf is an index that Workbook::addFormat gave; 15 is the default.
    bool setNumber(int row, int col, double value, int xf = 15);
    bool setText(int row, int col, const QString &text, int xf = 15);
    bool setBlank(int row, int col, int xf = 15);
    // Width in 1/256 of the width of the default font's "0".
    void setColumnWidth(int col, int width256);
    void setRowHeight(int row, int twips);
    // Merges rows r1..r2, columns c1..c2 (inclusive); the top-left cell shows.
    void mergeCells(int r1, int c1, int r2, int c2);

    QString name() const { return name_; }

private:
    friend class Workbook;
    Sheet(Workbook *book, QString name) : book_(book), name_(std::move(name)) {}
    struct Cell {
        quint16 col;
        quint16 xf;
        quint8 type; // 0 blank, 1 number, 2 text
        double number;
        quint32 sst;
    };
    struct Range { quint16 r1, r2, c1, c2; };
    bool place(int row, int col, const Cell &cell);
    QByteArray stream() const;

    Workbook *book_;
    QString name_;
    std::vector<std::vector<Cell>> rows_;
    QHash<int, int> columnWidths_;
    QHash<int, int> rowHeights_;
    std::vector<Range> merges_;
};

class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // Returns the XF index of a cell format (the same format gives the same
    // index). The default format (index 15) is CellFormat{}.
    int addFormat(const CellFormat &format);
    // A new sheet; its name is cleaned of the characters Excel refuses and cut
    // to 31 characters ("Sheet<n>" when nothing remains).
    Sheet &addSheet(const QString &name);

    QByteArray workbookStream() const;   // the BIFF8 "Workbook" stream
    QByteArray fileBytes() const;        // the whole .xls file
    // Writes the file through the durable writer (the old file replaced only
    // by the whole new one, on the disk); on failure returns false with the
    // reason in the operator's words ("磁盘空间不足").
    bool save(const QString &path, QString *error = nullptr) const;

private:
    friend class Sheet;
    quint32 sstIndex(const QString &text);
    void registerFont(const Font &font);
    void registerNumberFormat(const QString &code);
    void registerColor(int rgb);
    int fontIndex(const Font &font) const;
    int formatIndex(const QString &code) const;
    int colorIndex(int rgb) const;

    std::vector<std::unique_ptr<Sheet>> sheets_;
    QVector<Font> fonts_;
    QVector<QString> numberFormats_; // custom formats from index 164
    QVector<CellFormat> formats_;    // cell XFs from index 15
    QVector<int> palette_;           // 56 colours, indices 8..63
    bool paletteChanged_ = false;
    QHash<QString, quint32> sstLookup_;
    QVector<QString> sst_;
    quint32 sstTotal_ = 0;
};

// The BIFF8 sheet name Excel accepts for a wanted name.
QString CleanSheetName(const QString &name, int sheetNumber);

} // namespace xls
