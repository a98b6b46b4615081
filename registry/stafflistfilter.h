#pragma once
#include "core/db/dataaccess.h"

// The staff list's own part of the condition: the employment radio buttons
// and the department node of the tree (by name; the root names none). The
// staff table has the alias "a".
enum class Employment { All, InService, Left };

SqlCondition StaffListFilter(Employment employment, const QString &department);
