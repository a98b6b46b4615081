#pragma once
#include "receipts/report/template.h"

#include <QColor>
#include <QFont>

namespace report {

// The installed family drawn for a family named in a template. Templates name
// Windows families (宋体, 黑体, 楷体, 仿宋, 微软雅黑, Arial, Tahoma); the table
// maps each to the installed face of its kind: 宋体 and 仿宋 to a serif CJK
// face, 黑体 and 微软雅黑 to a sans CJK face, 楷体 to a Kai face where one is
// installed (else the serif one), Latin families to metric-compatible ones.
QString substituteFamily(const QString &family);

// True when a family named in a template is drawn with an installed face
// (a mapped Windows family or an installed family itself); "16" is not.
bool familyAvailable(const QString &family);

// The font for a template font spec, in px at 96 dpi, hinting off so that line
// breaks agree at every resolution.
QFont reportFont(const FontSpec &spec);
// The font a text's lines are laid out with, everywhere: the faces of the
// screen and the printer, also while a PDF file is drawn with its own
// faces. So the designer, the preview, paper and PDF break a text into the
// same lines at the same places.
QFont reportLayoutFont(const FontSpec &spec);

// While one lives on a thread, Chinese families are drawn there with the
// installed TrueType face: for a PDF file, whose text must stay searchable.
// Qt's PDF writer maps glyphs of the CFF-based CJK faces (Noto) to wrong
// characters (⻆ for 角, ⽇ for 日) and loses their Latin digits.
class PdfTextFaces {
public:
    PdfTextFaces();
    ~PdfTextFaces();
    PdfTextFaces(const PdfTextFaces &) = delete;
    PdfTextFaces &operator=(const PdfTextFaces &) = delete;
};

// TColor ($00BBGGRR, system colours negative) to QColor; `fallback` for
// colours we cannot name. clNone gives an invalid colour.
QColor tcolorToQColor(qint64 tcolor, const QColor &fallback = Qt::black);
qint64 qcolorToTColor(const QColor &c);

} // namespace report
