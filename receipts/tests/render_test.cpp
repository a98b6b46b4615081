// Positions and drawing: R1 on the receipt sample to PDF and PNG, checked with
// poppler's tools and by sampling pixels.
#include "receipts/testing/fixtures.h"
#include "receipts/testing/tools.h"
#include "receipts/report/export.h"
#include "receipts/report/layout.h"
#include "receipts/report/templateio.h"
#include "receipts/reportfunctions.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

namespace {

PreparedReport receiptR1()
{
    // The Sample_Receipt.fr3 template filled with the R1 fixture data.
    return fixtures::prepareSample(QStringLiteral("Sample_Receipt.fr3"), QStringLiteral("收据"), {fixtures::r1()});
}

// Returns the rectangle of the first item on page one with that object name, or an empty rect when
// none matches, which the cell test rejects with isValid.
QRectF itemRect(const PreparedReport &rep, const QString &name)
{
    for (const DrawItem &it : rep.pages.first().items)
        if (it.object->name == name)
            return it.rect;
    return {};
}

struct Word {
    QRectF box;
    QString text;
};

// Runs pdftotext -bbox to standard output and takes each word element's four coordinates and its
// text. The coordinates are in points, with y measured down from the top of the page.
QList<Word> bboxWords(const QString &pdf)
{
    const QString html = fixtures::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression re(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Word> out;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out.append({QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                           QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                    m.captured(5)});
    }
    return out;
}

} // namespace

TEST(Rendering, PdfHasTheSizeEmbeddedFontsAndTextInsideItsBoxes)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("r1.pdf"));
    const PreparedReport rep = receiptR1();
    ASSERT_TRUE(exportReport(rep, ExportFormat::Pdf, pdf).ok);

    const QString info = fixtures::runTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    // 683.15 x 396.85 points is 241 x 140 mm at 72 points per inch.
    EXPECT_NEAR(size.captured(1).toDouble(), 683.15, 0.5);
    EXPECT_NEAR(size.captured(2).toDouble(), 396.85, 0.5);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("PDF version:\\s+1.6")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+QEL"))));

    const QString fonts = fixtures::runTool(QStringLiteral("pdffonts"), {pdf});
    // mid(2) skips the header and the dashed rule. The pattern requires the emb and uni columns to
    // read yes, while sub may read either.
    const QStringList rows = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(rows.isEmpty()) << fonts.toStdString();
    for (const QString &row : rows)
        EXPECT_TRUE(row.contains(QRegularExpression(QStringLiteral("\\s+yes\\s+(yes|no)\\s+yes\\s+")))) << row.toStdString();

    const QList<Word> words = bboxWords(pdf);
    struct Expect {
        const char *memo;
        QString text;
    };
    const QList<Expect> expects{{"mBillCode", QStringLiteral("SK20230818001")},
                                {"fCapitals", QStringLiteral("柒佰陆拾柒元叁角")},
                                {"mOwner", QStringLiteral("张三")},
                                {"fTotal", QStringLiteral("767.30")},
                                {"Title", fixtures::kCompany + QStringLiteral("收据")}};
    for (const Expect &e : expects) {
        SCOPED_TRACE(e.memo);
        const QRectF px = itemRect(rep, QLatin1String(e.memo));
        // Item rects are in pixels at 96 per inch; scaling by 0.75 gives PDF points at 72 per
        // inch.
        const QRectF pt(px.x() * 0.75, px.y() * 0.75, px.width() * 0.75, px.height() * 0.75);
        bool found = false;
        for (const Word &w : words)
            if (w.text.contains(e.text)) {
                found = true;
                // Every word containing the text must lie inside its item, allowing an overhang of
                // up to 1.5 points on each side.
                EXPECT_TRUE(pt.adjusted(-1.5, -1.5, 1.5, 1.5).contains(w.box))
                    << "word " << w.text.toStdString() << " at " << w.box.x() << "," << w.box.y() << " "
                    << w.box.width() << "x" << w.box.height() << " outside " << pt.x() << "," << pt.y() << " "
                    << pt.width() << "x" << pt.height();
            }
        EXPECT_TRUE(found) << e.text.toStdString();
    }
}

TEST(Rendering, PngHasThePageSizeFramesWhereExpectedAndWhiteElsewhere)
{
    const PreparedReport rep = receiptR1();
    const QImage img = renderPage(rep.pages.first());
    // 683.15 / 0.75 = 910.9 and 396.85 / 0.75 = 529.1, rounded to 911 x 529 pixels.
    EXPECT_EQ(img.size(), QSize(911, 529));
    EXPECT_EQ(img.pixel(3, 3), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(900, 520), qRgb(255, 255, 255));
    // the framed header cell 序号: its top and left edges are dark
    const QRectF cell = itemRect(rep, QStringLiteral("h0"));
    ASSERT_TRUE(cell.isValid());
    // Dark means a gray value below 128 in any of the 3 x 3 pixels around the point.
    auto dark = [&](double x, double y) {
        // a line may fall on the pixel before or after the exact coordinate
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (qGray(img.pixel(int(x) + dx, int(y) + dy)) < 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(dark(cell.center().x(), cell.top()));
    EXPECT_TRUE(dark(cell.left(), cell.center().y()));
    EXPECT_TRUE(dark(cell.center().x(), cell.bottom()));
    // 9 pixels right of centre and 3.5 below the top edge lies inside the cell, clear of both the
    // frame and the text.
    EXPECT_FALSE(dark(cell.center().x() + 9, cell.top() + 3.5)); // inside, above the text
}
