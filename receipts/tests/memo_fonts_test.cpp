// How a text object's letters reach the paper: each family a template names
// is drawn with the installed face that fits it, and a text that does not
// fit its box shows whole lines only.
#include "receipts/report/export.h"
#include "receipts/report/fonts.h"
#include "receipts/report/painter.h"
#include "receipts/testing/fixtures.h"
#include "receipts/testing/tools.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

namespace {

bool installed(const QString &family)
{
    for (const QString &f : QFontDatabase::families())
        if (f.compare(family, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QImage paintMemo(const ReportObject &o, const FontSpec &font, const QString &text, const QSize &size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    paintObject(p, o, font, QRectF(0, 0, o.width, o.height), text);
    p.end();
    return img;
}

bool rowHasInk(const QImage &img, int y)
{
    for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 200)
            return true;
    return false;
}

// The rows of ink, as [first, last] runs: one run per line of text.
QList<QPair<int, int>> inkRuns(const QImage &img)
{
    QList<QPair<int, int>> runs;
    for (int y = 0; y < img.height(); ++y) {
        if (!rowHasInk(img, y))
            continue;
        if (!runs.isEmpty() && runs.last().second == y - 1)
            runs.last().second = y;
        else
            runs.append({y, y});
    }
    return runs;
}

FontSpec cjkFont(const QString &family)
{
    FontSpec f;
    f.name = family;
    f.height = -16;
    return f;
}

} // namespace

TEST(FontFaces, EachChineseFamilyIsDrawnWithTheInstalledFaceThatFitsIt)
{
    const QString serif = QStringLiteral("Noto Serif CJK SC"), sans = QStringLiteral("Noto Sans CJK SC");
    if (!installed(serif) || !installed(sans))
        GTEST_SKIP() << "the Noto CJK faces are not installed";
    QString kai;
    for (const QString &k : {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL KaitiM GB"), QStringLiteral("KaiTi")})
        if (kai.isEmpty() && installed(k))
            kai = k;
    const struct {
        const char *family;
        QString face;
    } cases[] = {{"宋体", serif},    {"SimSun", serif}, {"新宋体", serif}, {"仿宋", serif},
                 {"仿宋_GB2312", serif}, {"黑体", sans}, {"SimHei", sans}, {"微软雅黑", sans},
                 {"Microsoft YaHei", sans}, {"楷体", kai.isEmpty() ? serif : kai}, {"楷体_GB2312", kai.isEmpty() ? serif : kai}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.family);
        EXPECT_EQ(substituteFamily(QString::fromUtf8(c.family)), c.face);
        EXPECT_EQ(QFontInfo(reportFont(cjkFont(QString::fromUtf8(c.family)))).family(), c.face);
    }
}

TEST(FontFaces, SerifAndSansFamiliesLookDifferentOnThePage)
{
    ReportObject o;
    o.width = 300;
    o.height = 40;
    const QString text = QStringLiteral("收款人：张三 壹佰元整");
    const QImage song = paintMemo(o, cjkFont(QStringLiteral("宋体")), text, QSize(300, 40));
    const QImage hei = paintMemo(o, cjkFont(QStringLiteral("黑体")), text, QSize(300, 40));
    EXPECT_FALSE(inkRuns(song).isEmpty());
    EXPECT_NE(song, hei);
    song.save(fixtures::outputDir() + QStringLiteral("/font_songti.png"));
    hei.save(fixtures::outputDir() + QStringLiteral("/font_heiti.png"));
}

// A long remark in a box that holds two and a half lines: every vertical
// alignment shows the lines that fit whole, and nothing of the next one.
TEST(MemoFitting, ATextTooLongForItsBoxShowsOnlyWholeLines)
{
    QString remark;
    while (remark.size() < 190)
        remark += QStringLiteral("本月物业费含公共区域照明及电梯维护费用，");
    remark.truncate(190);
    const FontSpec font = cjkFont(QStringLiteral("宋体"));
    for (VAlign v : {VAlign::Top, VAlign::Center, VAlign::Bottom}) {
        SCOPED_TRACE(int(v));
        ReportObject tall;
        tall.width = 400;
        tall.height = 400;
        tall.vAlign = VAlign::Top;
        const QList<QPair<int, int>> lines = inkRuns(paintMemo(tall, font, remark, QSize(400, 400)));
        ASSERT_GE(lines.size(), 4);
        // a box whose bottom cuts the third line in half
        ReportObject box = tall;
        box.vAlign = v;
        box.height = (lines[2].first + lines[2].second) / 2.0 + box.gapY;
        const QImage shown = paintMemo(box, font, remark, QSize(400, 400));
        const QList<QPair<int, int>> runs = inkRuns(shown);
        ASSERT_EQ(runs.size(), 2) << "lines shown: " << runs.size();
        for (int i = 0; i < 2; ++i) { // whole: as tall as when nothing is cut
            EXPECT_EQ(runs[i].second - runs[i].first, lines[i].second - lines[i].first) << "line " << i;
        }
        EXPECT_TRUE(textClipped(box, font, QRectF(0, 0, box.width, box.height), remark));
    }
}

// One rule sets every text in its box, on paper as on the canvas: a number
// too wide is set smaller (never below 7.5 pt) or, where even that does not
// fit, printed as "…" alone; any other cut text ends in "…" where the rest
// would go. Each case printed alone into a PDF and read back.
TEST(MemoFitting, CutTextsAreMarkedAndNumbersPrintWholeOrAsTheMarkAlone)
{
    const FontSpec font = [] {
        FontSpec f = cjkFont(QStringLiteral("宋体"));
        f.height = -13; // 10 pt, the samples' body
        return f;
    }();
    const QString ellipsis(QChar(0x2026));
    const QString remark = QStringLiteral("本月物业费含公共区域照明及电梯维护费用，另含垃圾清运与绿化养护，请于月底前缴清。");
    struct Case {
        const char *what;
        QString text;
        double width, height;
        bool wrap;
        TextFitKind kind;
        QString printedStart; // what the PDF's text begins with
        bool marked;          // ends in "…"
    };
    const Case cases[] = {
        {"a unit price in the sample's 60 px box", QStringLiteral("1234567.50"), 60.47, 22.68, true, TextFitKind::Shrunk,
         QStringLiteral("1234567.50"), false},
        {"an amount with separators and a sign", QStringLiteral("¥1,234,567.50"), 70, 22.68, true, TextFitKind::Shrunk,
         QStringLiteral("¥1,234,567.50"), false},
        {"a number that fits", QStringLiteral("767.30"), 60.47, 22.68, true, TextFitKind::Whole, QStringLiteral("767.30"),
         false},
        {"a number too wide even at the least size", QStringLiteral("1234567.50"), 30, 22.68, true, TextFitKind::Cut,
         ellipsis, true},
        {"a number in a box lower than one line", QStringLiteral("1234567.50"), 200, 6, true, TextFitKind::Cut, ellipsis,
         true},
        {"a wrapped text in a one-line box", remark, 160, 22.68, true, TextFitKind::Cut, QStringLiteral("本月"), true},
        {"a two-line box holding four", remark, 160, 40, true, TextFitKind::Cut, QStringLiteral("本月"), true},
        {"an unwrapped text too wide", remark, 160, 22.68, false, TextFitKind::Cut, QStringLiteral("本月"), true},
        {"a text that fits", QStringLiteral("张三"), 160, 22.68, true, TextFitKind::Whole, QStringLiteral("张三"), false},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ReportObject o;
        o.width = c.width;
        o.height = c.height;
        o.wordWrap = c.wrap;
        o.hAlign = HAlign::Right;
        o.vAlign = VAlign::Center;
        const TextFit fit = fitText(o, font, QRectF(0, 0, o.width, o.height), c.text);
        EXPECT_EQ(fit.kind, c.kind);
        if (c.kind == TextFitKind::Shrunk) {
            EXPECT_LT(fit.pointSize, 10.0);
            EXPECT_GE(fit.pointSize, kMinNumberPixels * 0.75);
        }
        EXPECT_EQ(textClipped(o, font, QRectF(0, 0, o.width, o.height), c.text), c.kind == TextFitKind::Cut);

        auto tmpl = std::make_shared<Template>();
        tmpl->page.paperWidth = 80;
        tmpl->page.paperHeight = 30;
        PreparedReport rep;
        PreparedPage page;
        page.source = tmpl;
        DrawItem it;
        it.object = &o; // lives until the PDF is written
        it.rect = QRectF(20, 20, o.width, o.height);
        it.text = c.text;
        it.font = &font;
        page.items.append(it);
        rep.pages.append(page);
        const QString pdf = dir.filePath(QStringLiteral("fit.pdf"));
        ASSERT_TRUE(exportReport(rep, ExportFormat::Pdf, pdf).ok);
        const QString printed =
            fixtures::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")})
                .remove(QLatin1Char('\n'))
                .remove(QLatin1Char('\f'))
                .trimmed();
        EXPECT_TRUE(printed.startsWith(c.printedStart)) << printed.toStdString();
        EXPECT_EQ(printed.endsWith(ellipsis), c.marked) << printed.toStdString();
        if (c.marked)
            EXPECT_LT(printed.size(), c.text.size() + 1) << "never the whole text and a mark";
        else
            EXPECT_EQ(printed, c.text);
    }
}
