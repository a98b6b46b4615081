// A style saved and every format of the report engine's export written on a
// small real disk filled to 0 KB free: each says why ("磁盘空间不足") and
// leaves the earlier file byte for byte, with no temporary file beside it.
// (A style saved here was once replaced by 0 bytes while the designer said
// it saved.)
#include "receipts/report/export.h"
#include "receipts/tests/designer_fixture.h"
#include "receipts/testing/fixtures.h"
#include "receipts/ui/designer/reportdesigner.h"
#include "testsupport/guisupport.h"
#include "testsupport/smalldisk.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;
using namespace designertest;

namespace {

QStringList EntriesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

TEST(FullDisk, TheDesignersSaveSaysWhyAndTheWorkingStyleStaysByteForByte)
{
    SmallDisk disk(QStringLiteral("16m"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    QTemporaryDir print; // on the small disk
    const QString path = QDir(print.path()).filePath(QStringLiteral("ss_receipt1.fr3"));
    ASSERT_TRUE(QFile::copy(fixtures::sampleFile(QStringLiteral("Sample_Receipt.fr3")), path));
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray working = readAll(path);
    const QStringList before = EntriesIn(print.path());
    ReportDesigner d(path, fixtures::emptySources());
    ASSERT_TRUE(d.isLoaded()) << d.loadError().toStdString();
    d.show();
    DesignerDocument *doc = d.document();
    d.scene()->selectRefs({findRef(doc, QStringLiteral("Title"))});
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(d.scene(), &right);
    ASSERT_TRUE(doc->isModified());

    disk.fillUntilFree(0);
    MessageBoxAnswerer boxes;
    const QStringList said = boxes.run([&] { d.action(QStringLiteral("actSave"))->trigger(); });
    EXPECT_EQ(said, QStringList{QStringLiteral("保存失败！\n磁盘空间不足")});
    EXPECT_TRUE(readAll(path) == working) << "the working style changed";
    EXPECT_EQ(EntriesIn(print.path()), before);
    EXPECT_TRUE(doc->isModified()); // nothing was saved

    disk.release(); // with room again the same save goes through
    boxes.clear();
    EXPECT_EQ(boxes.run([&] { d.action(QStringLiteral("actSave"))->trigger(); }), QStringList());
    EXPECT_FALSE(doc->isModified());
    EXPECT_FALSE(readAll(path) == working);
    EXPECT_EQ(EntriesIn(print.path()), before);
}

TEST(FullDisk, EveryExportFormatSaysWhyAndLeavesTheEarlierFileByteForByte)
{
    SmallDisk disk(QStringLiteral("64m"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    const PreparedReport receipts = fixtures::prepareSample(QStringLiteral("Sample_Receipt.fr3"), QStringLiteral("收据"),
                                                            {fixtures::r1(), fixtures::r2(), fixtures::r3()});
    QTemporaryDir out; // on the small disk
    const QList<ExportFormat> formats{ExportFormat::Jpeg, ExportFormat::Pdf, ExportFormat::Png, ExportFormat::Bmp,
                                      ExportFormat::Gif,  ExportFormat::Tiff, ExportFormat::Xls, ExportFormat::Xlsx};
    QMap<int, QByteArray> earlier;
    for (ExportFormat f : formats) { // an earlier export of each, written while there was room
        const QString file = QDir(out.path()).filePath(QStringLiteral("收据") + exportExtension(f));
        const ExportResult made = exportReport(receipts, f, file);
        ASSERT_TRUE(made.ok) << exportFormatName(f).toStdString() << ": " << made.error.toStdString();
        earlier.insert(int(f), readAll(file));
    }
    const QStringList before = EntriesIn(out.path());
    const PreparedReport one = fixtures::prepareSample(QStringLiteral("Sample_Receipt.fr3"), QStringLiteral("收据"),
                                                       {fixtures::r2()});
    disk.fillUntilFree(0);
    for (ExportFormat f : formats) {
        SCOPED_TRACE(exportFormatName(f).toStdString());
        const QString file = QDir(out.path()).filePath(QStringLiteral("收据") + exportExtension(f));
        const ExportResult res = exportReport(one, f, file);
        EXPECT_FALSE(res.ok);
        EXPECT_TRUE(res.error.contains(QStringLiteral("磁盘空间不足"))) << res.error.toStdString();
        EXPECT_TRUE(res.error.contains(QStringLiteral("收据") + exportExtension(f))) << res.error.toStdString();
        EXPECT_TRUE(readAll(file) == earlier.value(int(f))) << "the earlier export changed";
        EXPECT_EQ(EntriesIn(out.path()), before);
    }
}
