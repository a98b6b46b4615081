#pragma once
#include <QList>
#include <QRectF>
#include <QString>

class QWidget;

// The texts a widget draws when it paints, read from the painter's calls
// rather than from pixels: each text as handed to the painter, where its
// glyphs go and what the painter's clip lets show of them, in the widget's
// coordinates. A text cut by its clip is seen as cut, whatever the fonts.
struct DrawnText {
    QString text;
    QRectF rect; // the glyphs' box: the advance by the ascent and descent
    QRectF clip; // the clip's bounding box (the whole widget without one)
    // True when nothing of the text is clipped away (a pixel of slack for
    // the rounding of advances).
    bool shownWhole() const;
    // True when the text starts and ends inside `area`.
    bool inside(const QRectF &area) const;
};

// Renders the widget (with its children) and answers what it drew.
QList<DrawnText> DrawnTexts(QWidget &widget);
