// Hostile files at the program's edges: a backup target that is no regular
// file, a file of the user's named like a temporary file, an archive that
// lies about its sizes, a bomb, an endless entry name, a config.ini that is a
// FIFO, a link to one or too large, a key file of zero bytes, a workbook
// over the memory limits. Each case makes its input in a fresh program
// folder (never under /dev), runs the program's own step on it and checks:
// a clear message (its words, and short), nothing lost (every file of the
// folder keeps its bytes or its kind, but those the step is meant to
// change), nothing left behind (no new file but those the step makes and the
// error log; T_Zip empty).
#include "admin/backuparchive.h"
#include "admin/backupengine.h"
#include "admin/restore.h"
#include "core/config/configini.h"
#include "core/db/databasefiles.h"
#include "core/programfiles.h"
#include "core/util/secretstore.h"
#include "core/workbook/workbookreader.h"
#include "testsupport/craftedzip.h"
#include "testsupport/fixturedb.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdio>

#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

void Put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Every entry below the folder, by relative path: a regular file's bytes,
// or the kind of anything else (never read: a FIFO would block).
QMap<QString, QByteArray> Contents(const QString &folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QByteArray what;
        if (S_ISREG(st.st_mode)) {
            QFile f(path);
            what = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        } else {
            what = S_ISDIR(st.st_mode) ? "<folder>" : S_ISLNK(st.st_mode) ? "<link>" : S_ISFIFO(st.st_mode) ? "<fifo>"
                   : S_ISCHR(st.st_mode) ? "<device>" : "<other>";
        }
        out.insert(QDir(folder).relativeFilePath(path), what);
    }
    return out;
}

QString LastErrorLogEntry(const FixtureDb &fx)
{
    const QStringList log = fx.errorLogEntries();
    return log.isEmpty() ? QString() : log.last();
}

BackupRequest ManualBackupTo(const QString &target)
{
    BackupRequest r;
    r.kind = kBackupManual;
    r.time = QDateTime::currentDateTime();
    r.target = target;
    r.operatorName = QStringLiteral("张三");
    return r;
}

// A zip of these files of the folder, each under its name, written by the
// program's own archive writer (an .xlsx is such a zip of XML parts).
void Pack(const FixtureDb &fx, const QString &archive, const QList<QPair<QString, QByteArray>> &entries)
{
    QList<ArchiveSource> sources;
    for (const auto &[name, bytes] : entries) {
        const QString source = fx.file(QStringLiteral("parts/") + QString::number(sources.size()));
        Put(source, bytes);
        sources.append({name, source});
    }
    WriteBackupArchive(fx.file(archive), sources);
    QDir(fx.file(QStringLiteral("parts"))).removeRecursively();
}

QByteArray Xml(const char *text) { return QByteArray(text); }

struct HostileFile {
    const char *what;
    std::function<bool(FixtureDb &)> make;       // false: the case cannot be made here (skipped)
    std::function<QString(FixtureDb &)> run;     // the program's step; what it says
    const char *says;                            // part of what it says
    QStringList changes;                         // files the step may change or make (relative)
};

QList<HostileFile> Cases()
{
    const QString dataDb = QFileInfo(DatabaseFilePath(DatabaseKind::Data, QStringLiteral("/"))).fileName();
    const auto restoreOf = [](const char *archive) {
        return [archive](FixtureDb &fx) { return CheckBackup(fx.file(archive), ProgramWorkFolder()).error; };
    };
    const auto configKey = [](FixtureDb &fx) {
        ReadConfigInt(QStringLiteral("Other"), QStringLiteral("MoreSoft"), 0);
        ReadConfigText(QStringLiteral("Bak_Cfg"), QStringLiteral("B_path"));
        return LastErrorLogEntry(fx);
    };
    return {
        {"手动备份 onto a FIFO",
         [](FixtureDb &fx) { return ::mkfifo(QFile::encodeName(fx.file("备份.zip")).constData(), 0600) == 0; },
         [](FixtureDb &fx) { return BackupData(ManualBackupTo(fx.file("备份.zip"))); }, "不是普通文件", {}},
        {"手动备份 onto a device node",
         [](FixtureDb &fx) {
             return ::mknod(QFile::encodeName(fx.file("null.zip")).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
         },
         [](FixtureDb &fx) { return BackupData(ManualBackupTo(fx.file("null.zip"))); }, "不是普通文件", {}},
        {"手动备份 beside a file of the user's named <target>.part",
         [](FixtureDb &fx) {
             Put(fx.file("备份.zip.part"), "the user's own");
             return true;
         },
         [](FixtureDb &fx) { return BackupData(ManualBackupTo(fx.file("备份.zip"))); }, "备份成功！",
         {"备份.zip", dataDb, dataDb + "-wal", dataDb + "-shm"}},
        {"恢复数据 of an archive declaring less than it holds",
         [](FixtureDb &fx) {
             Pack(fx, "less.zip", {{"Print/a.fr3", "a style"}, {"b.fr3", QByteArray(70000, 'b')}});
             DeclareEntrySize(fx.file("less.zip"), "b.fr3", 1000);
             return true;
         },
         restoreOf("less.zip"), "比声明的大小", {}},
        {"恢复数据 of a bomb (8 MB of zeros as the data file)",
         [](FixtureDb &fx) {
             Pack(fx, "bomb.zip", {{"Print/a.fr3", "a style"}, {"data.bak", QByteArray(8 << 20, '\0')}});
             return true;
         },
         restoreOf("bomb.zip"), "不是数据库文件", {}},
        {"恢复数据 of an entry named by 5,000 characters",
         [](FixtureDb &fx) {
             const QString name = QString(5000, u'长') + QStringLiteral("\r\n.fr3");
             Pack(fx, "long.zip", {{name, QByteArray(5000, 'a')}});
             DeclareEntrySize(fx.file("long.zip"), name, 10);
             return true;
         },
         restoreOf("long.zip"), "…", {}},
        {"config.ini a FIFO",
         [](FixtureDb &fx) {
             QFile::remove(fx.file("config.ini"));
             return ::mkfifo(QFile::encodeName(fx.file("config.ini")).constData(), 0600) == 0;
         },
         configKey, "不是普通文件", {}},
        {"config.ini a link to a FIFO",
         [](FixtureDb &fx) {
             QDir().mkpath(fx.file("elsewhere"));
             QFile::remove(fx.file("config.ini"));
             return ::mkfifo(QFile::encodeName(fx.file("elsewhere/pipe")).constData(), 0600) == 0
                    && QFile::link(fx.file("elsewhere/pipe"), fx.file("config.ini"));
         },
         configKey, "不是普通文件", {}},
        {"config.ini of 2 MB",
         [](FixtureDb &fx) {
             Put(fx.file("config.ini"), "[Other]\nMoreSoft=1\n" + QByteArray(2 << 20, ';'));
             return true;
         },
         configKey, "大于", {}},
        {"secret.key of zero bytes, nothing sealed under it",
         [](FixtureDb &fx) {
             Put(fx.file("secret.key"), {});
             return true;
         },
         [](FixtureDb &fx) {
             EncryptSecret(QStringLiteral("a password"));
             return LastErrorLogEntry(fx);
         },
         "已重新生成", {"secret.key", dataDb, dataDb + "-wal", dataDb + "-shm"}},
        {"an .xlsx whose sheet is over the memory limit",
         [](FixtureDb &fx) {
             const char rels[] = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                 "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                 "relationships/%1\" Target=\"%2\"/></Relationships>";
             Pack(fx, "big.xlsx",
                  {{"_rels/.rels", QString::fromLatin1(rels).arg("officeDocument", "xl/workbook.xml").toUtf8()},
                   {"xl/workbook.xml", Xml("<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" "
                                           "r:id=\"rId1\"/></sheets></workbook>")},
                   {"xl/_rels/workbook.xml.rels",
                    QString::fromLatin1(rels).arg("worksheet", "worksheets/sheet1.xml").toUtf8()},
                   {"xl/worksheets/sheet1.xml",
                    "<worksheet><sheetData><row><c><v>1</v></c></row>" + QByteArray(33 << 20, ' ')
                        + "</sheetData></worksheet>"}});
             return true;
         },
         [](FixtureDb &fx) {
             WorkbookReader reader;
             WorkbookTable table;
             if (!reader.open(fx.file("big.xlsx")) || !reader.readSheet(0, &table))
                 return reader.errorText();
             return QString();
         },
         "32 MB 的上限", {}},
    };
}

} // namespace

TEST(HostileFiles, EachSaysWhatHappenedLosesNothingAndLeavesNothingBehind)
{
    for (const HostileFile &c : Cases()) {
        SCOPED_TRACE(c.what);
        FixtureDb fx;
        Put(fx.file("config.ini"), "[Other]\nMoreSoft=0\n");
        Put(fx.file("Print/ss_receipt1.fr3"), "<report/>");
        if (!c.make(fx)) {
            std::fprintf(stderr, "%s: cannot be made here, skipped\n", c.what);
            continue;
        }
        const QMap<QString, QByteArray> before = Contents(fx.path());
        const QString says = c.run(fx);
        EXPECT_TRUE(says.contains(QString::fromUtf8(c.says))) << says.toStdString();
        EXPECT_LT(says.size(), 400) << says.left(400).toStdString();
        const QMap<QString, QByteArray> after = Contents(fx.path());
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (c.changes.contains(it.key()))
                continue;
            EXPECT_TRUE(after.contains(it.key())) << "lost: " << it.key().toStdString();
            EXPECT_TRUE(after.value(it.key()) == it.value()) << "changed: " << it.key().toStdString();
        }
        for (auto it = after.begin(); it != after.end(); ++it) {
            const bool expected = before.contains(it.key()) || c.changes.contains(it.key())
                                  || it.key().startsWith(QStringLiteral("ErrorLog")) || it.key() == QStringLiteral("T_Zip");
            EXPECT_TRUE(expected) << "left behind: " << it.key().toStdString();
        }
        EXPECT_TRUE(QDir(ProgramWorkFolder()).isEmpty());
    }
}
