#pragma once
#include "receipts/report/template.h"
#include "receipts/report/xmlnode.h"

// Reading the elements of a template into the model (templatereader.cpp,
// behind loadTemplate and parseTemplate of templateio.h). The writer reads an
// element again from its attributes alone to compare the element as read
// with its form now; these give that reading (warnings dropped).
namespace report {

ReportObject readObjectAttributes(const XmlNode &element);
Band readBandAttributes(const XmlNode &element, BandKind kind);
ReportPage readPageAttributes(const XmlNode &element);
Template readRootAttributes(const AttributeList &attributes);

} // namespace report
