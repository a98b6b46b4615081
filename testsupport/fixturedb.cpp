#include "testsupport/fixturedb.h"

#include "core/db/databasefiles.h"

FixtureDb::FixtureDb()
{
    CreateMissingDatabases(path());
}

FixtureDb::~FixtureDb() = default;

SqlConnection FixtureDb::data() const { return SqlConnection::openFile(dataPath()); }

QString FixtureDb::dataPath() const { return DatabaseFilePath(DatabaseKind::Data, path()); }
