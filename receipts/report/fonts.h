#pragma once
#include "receipts/report/template.h"

#include <QColor>
#include <QFont>

namespace report {

// The installed family drawn for a family named in a template. Templates name
// Windows families (宋体, 黑体, Arial, Tahoma); the table maps them to installed
// fonts with Han glyphs, TrueType first so that PDF text stays extractable.
QString substituteFamily(const QString &family);

// The font for a template font spec, in px at 96 dpi, hinting off so that line
// breaks agree at every resolution.
QFont reportFont(const FontSpec &spec);

// TColor ($00BBGGRR, system colours negative) to QColor; `fallback` for
// colours we cannot name. clNone gives an invalid colour.
QColor tcolorToQColor(qint64 tcolor, const QColor &fallback = Qt::black);
qint64 qcolorToTColor(const QColor &c);

} // namespace report
