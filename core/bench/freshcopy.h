#pragma once
// A copy of a prepared database for each repetition of a benchmark that
// writes, so that no figure depends on what the iterations before it (or
// the other side) wrote: each repetition, with a fixed number of
// iterations, starts from the same data on a database of its own.
#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "testsupport/fixturedb.h"

#include <QFileInfo>
#include <QString>

#include <memory>
#include <sqlite3.h>

// A program folder holding a copy of `mainDatabase` (checkpointed first when
// it has a journal, so that the copy holds every committed row), the program's connections
// pointed at it while it lives and back at the folder they went to before
// when it goes.
class FreshCopy {
public:
    explicit FreshCopy(const QString &mainDatabase) : before_(QFileInfo(ConnectionDefinitionPath(gDbConnDefName)).path())
    {
        CloseIdleConnections();
        if (QFileInfo(mainDatabase + QStringLiteral("-wal")).size() > 0) {
            sqlite3 *db = nullptr;
            if (sqlite3_open_v2(mainDatabase.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
                sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
            sqlite3_close_v2(db);
        }
        copy_ = std::make_unique<FixtureDb>(mainDatabase); // registers the program's connections to it
    }
    ~FreshCopy()
    {
        CloseIdleConnections();
        copy_.reset();
        if (!before_.isEmpty() && before_ != QStringLiteral("."))
            RegisterProgramConnections(before_);
    }
    FreshCopy(const FreshCopy &) = delete;
    FreshCopy &operator=(const FreshCopy &) = delete;

    FixtureDb &db() { return *copy_; }
    QString dataPath() const { return copy_->dataPath(); }

private:
    QString before_;
    std::unique_ptr<FixtureDb> copy_;
};
