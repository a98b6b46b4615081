// The notes of archives being written, and the removal at start of what a
// killed backup left: each note names its archive whole and its writer's
// file exactly, so the clean-up removes that writer's files and no other
// archive's, however much their names share; a note is locked before it is
// changed, a backup that finds the work folder's note held takes one of its
// own, and no instance removes or overwrites another's.
#include "admin/backupengine.h"
#include "admin/backuptemporaries.h"
#include "backupfixture.h"
#include "core/programfiles.h"
#include "core/util/durablewriter.h"
#include "testsupport/tempprogramdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A stem of more than 40 characters: the names of the writer's files keep
// its first 40, which another archive's stem may share.
const QString kShared = QStringLiteral("物业收费系统数据备份_第一管理处_二〇二四年五月十五日上午九点三十分_手动备份_第");

QStringList FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A note held by another instance's backup: the note open on a descriptor
// of its own, locked (a flock belongs to the open file, so this process
// cannot take it through another descriptor either), naming its archive and
// its writer's file as that backup wrote them.
class OtherInstancesNote {
public:
    OtherInstancesNote(const QString &path, const QString &archive, const QString &temporary)
    {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
        bytes_ = QJsonDocument(QJsonObject{{"archive", archive}, {"temporary", temporary}}).toJson(QJsonDocument::Compact);
        EXPECT_EQ(::write(fd_, bytes_.constData(), size_t(bytes_.size())), bytes_.size());
    }
    ~OtherInstancesNote() { end(); }
    // The other instance killed: its lock goes with it, its note stays.
    void end()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    QByteArray bytes() const { return bytes_; }

private:
    int fd_ = -1;
    QByteArray bytes_;
};

// What a backup killed while it wrote `archive` leaves: its note in the work
// folder as ArchiveBeingWritten wrote it, its writer's file and libzip's
// beside that one. Returns those two files.
QStringList KilledWhileWriting(const QString &archive)
{
    QByteArray note;
    QString notePath, temporary;
    {
        ArchiveBeingWritten writing(archive);
        FileBesideTarget out(archive, -1, writing.announcement());
        EXPECT_TRUE(out.isReady()) << out.error().toStdString();
        temporary = out.tempPath();
        notePath = writing.path();
        note = ReadBytes(notePath);
    } // (a kill leaves all of it; here it is put back as it was)
    WriteBytes(notePath, note);
    WriteBytes(temporary, "PK half an archive");
    WriteBytes(temporary + QStringLiteral(".Ab12Cd"), "PK libzip's half");
    return {temporary, temporary + QStringLiteral(".Ab12Cd")};
}

} // namespace

// Two archives whose names share their first 40 characters are written in
// one folder; the writer of the first is killed. The next start removes the
// killed writer's two files, and the other archive's files, whose names
// begin the same way, stay, as does every file of the user's.
TEST(BackupTemporaries, TheNoteNamesTheArchiveWholeAndOnlyItsWritersFilesGo)
{
    TempProgramDir dir;
    ASSERT_TRUE(QDir().mkpath(BackupWorkFolder()));
    const QString folder = dir.file(QStringLiteral("选定"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString killed = QDir(folder).filePath(kShared + QStringLiteral("一份.zip"));
    const QString other = QDir(folder).filePath(kShared + QStringLiteral("二份.zip"));
    ASSERT_EQ(QFileInfo(killed).completeBaseName().left(40), QFileInfo(other).completeBaseName().left(40));
    // the other archive's writer, at work beside it (another computer on
    // the same backup folder), and files of the user's
    const QString prefix = u'.' + QFileInfo(other).completeBaseName().left(40);
    const QStringList others{prefix + QStringLiteral("-Zz9Yy8.part"), prefix + QStringLiteral("-Zz9Yy8.part.Qq1Ww2"),
                             QStringLiteral("账套备份.zip.part"), prefix + QStringLiteral("-Zz9Yy8.part.txt"),
                             QFileInfo(other).fileName()};
    for (const QString &name : others)
        WriteBytes(QDir(folder).filePath(name), name.toUtf8());
    const QStringList left = KilledWhileWriting(killed);
    const QJsonObject note = QJsonDocument::fromJson(ReadBytes(ArchiveNotePath())).object();
    EXPECT_EQ(note.value("archive").toString(), killed); // the whole name
    EXPECT_EQ(note.value("temporary").toString(), left.first());

    QStringList removed = RemoveKilledBackupTemporaries();
    removed.sort();
    EXPECT_EQ(removed, left);
    QStringList expected = others;
    expected.sort();
    EXPECT_EQ(FilesIn(folder), expected);
    for (const QString &name : others)
        EXPECT_EQ(ReadBytes(QDir(folder).filePath(name)), name.toUtf8()) << name.toStdString();
    EXPECT_EQ(ArchiveNotePaths(), QStringList());
}

// A second instance on the same program folder writes a backup while the
// first one's backup holds the work folder's note: the note stays byte for
// byte (it is not cut before a lock), the second takes a note of its own;
// a start meanwhile and every emptying of the work folder leave both; each
// backup's end removes only its own note; and once the first is killed the
// next start removes the files its note names, and nothing of the second's.
TEST(BackupTemporaries, TwoInstancesNeverOverwriteOrRemoveEachOthersNote)
{
    TempProgramDir dir;
    ASSERT_TRUE(QDir().mkpath(BackupWorkFolder()));
    const QString folder = dir.file(QStringLiteral("备份"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString theirArchive = QDir(folder).filePath(QStringLiteral("22.1_李四_退出备份_20240515093000.zip"));
    const QString theirFile = QDir(folder).filePath(QStringLiteral(".22.1_李四_退出备份_20240515093000-Ab12Cd.part"));
    WriteBytes(theirFile, "their half archive");
    WriteBytes(theirFile + QStringLiteral(".Zz9Yy8"), "libzip's half of theirs");
    OtherInstancesNote theirs(ArchiveNotePath(), theirArchive, theirFile);

    const QString myArchive = QDir(folder).filePath(QStringLiteral("22.1_张三_手动备份_20240515093001.zip"));
    QString myNote;
    {
        ArchiveBeingWritten mine(myArchive);
        myNote = mine.path();
        EXPECT_NE(myNote, ArchiveNotePath());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\.archive-being-written-[A-Za-z0-9]{6}$"))
                        .match(QFileInfo(myNote).fileName())
                        .hasMatch())
            << myNote.toStdString();
        FileBesideTarget out(myArchive, -1, mine.announcement());
        ASSERT_TRUE(out.isReady());
        EXPECT_EQ(QJsonDocument::fromJson(ReadBytes(myNote)).object().value("temporary").toString(), out.tempPath());
        EXPECT_EQ(ReadBytes(ArchiveNotePath()), theirs.bytes());

        // a third instance starts, the data module and a restore empty the
        // work folder: both notes stay, nothing of either backup goes
        WriteBytes(QDir(BackupWorkFolder()).filePath(QStringLiteral("22.1_张三_手动备份_data.bak")), "a copy");
        EXPECT_EQ(RemoveKilledBackupTemporaries(), QStringList());
        EmptyWorkFolder(BackupWorkFolder());
        QStringList notes{ArchiveNotePath(), myNote};
        notes.sort();
        EXPECT_EQ(ArchiveNotePaths(), notes);
        EXPECT_EQ(FilesIn(BackupWorkFolder()).size(), 2);
        EXPECT_TRUE(QFileInfo::exists(theirFile) && QFileInfo::exists(out.tempPath()));
        EXPECT_TRUE(out.write("PK") && out.commit());
    }
    // mine is done: its note went, theirs is as it was
    EXPECT_EQ(ArchiveNotePaths(), QStringList{ArchiveNotePath()});
    EXPECT_EQ(ReadBytes(ArchiveNotePath()), theirs.bytes());
    EXPECT_EQ(ReadBytes(myArchive), "PK");

    theirs.end(); // the other instance killed while it wrote
    QStringList removed = RemoveKilledBackupTemporaries();
    removed.sort();
    EXPECT_EQ(removed, (QStringList{theirFile, theirFile + QStringLiteral(".Zz9Yy8")}));
    EXPECT_EQ(FilesIn(folder), QStringList{QFileInfo(myArchive).fileName()});
    EXPECT_EQ(ArchiveNotePaths(), QStringList());
}

// The work folder's note left by a writer that is gone is taken by the next
// backup only after the files it names are removed, so that no kill's files
// lose their note.
TEST(BackupTemporaries, ANoteLeftByAKilledBackupIsClearedBeforeItIsTakenAgain)
{
    TempProgramDir dir;
    ASSERT_TRUE(QDir().mkpath(BackupWorkFolder()));
    const QString folder = dir.file(QStringLiteral("备份"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList left = KilledWhileWriting(QDir(folder).filePath(QStringLiteral("一.zip")));
    ASSERT_EQ(ArchiveNotePaths(), QStringList{ArchiveNotePath()});
    {
        ArchiveBeingWritten next(QDir(folder).filePath(QStringLiteral("二.zip")));
        EXPECT_EQ(next.path(), ArchiveNotePath());
        EXPECT_EQ(FilesIn(folder), QStringList());
        EXPECT_EQ(QJsonDocument::fromJson(ReadBytes(ArchiveNotePath())).object().value("archive").toString(),
                  QDir(folder).filePath(QStringLiteral("二.zip")));
    }
    EXPECT_EQ(ArchiveNotePaths(), QStringList());
}

// A note an earlier build wrote names the archive alone: its files are
// found by their form and removed where that form is the archive's own (a
// stem of fewer than 40 characters); for a longer stem they cannot be told
// from another archive's and stay, and the error log says so.
TEST(BackupTemporaries, ANoteOfAnEarlierBuildRemovesOnlyWhatItsNameTellsApart)
{
    FixtureDb dir;
    ASSERT_TRUE(QDir().mkpath(BackupWorkFolder()));
    const QString folder = dir.file(QStringLiteral("备份"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString shortArchive = QDir(folder).filePath(QStringLiteral("22.1_张三_退出备份_20240515093000.zip"));
    const QStringList shortLeft{QDir(folder).filePath(QStringLiteral(".22.1_张三_退出备份_20240515093000-a1B2c3.part")),
                                QDir(folder).filePath(QStringLiteral(".22.1_张三_退出备份_20240515093000-a1B2c3.part.Xy12Z9"))};
    const QString longArchive = QDir(folder).filePath(kShared + QStringLiteral("一份.zip"));
    const QString longLeft =
        QDir(folder).filePath(u'.' + QFileInfo(longArchive).completeBaseName().left(40) + QStringLiteral("-a1B2c3.part"));
    for (const QString &f : shortLeft + QStringList{longLeft})
        WriteBytes(f, "half");

    WriteBytes(ArchiveNotePath(), QFile::encodeName(shortArchive));
    EXPECT_EQ(RemoveKilledBackupTemporaries(), shortLeft);
    WriteBytes(ArchiveNotePath(), QFile::encodeName(longArchive));
    EXPECT_EQ(RemoveKilledBackupTemporaries(), QStringList());
    EXPECT_EQ(FilesIn(folder), QStringList{QFileInfo(longLeft).fileName()});
    EXPECT_EQ(ArchiveNotePaths(), QStringList());
    const QString log = dir.errorLogEntries().join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("无法与其他名称相近的备份区分，未删除"))) << log.toStdString();
}
