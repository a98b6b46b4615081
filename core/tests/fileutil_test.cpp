#include "core/db/sqlerror.h"
#include "core/util/durablewriter.h"
#include "core/util/systemerror.h"
#include "testsupport/fifowatchdog.h"
#include "testsupport/tempprogramdir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <stdexcept>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/sysmacros.h>

namespace {

void Put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray Get(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(FileUtil, DeleteFolderContentsKeepsTheFolder)
{
    TempProgramDir dir;
    Put(dir.file("T_Zip/a.mdb"), "x");
    Put(dir.file("T_Zip/.hidden/b"), "y");
    Put(dir.file("T_Zip/sub/c/d"), "z");
    Put(dir.file("Outside/keep.txt"), "keep");
    ASSERT_TRUE(QFile::link(dir.file("Outside"), dir.file("T_Zip/link")));
    DeleteFolderContents(dir.file("T_Zip"));
    EXPECT_TRUE(QFileInfo(dir.file("T_Zip")).isDir());
    EXPECT_TRUE(QDir(dir.file("T_Zip")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_EQ(Get(dir.file("Outside/keep.txt")), "keep"); // a link is removed, not followed

    DeleteFolderContents(QString()); // nothing happens
    DeleteFolderContents(dir.file("missing"));
}

TEST(FileUtil, ClearTmpFolderRemovesIt)
{
    TempProgramDir dir;
    Put(dir.file("Tmp/x/y.txt"), "x");
    ClearTmpFolder();
    EXPECT_FALSE(QFileInfo::exists(dir.file("Tmp")));
    ClearTmpFolder(); // no folder: nothing to do
}

TEST(FileUtil, SanitizedFileNamesStayInsideTheirFolder)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"张三", "张三"},
        {"O'Brien", "O'Brien"},
        {"../../etc/passwd", "passwd"},
        {"C:\\Windows\\收据.fr3", "收据.fr3"},
        {"a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h"},
        {"tab\there\x01", "tab_here_"},
        {"  name. . ", "name"},
        {"..", "_"},
        {".", "_"},
        {"", "_"},
        {"dir/", "_"},
        {".hidden", ".hidden"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SanitizedFileName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    EXPECT_EQ(SanitizedFileName(QString(300, u'字')).size(), 120);
    const QString surrogates = QString(119, u'a') + QString::fromUtf8("😀😀");
    EXPECT_EQ(SanitizedFileName(surrogates), QString(119, u'a')); // no half character
}

TEST(FileUtil, ReplaceFileSwapsInOneStep)
{
    TempProgramDir dir;
    Put(dir.file("new.tmp"), "new");
    Put(dir.file("target.txt"), "old");
    EXPECT_TRUE(SyncFileToDisk(dir.file("new.tmp")));
    EXPECT_TRUE(ReplaceFile(dir.file("new.tmp"), dir.file("target.txt")));
    EXPECT_EQ(Get(dir.file("target.txt")), "new");
    EXPECT_FALSE(QFileInfo::exists(dir.file("new.tmp")));
    EXPECT_FALSE(ReplaceFile(dir.file("missing"), dir.file("target.txt")));
    EXPECT_EQ(Get(dir.file("target.txt")), "new");
    EXPECT_FALSE(SyncFileToDisk(dir.file("missing")));
}

TEST(FileUtil, BoundedFileNamesStayInsideTheFolderAndFitTheNameLimit)
{
    const struct {
        const char *stem;
        const char *out;
    } cases[] = {
        {"2_1_SK001_2023-08-18_3-2-101_张三", "2_1_SK001_2023-08-18_3-2-101_张三.pdf"},
        {"2_1_A/../B", "2_1_A___B.pdf"},
        {"..\\..\\x", "____x.pdf"},
        {"a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h.pdf"},
        {"line\nbreak\x7f", "line_break_.pdf"},
        {"...hidden", "_hidden.pdf"},
        {"  blank  ", "blank.pdf"},
        {"", "20231201093000.pdf"},
        {"..", "_.pdf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BoundedFileName(QString::fromUtf8(c.stem), QStringLiteral(".pdf"), QStringLiteral("20231201093000")),
                  QString::fromUtf8(c.out))
            << c.stem;
    // 300 Han characters (900 bytes) are cut to whole characters within 255 bytes
    const QString han = BoundedFileName(QString(300, u'张'), QStringLiteral(".xlsx"));
    EXPECT_LE(han.toUtf8().size(), 255);
    EXPECT_EQ(han, QString(83, u'张') + QStringLiteral(".xlsx"));
    const QString emoji = BoundedFileName(QString(250, u'a') + QString::fromUtf8("😀😀"), QStringLiteral(".jpg"));
    EXPECT_EQ(emoji, QString(250, u'a') + QStringLiteral(".jpg")); // never half a character
}

namespace {

// A FIFO and, where the system lets this process make one, a character
// device (the null device's numbers) inside `folder`; never under /dev.
struct SpecialFiles {
    QString fifo, device;
    explicit SpecialFiles(const QString &folder)
        : fifo(QDir(folder).filePath(QStringLiteral("pipe.zip"))), device(QDir(folder).filePath(QStringLiteral("null.zip")))
    {
        EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            device.clear(); // no right to make device nodes: that case is skipped
    }
    QStringList all() const { return device.isEmpty() ? QStringList{fifo} : QStringList{fifo, device}; }
};

bool IsFifo(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool IsCharDevice(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace

TEST(FileUtil, OnlyRegularTargetsAreReplacedAndTheTemporaryFileIsTheProgramsOwn)
{
    TempProgramDir dir;
    const SpecialFiles special(dir.path());
    QDir().mkpath(dir.file("folder.zip"));
    for (const QString &target : special.all() + QStringList{dir.file("folder.zip")}) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_TRUE(NonRegularTargetRefusal(target).contains(QStringLiteral("不是普通文件"))) << NonRegularTargetRefusal(target).toStdString();
        FileBesideTarget out(target);
        EXPECT_FALSE(out.isReady());
        EXPECT_FALSE(out.error().isEmpty());
    }
    EXPECT_TRUE(IsFifo(special.fifo));
    if (!special.device.isEmpty())
        EXPECT_TRUE(IsCharDevice(special.device));
    else
        std::fprintf(stderr, "mknod refused: the device case is skipped\n");
    // nothing was made beside them
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size(),
              special.all().size() + 1);

    // a regular target: an existing file of the user's named like a
    // temporary file stays; two writers never share a temporary file
    Put(dir.file("a.zip"), "old");
    Put(dir.file("a.zip.part"), "the user's own");
    Put(dir.file(".a-XXXXXX.part"), "the user's own too");
    EXPECT_EQ(NonRegularTargetRefusal(dir.file("a.zip")), QString());
    EXPECT_EQ(NonRegularTargetRefusal(dir.file("missing.zip")), QString());
    {
        FileBesideTarget first(dir.file("a.zip"));
        FileBesideTarget second(dir.file("a.zip"));
        ASSERT_TRUE(first.isReady() && second.isReady());
        EXPECT_NE(first.tempPath(), second.tempPath());
        Put(first.tempPath(), "new");
        EXPECT_TRUE(first.commit());
        // second is dropped: its file goes with it
    }
    EXPECT_EQ(Get(dir.file("a.zip")), "new");
    EXPECT_EQ(Get(dir.file("a.zip.part")), "the user's own");
    EXPECT_EQ(Get(dir.file(".a-XXXXXX.part")), "the user's own too");
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral(".a-*")}, QDir::Files | QDir::Hidden).size(), 1);

    // the target turned into a FIFO while it was written: not replaced
    FileBesideTarget late(dir.file("b.zip"));
    ASSERT_TRUE(late.isReady());
    const QString lateTemp = late.tempPath();
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("b.zip")).constData(), 0600), 0);
    EXPECT_FALSE(late.commit());
    EXPECT_TRUE(IsFifo(dir.file("b.zip")));
    EXPECT_FALSE(QFileInfo::exists(lateTemp));
}

// Every chosen file is opened without waiting and read only when it is a
// regular file: a FIFO, a device (a null device made in the test's folder),
// a folder and a link to a FIFO are refused in the words of the writers'
// refusal; a regular file and a link to one are read through the checked
// descriptor, also under the name a helper may open.
TEST(FileUtil, OnlyRegularChosenFilesAreReadAndNoneIsWaitedFor)
{
    TempProgramDir dir;
    const SpecialFiles special(dir.path());
    QDir().mkpath(dir.file("folder.xlsx"));
    ASSERT_TRUE(QFile::link(special.fifo, dir.file("link.bak")));
    const QString special_ = QStringLiteral("设备、管道等特殊文件");
    QList<std::pair<QString, QString>> refused = {
        {special.fifo, special_}, {dir.file("link.bak"), special_}, {dir.file("folder.xlsx"), QStringLiteral("文件夹")}};
    if (!special.device.isEmpty())
        refused.append({special.device, special_});
    for (const auto &[path, what] : refused) {
        SCOPED_TRACE(path.toStdString());
        FifoWatchdog watchdog(special.fifo);
        const ChosenFile chosen(path);
        EXPECT_FALSE(watchdog.fired()) << "the open waited on the FIFO";
        EXPECT_EQ(chosen.status(), ChosenFile::NotRegular);
        EXPECT_FALSE(chosen.isOpen());
        EXPECT_EQ(chosen.error(), QStringLiteral("不能读取“%1”：它是%2，不是普通文件，请另选文件！")
                                      .arg(QFileInfo(path).fileName(), what));
        EXPECT_EQ(NonRegularSourceRefusal(path), chosen.error());
    }
    EXPECT_TRUE(IsFifo(special.fifo)); // left as it was

    Put(dir.file("a.txt"), "13812345678\n");
    ASSERT_TRUE(QFile::link(dir.file("a.txt"), dir.file("link.txt")));
    for (const QString &path : {dir.file("a.txt"), dir.file("link.txt")}) {
        ChosenFile chosen(path);
        ASSERT_TRUE(chosen.isOpen());
        EXPECT_EQ(NonRegularSourceRefusal(path), QString());
        EXPECT_EQ(chosen.size(), 12);
        EXPECT_EQ(chosen.head(5), QByteArray("13812"));
        EXPECT_EQ(Get(chosen.readName()), QByteArray("13812345678\n"));
        QFile file;
        ASSERT_TRUE(chosen.openIn(file));
        EXPECT_EQ(file.readAll(), QByteArray("13812345678\n"));
    }
    const ChosenFile missing(dir.file("missing.txt"));
    EXPECT_EQ(missing.status(), ChosenFile::Missing);
    EXPECT_EQ(NonRegularSourceRefusal(dir.file("missing.txt")), QString());
}

// A write that fails says why in the operator's words alone: no English
// reason of the system is shown, a reason the write does not name itself
// comes from the one table of system errors.
// A database error of a full, failing or read-only disk has the clerk's
// words (the login window's operator list and the login read the engine's
// "disk I/O error" on a full disk); any other has none.
TEST(FileUtil, ADatabaseErrorOfTheDiskIsSaidInTheClerksWords)
{
    const struct {
        int code;
        const char *said;
    } cases[] = {
        {SQLITE_FULL, "磁盘空间不足"},
        {SQLITE_IOERR_WRITE, "磁盘读写出错"},
        {SQLITE_READONLY, "数据库文件是只读的"},
        {SQLITE_BUSY, ""},
        {0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(StorageFailureText(SqlError(QStringLiteral("disk I/O error"), QStringLiteral("select 1"), c.code)),
                  QString::fromUtf8(c.said));
    }
    EXPECT_EQ(StorageFailureText(std::runtime_error("disk I/O error")), QString());
}

TEST(FileUtil, AFailedWriteSaysWhy)
{
    const std::pair<int, const char *> cases[] = {{ENOSPC, "磁盘空间不足"},
                                                  {EDQUOT, "磁盘空间不足"},
                                                  {EROFS, "磁盘是只读的"},
                                                  {EACCES, "没有写入权限"},
                                                  {EIO, "写入失败（磁盘读写出错）"},
                                                  {ENAMETOOLONG, "写入失败（文件名太长）"},
                                                  {12345, "写入失败（系统错误 12345）"}};
    for (const auto &[error, words] : cases)
        EXPECT_EQ(WriteFailureText(error), QString::fromUtf8(words));
    // every number the system knows reads without English
    for (int error = 1; error < 134; ++error) {
        const QString text = SystemErrorText(error);
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << error << text.toStdString();
    }
    // and so does every code of the compression library and of the database
    for (int code = 0; code <= 32; ++code)
        EXPECT_FALSE(ZipErrorText(code, ENOSPC).contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << code;
    EXPECT_EQ(ZipErrorText(7), QStringLiteral("校验值不符，内容已损坏")); // "CRC error"
    EXPECT_EQ(ZipErrorText(5, ENOSPC), QStringLiteral("读取失败（磁盘空间不足）"));
    for (int code = 0; code <= 28; ++code)
        EXPECT_FALSE(DatabaseErrorText(code).contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << code;
    EXPECT_EQ(DatabaseErrorText(13), QStringLiteral("磁盘空间不足")); // SQLITE_FULL: "database or disk is full"
    const ChosenFile missing(QStringLiteral("/nonexistent-folder/numbers.txt"));
    EXPECT_EQ(missing.error(), QStringLiteral("文件或文件夹不存在"));
    // a disk that takes nothing: the write tells it (the full device is only opened)
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full here";
    const QByteArray bytes(100000, 'x');
    EXPECT_EQ(WriteWhole(full, bytes.constData(), bytes.size()), ENOSPC);
    ::close(full);
}
