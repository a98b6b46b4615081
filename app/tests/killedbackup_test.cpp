// An exit backup and a manual backup killed (SIGKILL) while the archive is
// written, in a child process, and then the next start of the program (its
// start-up checks in this process): what the killed backup left beside its
// archive is gone, every other file of the folders stays.
#include "admin/backupengine.h"
#include "app/startup.h"
#include "core/db/databasefiles.h"
#include "core/db/datamodule.h"
#include "core/globals.h"
#include "core/programfiles.h"
#include "core/startup/startupchecks.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"
#include "testsupport/killedchild.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

const char *kChildFolder = "PROPFEE_KILLED_BACKUP_FOLDER";
const char *kChildKind = "PROPFEE_KILLED_BACKUP_KIND";

// Where each kind writes its archive in the program folder.
QString BackupFolderOf(const QString &home) { return QDir(home).filePath(QStringLiteral("备份")); }
QString ChosenFolderOf(const QString &home) { return QDir(home).filePath(QStringLiteral("选定")); }

BackupRequest RequestOf(int kind, const QString &home)
{
    BackupRequest r;
    r.kind = kind;
    r.time = QDateTime::currentDateTime();
    r.operatorName = QStringLiteral("张三");
    r.settings.B_path = BackupFolderOf(home) + u'/';
    r.settings.B_retentiondays = 0;
    if (kind == kBackupManual)
        r.target = QDir(ChosenFolderOf(home)).filePath(QStringLiteral("账套备份.zip"));
    return r;
}

void Put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// The files of a folder with their bytes (hidden ones too).
QMap<QString, QByteArray> Files(const QString &folder)
{
    QMap<QString, QByteArray> out;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(dir.filePath(name));
        out.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
    }
    return out;
}

// The files as one line, "name: bytes; …", to compare and print.
std::string Described(const QMap<QString, QByteArray> &files)
{
    QStringList out;
    for (auto f = files.cbegin(); f != files.cend(); ++f)
        out << f.key() + QStringLiteral(": ") + QString::fromUtf8(f.value());
    return out.join(QStringLiteral("; ")).toStdString();
}

// The hidden files of the folder that none of `before` was, by name.
QStringList NewHiddenNames(const QString &folder, const QMap<QString, QByteArray> &before)
{
    QStringList names = Files(folder).keys();
    names.removeIf([&](const QString &n) { return before.contains(n) || !n.startsWith(u'.'); });
    return names;
}

// The files of the folder that `before` holds, as they are now.
QMap<QString, QByteArray> FilesOf(const QString &folder, const QMap<QString, QByteArray> &before)
{
    QMap<QString, QByteArray> now = Files(folder);
    now.removeIf([&](const auto &file) { return !before.contains(file.key()); });
    return now;
}

} // namespace

// The child's body; skipped unless the test below started it.
TEST(KilledBackupChild, Run)
{
    const QString home = qEnvironmentVariable(kChildFolder);
    if (home.isEmpty())
        GTEST_SKIP() << "runs only as the child of the killed-backup test";
    gExeDir = home;
    RegisterProgramConnections(home);
    const int kind = qEnvironmentVariableIntValue(kChildKind);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (;;)
        BackupData(RequestOf(kind, home));
}

TEST(KilledBackup, TheNextStartRemovesWhatItLeftBesideItsArchiveAndNothingElse)
{
    FixtureDb fx;
    {
        // rows that do not compress: libzip takes its time closing the archive
        SqlConnection c = fx.data();
        c.exec("create table filler(x)");
        for (int i = 0; i < 12; ++i)
            c.exec("insert into filler values(randomblob(1000000))");
    }
    ASSERT_TRUE(QDir().mkpath(BackupFolderOf(fx.path())) && QDir().mkpath(ChosenFolderOf(fx.path())));
    // what the folders held before: the office's files, a complete backup,
    // files named like temporary files of other names, of another form, or
    // of the user's
    const QStringList others = {"账套备份.zip.part",
                                ".账套备份-a1B2c3.part.txt",
                                ".账套备份-a1B2.part",
                                "账套备份-a1B2c3.part",
                                ".另一个备份-a1B2c3.part",
                                ".另一个备份-a1B2c3.part.Xy12Z9",
                                ".22.1_张三_退出备份_20240515093000.zip",
                                "22.1_张三_退出备份_20240515093000.zip",
                                "说明.txt"};
    for (const QString &folder : {BackupFolderOf(fx.path()), ChosenFolderOf(fx.path())})
        for (const QString &name : others)
            Put(QDir(folder).filePath(name), name.toUtf8());
    const QMap<QString, QByteArray> before = Files(BackupFolderOf(fx.path()));
    ASSERT_EQ(Described(before), Described(Files(ChosenFolderOf(fx.path()))));

    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const auto restored = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", previousRuntime); });
    for (const int kind : {kBackupOnExit, kBackupManual}) {
        SCOPED_TRACE(BackupKindText(kind).toStdString());
        const QString folder = kind == kBackupManual ? ChosenFolderOf(fx.path()) : BackupFolderOf(fx.path());
        // killed while libzip writes the archive beside the writer's file
        const auto leftBehind = [&] { return NewHiddenNames(folder, before); };
        QProcessEnvironment env;
        env.insert(QString::fromLatin1(kChildFolder), fx.path());
        env.insert(QString::fromLatin1(kChildKind), QString::number(kind));
        const QString failed = RunChildAndKill(QStringLiteral("KilledBackupChild.Run"), env, [&] {
            return leftBehind().join(u' ').contains(QStringLiteral(".part."));
        });
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        const QStringList left = leftBehind();
        ASSERT_EQ(left.size(), 2) << left.join(u' ').toStdString(); // the writer's file and libzip's

        {
            MessageBoxAnswerer boxes;
            SingleInstanceLock lock;
            EXPECT_TRUE(PassStartupChecks(lock)) << boxes.texts().join(u'\n').toStdString();
            delete Clt_DM1;
            Clt_DM1 = nullptr;
        }
        EXPECT_EQ(leftBehind().join(u' ').toStdString(), "");
        EXPECT_EQ(Described(FilesOf(BackupFolderOf(fx.path()), before)), Described(before));
        EXPECT_EQ(Described(FilesOf(ChosenFolderOf(fx.path()), before)), Described(before));
        EXPECT_TRUE(QDir(ProgramWorkFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}
