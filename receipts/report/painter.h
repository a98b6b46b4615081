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
// which are not what prints) drawn in colours of their own, and a text too
// long for its box cut with "…" after the last whole line that fits.
struct TextMarks {
    struct Range {
        int start = 0;
        int length = 0;
        QColor color;
    };
    QList<Range> ranges;
    bool elide = true;
};

// Draws one object as the designer shows it (text as given, not evaluated),
// with the same text layout as the printed page; `marks` as above.
void paintObject(QPainter &painter, const ReportObject &object, const FontSpec &font,
                 const QRectF &rect, const QString &text, const TextMarks *marks = nullptr);

// True when a text does not fit its rectangle (more lines than the height
// holds, or an unwrapped line wider than the box).
bool textClipped(const ReportObject &object, const FontSpec &font, const QRectF &rect, const QString &text);

} // namespace report
