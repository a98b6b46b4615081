#pragma once
#include <QByteArray>

namespace report {

// Load, prepare with empty data and paint the first pages onto a small image:
// the path a hostile template takes. Used by the fuzzer and the tests; must
// never crash, hang or allocate without bound.
void exerciseTemplateBytes(const QByteArray &bytes);

} // namespace report
