#pragma once
#include "receipts/report/prepared.h"

class QPainter;

namespace report {

// The one routine that draws a prepared page, for the preview, the printer,
// PDF and images. The painter's coordinates must be px at 96 dpi from the
// sheet's top-left corner; paintPageScaled sets that up for a device whose
// resolution is `scale` times 96 dpi.
void paintPage(QPainter &painter, const PreparedPage &page);
void paintPageScaled(QPainter &painter, const PreparedPage &page, double scale);

// Draws one object as the designer shows it (text as given, not evaluated).
void paintObject(QPainter &painter, const ReportObject &object, const FontSpec &font,
                 const QRectF &rect, const QString &text);

// True when a text does not fit its rectangle (more lines than the height
// holds, or an unwrapped line wider than the box).
bool textClipped(const ReportObject &object, const FontSpec &font, const QRectF &rect, const QString &text);

} // namespace report
