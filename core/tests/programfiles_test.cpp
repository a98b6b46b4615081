#include "core/heldworkfolder.h"
#include "core/programfiles.h"
#include "testsupport/tempprogramdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <utility>

namespace {

void Touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// What the kernel reaches when a print server opens `path` to write it (as
// a file device does: created when missing, never cut): the file it opened,
// or "" when the open failed. What the open created is removed again.
QString KernelOpened(const QString &path, const QString &programFolder)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_RDONLY);
    const bool created = fd < 0 && (fd = ::open(name.constData(), O_RDONLY | O_CREAT, 0600)) >= 0;
    if (fd < 0)
        return {};
    struct stat opened {};
    ::fstat(fd, &opened);
    char real[4096] = {};
    const QString fdLink = QStringLiteral("/proc/self/fd/%1").arg(fd);
    const ssize_t n = ::readlink(QFile::encodeName(fdLink).constData(), real, sizeof real - 1);
    ::close(fd);
    const QString where = n > 0 ? QFile::decodeName(QByteArray(real, int(n))) : QString();
    if (created && !where.isEmpty())
        QFile::remove(where);
    // whether that file is one of the program folder's (by its inode)
    QDirIterator all(programFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                     QDirIterator::Subdirectories);
    std::set<std::pair<dev_t, ino_t>> inside;
    while (all.hasNext()) {
        struct stat st {};
        if (::lstat(QFile::encodeName(all.next()).constData(), &st) == 0)
            inside.insert({st.st_dev, st.st_ino});
    }
    // a file it created is gone from the listing: judged by the folder it lay in
    const bool inFolder = inside.count({opened.st_dev, opened.st_ino}) > 0
                          || (created && QFileInfo(where).absolutePath().startsWith(
                                             QFileInfo(programFolder).canonicalFilePath()));
    return inFolder ? where : QStringLiteral("(outside) ") + where;
}

} // namespace

// A file device's path is judged as the kernel opens it: links where they
// are met, ".." after them. Each path below leaves the folder by a link and
// comes back by ".." (or ends on a link to a file still to be made); the
// program's judgement agrees with what the kernel opens for every one, and
// a path the kernel cannot resolve is not resolved either (such a device is
// refused).
TEST(ProgramFiles, AFileDevicesPathIsJudgedAsTheKernelOpensIt)
{
    TempProgramDir dir;
    QTemporaryDir elsewhere;
    const auto x = [&](const char *relative) { return elsewhere.filePath(QString::fromUtf8(relative)); };
    for (const char *name : {"TP_datacfg22.1.db", "TP_gridcfg22.1.db", "config.ini", "secret.key", "Print/1.fr3",
                             "Print/样式/2.fr3"})
        Touch(dir.file(QString::fromUtf8(name)));
    QDir().mkpath(x("office/sub2"));
    const QString print = dir.file("Print");
    ASSERT_TRUE(QFile::link(print, x("sub")));                       // sub: the program's Print folder
    ASSERT_TRUE(QFile::link(QStringLiteral("hop"), x("chain")));     // chain → hop (relative) → Print
    ASSERT_TRUE(QFile::link(print, x("hop")));
    ASSERT_TRUE(QFile::link(QDir(elsewhere.path()).relativeFilePath(print), x("rel"))); // relative, with ".."
    ASSERT_TRUE(QFile::link(dir.file("Print/样式"), x("deep")));
    ASSERT_TRUE(QFile::link(dir.file("TP_datacfg22.1.db-journal"), x("dangling.pdf"))); // made when opened
    ASSERT_TRUE(QFile::link(x("loop2"), x("loop1")));
    ASSERT_TRUE(QFile::link(x("loop1"), x("loop2")));
    const struct {
        QString path;
        bool reached;    // the kernel opens a file of the program folder
        bool resolvable; // KernelPath resolves it
    } cases[] = {
        {x("sub/../TP_datacfg22.1.db"), true, true},
        {x("sub/../TP_datacfg22.1.db-wal"), true, true},
        {x("sub/./../config.ini"), true, true},
        {x("chain/../secret.key"), true, true},
        {x("rel/../TP_gridcfg22.1.db"), true, true},
        {x("deep/../../TP_datacfg22.1.db"), true, true},
        {x("dangling.pdf"), true, true},
        // not the program's
        {x("office/sub2/../own.pdf"), false, true},
        {x("sub/../../") + QFileInfo(elsewhere.path()).fileName() + QStringLiteral("/own2.pdf"), false, true},
        // the kernel cannot open them
        {x("sub/../missing/../TP_datacfg22.1.db"), false, false},
        {x("loop1/TP_datacfg22.1.db"), false, false},
        {dir.file("config.ini/../TP_datacfg22.1.db"), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // the program's judgement first, before the kernel's open makes what was missing
        const QString judged = ProgramFileReachedBy(c.path);
        const std::optional<QString> resolved = KernelPath(c.path);
        const QString opened = KernelOpened(c.path, dir.path());
        EXPECT_EQ(resolved.has_value(), c.resolvable);
        EXPECT_EQ(!opened.isEmpty() && !opened.startsWith(QStringLiteral("(outside)")), c.reached) << opened.toStdString();
        // refused: it reaches the program's files, or it cannot be resolved
        const bool refused = !judged.isEmpty() || !resolved;
        EXPECT_EQ(refused, c.reached || !c.resolvable) << judged.toStdString() << " / kernel: " << opened.toStdString();
        if (c.resolvable && !opened.isEmpty()) { // the very path the kernel opened
            EXPECT_EQ(*resolved, opened.section(QStringLiteral("(outside) "), -1));
        }
    }
}

// One rule for every dialog that writes a file the user chooses: the files
// the program lives on and its work folder are refused, by any spelling.
TEST(ProgramFiles, TargetsTheProgramLivesOnAreRefusedOthersAccepted)
{
    TempProgramDir dir;
    QTemporaryDir elsewhere;
    for (const char *name : {"TP_datacfg22.1.db", "TP_gridcfg22.1.db", "TP_updatecfg22.1.db", "config.ini",
                             "secret.key", "自动备份数据/旧.zip"})
        Touch(dir.file(QString::fromUtf8(name)));
    QDir().mkpath(dir.file("T_Zip"));
    ASSERT_TRUE(QFile::link(dir.file("TP_datacfg22.1.db"), elsewhere.filePath("link.db")));
    ASSERT_TRUE(QFile::link(dir.file("T_Zip"), elsewhere.filePath("work")));
    const struct {
        QString target;
        bool refused;
    } cases[] = {
        {dir.file("TP_datacfg22.1.db"), true},
        {dir.file("TP_datacfg22.1.db-wal"), true}, // also before it exists
        {dir.file("TP_datacfg22.1.db-shm"), true},
        {dir.file("TP_gridcfg22.1.db"), true},
        {dir.file("TP_updatecfg22.1.db-wal"), true},
        {dir.file("config.ini"), true},
        {dir.file("secret.key"), true},
        {dir.file("login.token"), true},
        {QCoreApplication::applicationFilePath(), true},
        {dir.file("T_Zip/备份.zip"), true},
        {dir.file("T_Zip/sub/备份.zip"), true},
        {dir.file("T_Zip"), true},
        {dir.file("自动备份数据/../TP_datacfg22.1.db"), true},
        {dir.file("./config.ini"), true},
        {elsewhere.filePath("link.db"), true},      // a link to the database
        {elsewhere.filePath("work/备份.zip"), true}, // a link to the work folder
        {dir.file("自动备份数据/旧.zip"), false},
        {dir.file("备份.zip"), false},
        {dir.file("T_Zip2/备份.zip"), false},
        {dir.file("config.ini.zip"), false},
        {elsewhere.filePath("TP_datacfg22.1.db"), false}, // the same name in another folder
        {QString(), false},
    };
    for (const auto &c : cases) {
        const QString refusal = ProgramFileTargetRefusal(c.target);
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << c.target.toStdString() << " " << refusal.toStdString();
    }
    EXPECT_TRUE(ProgramFileTargetRefusal(dir.file("config.ini")).contains(QStringLiteral("config.ini")));
    EXPECT_TRUE(ProgramFileTargetRefusal(dir.file("T_Zip/a.zip")).contains(QStringLiteral("T_Zip")));
}

// A backup's own folder in T_Zip outlives every emptying of T_Zip while its
// backup holds it (another instance emptying T_Zip at its start, its
// restore, its own backup), and goes with the next emptying once its holder
// is gone (a killed backup); what else T_Zip holds goes as before.
TEST(ProgramFiles, EmptyingTheWorkFolderLeavesAHeldFolderAndTakesOneWhoseHolderIsGone)
{
    TempProgramDir dir;
    const QString work = dir.file("T_Zip");
    QString heldPath;
    {
        HeldWorkFolder held(work, QStringLiteral("backup"));
        heldPath = held.path();
        EXPECT_TRUE(IsHeldWorkFolderName(QFileInfo(heldPath).fileName())) << heldPath.toStdString();
        EXPECT_TRUE(QFileInfo(heldPath).fileName().startsWith(
            QStringLiteral("backup-%1-").arg(QCoreApplication::applicationPid())));
        Touch(held.filePath("22.1_张三_手动备份_20240510143005_data.bak"));
        Touch(work + "/backup-1-abcDEF/left_data.bak"); // a killed backup's: nobody holds it
        Touch(work + "/loose.bak");
        EmptyWorkFolder(work);
        EXPECT_TRUE(QFileInfo::exists(held.filePath("22.1_张三_手动备份_20240510143005_data.bak")));
        EXPECT_FALSE(QFileInfo::exists(work + "/backup-1-abcDEF"));
        EXPECT_FALSE(QFileInfo::exists(work + "/loose.bak"));
        // a second backup of this process takes a folder of its own
        HeldWorkFolder second(work, QStringLiteral("backup"));
        EXPECT_NE(second.path(), heldPath);
    }
    EXPECT_FALSE(QFileInfo::exists(heldPath)); // its holder removes it at its end
    EXPECT_TRUE(QDir(work).isEmpty());
}
