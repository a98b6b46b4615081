#pragma once
#include "receipts/report/template.h"
#include "receipts/report/xmlnode.h"

// The writer's form of each element of a template: the attributes it writes
// for the model, in a stable order, defaults left out. A save of an element
// read from a file compares this form of the element as read with its form
// now (templatewriter.cpp), so that what an edit did not change keeps the
// file's own spelling.
namespace report {

QString frameStyleText(FrameStyle s);
FrameStyle frameStyleOf(const QString &text);
QString shapeText(ShapeKind k);
ShapeKind shapeOf(const QString &text);
// "TfrxMemoView", "TfrxLineView", "TfrxShapeView" or "TfrxPictureView".
QString objectKindElement(ObjectKind k);

AttributeList canonObject(const ReportObject &o);
AttributeList canonBand(const Band &b);
AttributeList canonPage(const ReportPage &p);
AttributeList canonRoot(const Template &t);

} // namespace report
