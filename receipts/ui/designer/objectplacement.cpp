/*
 * Turns a designer tool and the press-to-release rectangle into a new, unnamed report object sized
 * to fit inside its band. Line and Rectangle have their own kinds, and any other tool yields a
 * vertically centred text memo.
 */
#include "receipts/ui/designer/objectplacement.h"

#include <algorithm>
#include <cmath>

using namespace report;

PlacedObject placedObject(DesignerScene::Tool tool, const QRectF &fromTo, bool dragged, const QSizeF &band)
{
    struct Kind {
        ObjectKind kind;
        const char *prefix;
        const char *undo;
        QSizeF usual;
    };
    static const Kind text{ObjectKind::Memo, "Memo", "添加文本", QSizeF(100, 20)};
    static const Kind line{ObjectKind::Line, "Line", "添加线条", QSizeF(200, 0)};
    static const Kind rectangle{ObjectKind::Shape, "Shape", "添加矩形", QSizeF(100, 40)};
    const Kind &k = tool == DesignerScene::Tool::Line ? line : tool == DesignerScene::Tool::Rectangle ? rectangle : text;
    PlacedObject p;
    ReportObject &o = p.object;
    o.kind = k.kind;
    p.namePrefix = QString::fromLatin1(k.prefix);
    p.undoText = QString::fromUtf8(k.undo);
    if (o.kind == ObjectKind::Memo) {
        o.text = QStringLiteral("文本");
        o.vAlign = VAlign::Center;
    }
    const QSizeF usual = k.usual;
    QRectF r(fromTo.topLeft(), usual);
    if (dragged) {
        r = fromTo.normalized();
        if (o.kind == ObjectKind::Line) {
            // A drag from (60, 30) to (10, 20) is 50 across and 10 down, so it gives a horizontal
            // line at the press's y = 30, from x 10 and 50 px long.
            const bool across = std::abs(fromTo.width()) >= std::abs(fromTo.height());
            r = across ? QRectF(r.left(), fromTo.top(), r.width(), 0) : QRectF(fromTo.left(), r.top(), 0, r.height());
        } else if (r.width() < 2 || r.height() < 2) {
            // A drag that is almost zero in one direction would give an invisible shape, so a 1 ×
            // 30 drag becomes 2 × 30.
            r.setSize(r.size().expandedTo(QSizeF(2, 2)));
        }
    }
    r.setWidth(std::min(r.width(), band.width()));
    r.setHeight(std::min(r.height(), band.height()));
    // The size is capped to the band first, and the object is then shifted back inside it: a 100
    // px text clicked at x 580 in a 600 px band lands at 500.
    o.left = std::clamp(r.left(), 0.0, std::max(0.0, band.width() - r.width()));
    o.top = std::clamp(r.top(), 0.0, std::max(0.0, band.height() - r.height()));
    o.width = r.width();
    o.height = r.height();
    return p;
}
