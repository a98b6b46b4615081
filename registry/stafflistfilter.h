#pragma once
#include "core/db/dataaccess.h"

// The staff list's own part of the condition: the employment radio buttons
// and the department node of the tree (by name; the root names none). The
// staff table has the alias "a".
enum class Employment { All, InService, Left };

SqlCondition StaffListFilter(Employment employment, const QString &department);

// The column names of aa_staff, read on a connection of its own; empty when
// they cannot be read. Database work: a window calls it on a worker.
QStringList StaffTableColumns();

// The departments in use (useflag 0), departmentid and name, ordered by
// name; a failed read leaves `rows` closed. Database work, as above.
void LoadDepartmentsInUse(MemTable &rows);
