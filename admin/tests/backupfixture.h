#pragma once
// A program folder as an office has it, for the backup and restore tests:
// the three databases, Print/ with print styles, config.ini, secret.key and
// login.token, and the data module with its backup settings.

#include "core/db/sqlconnection.h"
#include "testsupport/fixturedb.h"
#include "testsupport/qtprinters.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>

// One entry of a zip file as its central directory records it.
struct ZipDirectoryEntry {
    QString name;
    int method = -1;      // 8: deflate
    bool utf8Flag = false; // general purpose bit 11
};
// Parses the central directory of a zip file (empty when it is none).
QList<ZipDirectoryEntry> ReadZipDirectory(const QString &path);
QStringList ZipEntryNames(const QString &path);

// An entry to put into a hand-made archive.
struct CraftedEntry {
    QString name;
    QByteArray bytes;
    bool link = false; // a Unix symbolic link entry
};
// Writes an archive with exactly these entries (names as given).
void WriteCraftedZip(const QString &path, const QList<CraftedEntry> &entries);

void WriteBytes(const QString &path, const QByteArray &bytes);
QByteArray ReadBytes(const QString &path);

// Every row of every table, in key order, as text: compares databases.
QMap<QString, QStringList> AllRows(SqlConnection &db);
QMap<QString, QStringList> AllRowsOf(const QString &databasePath);

// "ok" when the file passes integrity_check (opened as the program would:
// a log left by a killed process is recovered first).
QString IntegrityOf(const QString &databasePath);

// Runs a step hook of the database copy routines while it lives.
class DatabaseFaultScope {
public:
    explicit DatabaseFaultScope(std::function<void(const char *step)> hook);
    ~DatabaseFaultScope();
};

class BackupFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString file(const QString &relative) const { return fx.file(relative); }
    SqlConnection db() const { return fx.data(); }
    int logRows();
    // Adds a log row (and, with `bytes`, writes its file).
    void addLogRow(const QString &bakdate, const QString &bakfile);

    FixtureDb fx;
};
