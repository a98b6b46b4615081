#pragma once
// Texts of the import tests, written in the source as UTF-8.
#include <QString>

inline QString Q(const char *utf8) { return QString::fromUtf8(utf8); }
