// Each export format writes a file a standard tool opens.
#include "receipts/testing/fixtures.h"
#include "receipts/testing/tools.h"
#include "receipts/report/export.h"
#include "receipts/report/layout.h"
#include "receipts/report/templateio.h"
#include "receipts/reportfunctions.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

namespace {

PreparedReport threeReceipts()
{
    return fixtures::prepareSample(QStringLiteral("Sample_Receipt.fr3"), QStringLiteral("收据"),
                                   {fixtures::r1(), fixtures::r2(), fixtures::r3()});
}

} // namespace

struct FormatCase {
    ExportFormat format;
    const char *fileWord; // what `file` says
};

// Three receipts stack into one image 911 wide and 1587 tall, three pages of 529 rows each (the
// same 529 the long-stack test multiplies by 80), for every image format.
TEST(Exports, EveryImageFormatOpensInAStandardToolAtTheStackedSize)
{
    QTemporaryDir dir;
    // Asserting three pages first keeps a size mismatch below from hiding a wrong page count.
    const PreparedReport rep = threeReceipts();
    ASSERT_EQ(rep.pages.size(), 3);
    const QList<FormatCase> cases{{ExportFormat::Jpeg, "JPEG"}, {ExportFormat::Png, "PNG"}, {ExportFormat::Bmp, "bitmap"},
                                  {ExportFormat::Tiff, "TIFF"}, {ExportFormat::Gif, "GIF image data, version 89a"}};
    // Permissions are keyed by the format's int value and compared afterwards against the PNG
    // entry, so a format that writes its file with different modes shows up by name.
    QHash<int, QFileDevice::Permissions> modes;
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(exportFormatName(c.format).toStdString());
        const QString file = dir.filePath(QStringLiteral("three") + exportExtension(c.format));
        const ExportResult res = exportReport(rep, c.format, file);
        ASSERT_TRUE(res.ok) << res.error.toStdString();
        EXPECT_EQ(res.files, QStringList{file});
        modes.insert(int(c.format), QFileInfo(file).permissions());
        QImageReader reader(file);
        // The reader's error string is printed so an unreadable file is told apart from one of the
        // wrong size.
        EXPECT_EQ(reader.size(), QSize(911, 1587)) << reader.errorString().toStdString();
        const QString fileOut = fixtures::runTool(QStringLiteral("file"), {file});
        EXPECT_TRUE(fileOut.contains(QLatin1String(c.fileWord))) << fileOut.toStdString();
        if (c.format == ExportFormat::Tiff) {
            const QString info = fixtures::runTool(QStringLiteral("tiffinfo"), {file});
            EXPECT_TRUE(info.contains(QStringLiteral("Image Width: 911 Image Length: 1587"))) << info.toStdString();
            EXPECT_TRUE(info.contains(QStringLiteral("LZW"))) << info.toStdString();
        }
        if (c.format == ExportFormat::Gif) {
            const QString info = fixtures::runTool(QStringLiteral("giftext"), {file});
            EXPECT_TRUE(info.contains(QStringLiteral("Width = 911, Height = 1587"))) << info.toStdString();
        }
        if (c.format == ExportFormat::Jpeg) {
            QImage img(file);
            // 96 dots per inch divided by 0.0254 metres per inch is about 3779.5 dots per metre,
            // hence 3780 with a tolerance of one.
            EXPECT_NEAR(img.dotsPerMeterX(), 3780, 1); // 96 dpi
        }
    }
    // every image is created alike: readable by whoever may read the others
    for (auto it = modes.cbegin(); it != modes.cend(); ++it)
        EXPECT_EQ(it.value(), modes.value(int(ExportFormat::Png))) << exportFormatName(ExportFormat(it.key())).toStdString();
}

TEST(Exports, PdfHoldsEveryPage)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("three.pdf"));
    ASSERT_TRUE(exportReport(threeReceipts(), ExportFormat::Pdf, file).ok);
    const QString info = fixtures::runTool(QStringLiteral("pdfinfo"), {file});
    // The pattern needs whitespace, then a 3, then a newline, so a count such as 30 or 31 does not
    // pass.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();
    const QString xmp = fixtures::runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), file});
    // The XMP metadata is read with pdfinfo's -meta switch, separately from the page count above.
    EXPECT_TRUE(xmp.contains(QStringLiteral("QEL PDF export"))) << xmp.toStdString();
    EXPECT_TRUE(xmp.contains(QStringLiteral("<pdf:Producer>QEL</pdf:Producer>")));
}

// Eighty pages at 529 rows each make 42320 rows, above the 30000 limit, so the PNG must come out
// as two files.
TEST(Exports, LongStacksSplitAtThirtyThousandPixels)
{
    QTemporaryDir dir;
    PreparedReport one = threeReceipts();
    PreparedReport many;
    // Pages repeat r1, r2, r3 in turn, since the index modulo 3 picks one of the three prepared
    // pages.
    for (int i = 0; i < 80; ++i)
        many.pages.append(one.pages[i % 3]);
    const QString file = dir.filePath(QStringLiteral("many.png"));
    const ExportResult res = exportReport(many, ExportFormat::Png, file);
    ASSERT_TRUE(res.ok) << res.error.toStdString();
    ASSERT_EQ(res.files.size(), 2);
    // The second file takes a _2 suffix before the extension of the requested name.
    EXPECT_EQ(res.files[1], dir.filePath(QStringLiteral("many_2.png")));
    const int first = QImageReader(res.files[0]).size().height();
    const int second = QImageReader(res.files[1]).size().height();
    EXPECT_LE(first, 30000);
    // The two heights together equal every page's rows, so no page is dropped or repeated at the
    // split.
    EXPECT_EQ(first + second, 80 * 529);
}

TEST(Exports, OnePerPageNamesEachPageAndFailuresAreReported)
{
    QTemporaryDir dir;
    ExportOptions o;
    o.onePerPage = true;
    // With onePerPage each page gets its own file, numbered from _1 before the extension.
    const ExportResult res = exportReport(threeReceipts(), ExportFormat::Png, dir.filePath(QStringLiteral("p.png")), o);
    ASSERT_TRUE(res.ok);
    EXPECT_EQ(res.files, (QStringList{dir.filePath(QStringLiteral("p_1.png")), dir.filePath(QStringLiteral("p_2.png")),
                                      dir.filePath(QStringLiteral("p_3.png"))}));
    // A plain file named blocker is used as a directory in the paths below, so no file can be
    // created under it.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // PNG, GIF and PDF must each report the failure with ok false and a non-empty error, not just
    // return quietly.
    for (ExportFormat f : {ExportFormat::Png, ExportFormat::Gif, ExportFormat::Pdf}) {
        const ExportResult bad = exportReport(threeReceipts(), f, dir.filePath(QStringLiteral("blocker/x")) + exportExtension(f));
        EXPECT_FALSE(bad.ok);
        EXPECT_FALSE(bad.error.isEmpty());
    }
    // A report with no pages is also reported as not ok.
    EXPECT_FALSE(exportReport(PreparedReport(), ExportFormat::Png, dir.filePath(QStringLiteral("e.png"))).ok);
}
