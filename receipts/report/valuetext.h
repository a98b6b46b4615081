#pragma once
#include "receipts/report/template.h"
#include "receipts/report/value.h"

namespace report {

// A value printed without a display format: reals as the general number text
// (15 significant digits, no separators, trailing zeros dropped), integers in
// decimal, texts as stored, null as "".
QString defaultValueText(const Value &v);

// A value through a memo's display format (Delphi Format specs such as
// "%2.2n", FormatFloat patterns such as "#,##0.00", date patterns), then
// HideZeros.
QString formatValue(const Value &v, const DisplayFormat &fmt, bool hideZeros);

// Delphi Format with one numeric argument: "%.2f", "%2.2n", "%d", "%g",
// literal text around the spec kept. False when `spec` has no % spec.
bool formatDelphiSpec(const QString &spec, double value, QString *out);

} // namespace report
