// Power loss: every routine that replaces a file by renaming a new one over
// it syncs the new file before the rename and its folder after it, so that
// after a power cut the name holds either the whole old or the whole new
// contents. The calls are taken from the process itself (filesyncs.h).
#include "filesyncs.h"

#include "admin/backuparchive.h"
#include "admin/restore.h"
#include "admin/upgradelog.h"
#include "core/auth/rememberedlogin.h"
#include "core/config/configini.h"
#include "core/db/databasefiles.h"
#include "core/export/exportsource.h"
#include "core/export/exportwriters.h"
#include "core/paths.h"
#include "core/util/durablewriter.h"
#include "receipts/printtemplates.h"
#include "receipts/report/templateio.h"
#include "testsupport/fixturedb.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

void Put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

ExportTable SmallTable()
{
    ExportTable t(QStringLiteral("收据"));
    t.addColumn({QStringLiteral("门牌号")});
    t.addColumn({QStringLiteral("金额"), 80, QStringLiteral("#,##0.00"), ExportAlign::Right});
    t.addRow(ExportRowKind::Data, {QStringLiteral("A-101"), 150.5});
    return t;
}

struct Replacement {
    const char *what;
    std::function<void(FixtureDb &)> run; // replaces at least one file of the folder
};

const QList<Replacement> &Replacements()
{
    static const QList<Replacement> all{
        {"the creation step of a program folder",
         [](FixtureDb &fx) {
             const QString folder = fx.file(QStringLiteral("new"));
             CreateMissingDatabases(folder);
             QString error;
             ASSERT_TRUE(InstallFactoryPrintTemplates(folder, &error)) << error.toStdString();
             ASSERT_TRUE(InstallUpgradeLog(folder, &error)) << error.toStdString();
         }},
        {"config.ini",
         [](FixtureDb &) { WriteConfigText(QStringLiteral("Other"), QStringLiteral("TimeServer"), QStringLiteral("a")); }},
        {"a print style saved",
         [](FixtureDb &) {
             const report::LoadResult loaded = report::parseTemplate(FactorySampleBytes(FactorySamples().first().sampleFile));
             ASSERT_TRUE(loaded.ok());
             QDir().mkpath(PrintFolder());
             QString error;
             ASSERT_TRUE(report::saveTemplate(loaded.tmpl, QDir(PrintFolder()).filePath(QStringLiteral("ss_receipt9.fr3")),
                                              &error))
                 << error.toStdString();
         }},
        {"a backup archive",
         [](FixtureDb &fx) {
             WriteBackupArchive(fx.file(QStringLiteral("backup.zip")), {{QStringLiteral("x_data.bak"), fx.dataPath()}});
         }},
        {"the print styles of a restore",
         [](FixtureDb &fx) {
             Put(QDir(PrintFolder()).filePath(QStringLiteral("ss_receipt1.fr3")), "old");
             Put(fx.file(QStringLiteral("T_Zip/ss_receipt1.fr3")), FactorySampleBytes(FactorySamples().first().sampleFile));
             RestoreSteps steps;
             steps.stopSender = [] { return true; };
             const RestoreResult r = RestoreFiles({{QStringLiteral("Print/ss_receipt1.fr3"), FoundBackupFile::PrintStyle,
                                                    fx.file(QStringLiteral("T_Zip/ss_receipt1.fr3"))}},
                                                  steps);
             ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
         }},
        {"the remembered login",
         [](FixtureDb &fx) {
             SqlConnection c = fx.data();
             StoreRememberedLogin(c, 1, QStringLiteral("管理员"));
         }},
        {"grid exports",
         [](FixtureDb &fx) {
             const ExportTable t = SmallTable();
             for (ExportFormat format : {ExportFormat::Xlsx, ExportFormat::Xls, ExportFormat::Txt, ExportFormat::Html,
                                         ExportFormat::Xml}) {
                 const QString error = WriteExportFile(format, t, WithExportExtension(fx.file(QStringLiteral("out")), format));
                 ASSERT_TRUE(error.isEmpty()) << error.toStdString();
             }
         }},
    };
    return all;
}

TEST(Durability, EveryReplacedFileIsSyncedBeforeAndAfterItsRename)
{
    for (const Replacement &r : Replacements()) {
        SCOPED_TRACE(r.what);
        FixtureDb fx;
        FileSyncRecording recording;
        r.run(fx);
        bool renamed = false;
        for (const FileSyncEvent &e : recording.events())
            renamed = renamed || (e.kind == FileSyncEvent::Rename && e.path.startsWith(QFileInfo(fx.path()).canonicalFilePath()));
        EXPECT_TRUE(renamed) << "nothing was replaced: the case tests nothing";
        EXPECT_EQ(recording.undurableRenames(fx.path()).join(u'\n').toStdString(), "");
    }
}

// A folder whose sync fails after the rename (the disk lost the write): the
// write that a power cut may undo is not said done. The durable writer
// answers with the reason, the creation of a program folder fails with it,
// and ReplaceFile says false with the errno.
TEST(Durability, AFolderSyncThatFailsIsToldNotSaidDone)
{
    TempProgramDir dir;
    Put(dir.file(QStringLiteral("b.tmp")), "b");
    FileSyncRecording recording;
    recording.failFolderSyncs(EIO);
    EXPECT_EQ(WriteFileDurably(dir.file(QStringLiteral("a.txt")), "a"), QStringLiteral("写入失败（磁盘读写出错）"));
    errno = 0;
    EXPECT_FALSE(ReplaceFile(dir.file(QStringLiteral("b.tmp")), dir.file(QStringLiteral("b.txt"))));
    EXPECT_EQ(errno, EIO);
    QString error;
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("new"))));
    EXPECT_FALSE(InstallUpgradeLog(dir.file(QStringLiteral("new")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("磁盘读写出错"))) << error.toStdString();
}

// The recording itself: a bare rename is seen as undurable, the full
// sequence as durable.
TEST(Durability, TheRecordingTellsABareRenameFromADurableOne)
{
    TempProgramDir dir;
    Put(dir.file(QStringLiteral("a.tmp")), "a");
    FileSyncRecording recording;
    ASSERT_TRUE(QFile::rename(dir.file(QStringLiteral("a.tmp")), dir.file(QStringLiteral("a.txt"))));
    EXPECT_EQ(recording.undurableRenames(dir.path()).size(), 1);
    Put(dir.file(QStringLiteral("b.tmp")), "b");
    FileSyncRecording second;
    ASSERT_TRUE(ReplaceFile(dir.file(QStringLiteral("b.tmp")), dir.file(QStringLiteral("b.txt"))));
    EXPECT_TRUE(second.undurableRenames(dir.path()).isEmpty());
}

} // namespace
