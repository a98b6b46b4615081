#pragma once
// What the fixtures of old program folders share: the schema scripts an
// earlier build shipped (testsupport/fixtures/<build>/), and a database made
// from a script in one transaction.
#include <QString>

// The script `name` of the earlier build `build`; throws SqlError when the
// fixture is missing.
QString EarlierBuildScript(const QString &build, const QString &name);

// Replaces the database at `path` with one made by `script`. Throws SqlError.
void MakeDatabaseFromScript(const QString &path, const QString &script);
