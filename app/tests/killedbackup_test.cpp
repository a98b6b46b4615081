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
#include "testsupport/runtimefolder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char *kChildFolder = "PROPFEE_KILLED_BACKUP_FOLDER";
const char *kChildKind = "PROPFEE_KILLED_BACKUP_KIND";
const char *kChildTarget = "PROPFEE_KILLED_BACKUP_TARGET"; // 手动备份's file name, when not 账套备份.zip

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
        r.target = QDir(ChosenFolderOf(home))
                       .filePath(qEnvironmentVariable(kChildTarget, QStringLiteral("账套备份.zip")));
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

// Rows that do not compress: libzip takes its time closing the archive.
void FillWithRowsThatDoNotCompress(FixtureDb &fx)
{
    SqlConnection c = fx.data();
    c.exec("create table filler(x)");
    for (int i = 0; i < 12; ++i)
        c.exec("insert into filler values(randomblob(1000000))");
}

// A start of the program after the kill (its start-up checks in this
// process), answering every message.
void StartAgain()
{
    MessageBoxAnswerer boxes;
    SingleInstanceLock lock;
    EXPECT_TRUE(PassStartupChecks(lock)) << boxes.texts().join(u'\n').toStdString();
    delete Clt_DM1;
    Clt_DM1 = nullptr;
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
    FillWithRowsThatDoNotCompress(fx);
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

    const RuntimeFolder runtime;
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

        StartAgain();
        EXPECT_EQ(leftBehind().join(u' ').toStdString(), "");
        EXPECT_EQ(Described(FilesOf(BackupFolderOf(fx.path()), before)), Described(before));
        EXPECT_EQ(Described(FilesOf(ChosenFolderOf(fx.path()), before)), Described(before));
        EXPECT_TRUE(QDir(ProgramWorkFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

// Another instance's backup is written while this folder's backup is killed
// (two sessions on one program folder): the other holds the work folder's
// note, naming an archive in the same chosen folder whose name shares its
// first 40 characters with the killed one's. The killed backup took a note of
// its own; the next start removes exactly its two files; the other's note
// stays byte for byte through the start and the emptying of T_Zip, and so do
// its files, which go only once that instance is gone.
TEST(KilledBackup, AnotherInstancesBackupBesideItKeepsItsNoteAndItsFiles)
{
    FixtureDb fx;
    FillWithRowsThatDoNotCompress(fx);
    const QString chosen = ChosenFolderOf(fx.path());
    ASSERT_TRUE(QDir().mkpath(chosen) && QDir().mkpath(ProgramWorkFolder()));
    const QString shared = QStringLiteral("物业收费系统数据备份_第一管理处_二〇二四年五月十五日上午九点三十分_手动备份_第");
    const QString killedName = shared + QStringLiteral("一份.zip");
    const QString otherArchive = QDir(chosen).filePath(shared + QStringLiteral("二份.zip"));
    const QString otherFile = QDir(chosen).filePath(u'.' + shared.left(40) + QStringLiteral("-Zz9Yy8.part"));
    Put(otherFile, "the other instance's half archive");
    Put(otherFile + QStringLiteral(".Qq1Ww2"), "libzip's half of it");
    const QMap<QString, QByteArray> before = Files(chosen);
    // the other instance's note, held as its backup holds it
    const QString commonNote = QDir(ProgramWorkFolder()).filePath(kArchiveNoteName);
    const int held = ::open(QFile::encodeName(commonNote).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const QByteArray otherNote = QJsonDocument(QJsonObject{{"archive", otherArchive}, {"temporary", otherFile}})
                                     .toJson(QJsonDocument::Compact);
    ASSERT_EQ(::write(held, otherNote.constData(), size_t(otherNote.size())), otherNote.size());

    const RuntimeFolder runtime;
    const auto leftBehind = [&] { return NewHiddenNames(chosen, before); };
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kChildFolder), fx.path());
    env.insert(QString::fromLatin1(kChildKind), QString::number(kBackupManual));
    env.insert(QString::fromLatin1(kChildTarget), killedName);
    const QString failed = RunChildAndKill(QStringLiteral("KilledBackupChild.Run"), env, [&] {
        return leftBehind().join(u' ').contains(QStringLiteral(".part."));
    });
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    ASSERT_EQ(leftBehind().size(), 2) << leftBehind().join(u' ').toStdString();
    EXPECT_EQ(QDir(ProgramWorkFolder()).entryList({kArchiveNoteName + u'*'}, QDir::Files | QDir::Hidden).size(), 2);

    StartAgain();
    EXPECT_EQ(leftBehind().join(u' ').toStdString(), "");
    EXPECT_EQ(Described(FilesOf(chosen, before)), Described(before));
    EXPECT_EQ(QDir(ProgramWorkFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{kArchiveNoteName});
    QFile note(commonNote);
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    EXPECT_EQ(note.readAll(), otherNote);

    ::close(held); // the other instance gone, its backup unfinished
    StartAgain();
    EXPECT_FALSE(QFileInfo::exists(otherFile));
    EXPECT_FALSE(QFileInfo::exists(otherFile + QStringLiteral(".Qq1Ww2")));
    EXPECT_TRUE(QDir(ProgramWorkFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}
