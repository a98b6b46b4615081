#pragma once
// The template workbooks of the import wizard (查看导入模板): one per
// category, a sheet whose header row holds the category's mapping labels, so
// that a filled copy matches every row automatically.
#include <QString>

// Writes the template of every category that the program folder lacks (an
// existing one is left as it is); true when all are there afterwards, else
// false with the reason.
bool InstallImportTemplates(const QString &programDir, QString *error);
