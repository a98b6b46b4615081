// How a text object's letters reach the paper: each family a template names
// is drawn with the installed face that fits it, and a text that does not
// fit its box shows whole lines only.
#include "receipts/report/fonts.h"
#include "receipts/report/painter.h"
#include "receipts/testing/fixtures.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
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
