#pragma once
#include "receipts/report/prepared.h"

#include <QColor>
#include <QList>

class QPainter;

namespace report {

// The one routine that draws a prepared page, for the preview, the printer,
// PDF and images. The painter's coordinates must be px at 96 dpi from the
// sheet's top-left corner; paintPageScaled sets that up for a device whose
// resolution is `scale` times 96 dpi.
void paintPage(QPainter &painter, const PreparedPage &page);
void paintPageScaled(QPainter &painter, const PreparedPage &page, double scale);

// How the designer marks a memo's text: parts of it (the [...] expressions,
// which are not what prints) drawn in colours of their own.
struct TextMarks {
    struct Range {
        int start = 0;
        int length = 0;
        QColor color;
    };
    QList<Range> ranges;
};

// How a memo's text is set in its box. One rule for the preview, the
// printer, PDF, pictures and the designer's canvas, so that each shows what
// the others show:
// - a text that fits is set whole, at its own size;
// - a number (a text that reads as one: digits with thousands separators,
//   a decimal point, a sign, a currency sign or a unit, "1234567.50",
//   "¥1,234.50", "89.5㎡") is never wrapped or cut: too wide or too tall
//   for its box it is set smaller, down to kMinNumberPixels (10 px at
//   96 dpi, 7.5 pt), and where even that does not fit it is the mark "…"
//   alone, never a part of its digits (a part reads as another number);
// - any other text shows the lines that fit whole, the last one ending in
//   "…" where the rest would go;
// - a box lower than one line shows "…" alone, its dots in the box's middle.
constexpr int kMinNumberPixels = 10;
enum class TextFitKind { Whole, Shrunk, Cut };
struct TextFit {
    TextFitKind kind = TextFitKind::Whole;
    double pointSize = 0; // the size the text is set in
};
TextFit fitText(const ReportObject &object, const FontSpec &font, const QRectF &rect, const QString &text);
bool isNumberText(const QString &text);

// Draws one object as the designer shows it (text as given, not evaluated),
// set as on the printed page; `marks` as above.
void paintObject(QPainter &painter, const ReportObject &object, const FontSpec &font,
                 const QRectF &rect, const QString &text, const TextMarks *marks = nullptr);

// True when a text does not show whole in its rectangle, even set smaller
// (it shows cut, with "…").
bool textClipped(const ReportObject &object, const FontSpec &font, const QRectF &rect, const QString &text);

} // namespace report
