#pragma once
#include "receipts/ui/designer/designerscene.h"

#include <QRectF>
#include <QSizeF>

// What a designer tool adds where the clerk clicked or dragged.
struct PlacedObject {
    report::ReportObject object; // without a name
    QString namePrefix;          // Memo, Line, Shape
    QString undoText;            // 添加文本, 添加线条, 添加矩形
};

// `fromTo` runs from where the mouse went down to where it came up (band
// coordinates). A click gives the tool's usual object at that point: a text
// 100 × 20 px, a line 200 px across, a rectangle 100 × 40 px. A drag gives
// the rectangle dragged; a line goes across or down, whichever way the drag
// went further. The object is kept inside the band (`band` its size).
PlacedObject placedObject(DesignerScene::Tool tool, const QRectF &fromTo, bool dragged, const QSizeF &band);
