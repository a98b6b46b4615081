// Template files: the spellings real files use read alike, unknown parts kept,
// hostile input refused cleanly and fast.
#include "receipts/testing/fixtures.h"
#include "receipts/report/templateio.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

namespace {

// Builds a minimal report: one page of 241 by 140 with one master data band at Top 10. rootExtra
// is pasted into the root element's attributes, so it has to begin with a space.
QByteArray wrap(const QByteArray &bandContent, const QByteArray &rootExtra = {})
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"1.0\"" + rootExtra
         + "><TfrxReportPage Name=\"Page1\" PaperWidth=\"241\" PaperHeight=\"140\">"
           "<TfrxMasterData Name=\"MasterData1\" Top=\"10\" Height=\"20\" DataSet=\"frxDBDataset2\">"
         + bandContent + "</TfrxMasterData></TfrxReportPage></TfrxReport>";
}

// Callers must pass a parsed template whose first band holds at least one object.
const ReportObject &firstObject(const Template &t)
{
    return t.bands().first()->objects.first();
}

} // namespace

struct SpellingCase {
    const char *name;
    QByteArray memo;
    QString text;
    int frame;
    double left;
};

TEST(TemplateIo, RealFileSpellingsReadAlike)
{
    // Each spelling must yield the same fields. &#34; becomes a quote, a comma decimal reads as a
    // point (13,5 gives 13.5), and a Frame.Typ list reads as the mask its integer form gives: 15
    // for all four sides and 9 for left and bottom.
    const QList<SpellingCase> cases{
        {"Text", "<TfrxMemoView Name=\"m\" Left=\"13.5\" Text=\"甲[frxDBDataset1.&#34;单据编号&#34;]\"/>", QStringLiteral("甲[frxDBDataset1.\"单据编号\"]"), 0, 13.5},
        {"Memo.UTF8W", "<TfrxMemoView Name=\"m\" Left=\"13,5\" Memo.UTF8W=\"甲乙\"/>", QStringLiteral("甲乙"), 0, 13.5},
        {"Memo.UTF8 as bytes", "<TfrxMemoView Name=\"m\" Memo.UTF8=\"\xC3\xA7\xC2\x94\xC2\xB2\"/>", QStringLiteral("甲"), 0, 0},
        {"Memo.Text", "<TfrxMemoView Name=\"m\" Memo.Text=\"丙\"/>", QStringLiteral("丙"), 0, 0},
        {"Frame.Typ integer", "<TfrxMemoView Name=\"m\" Frame.Typ=\"15\"/>", {}, 15, 0},
        {"Frame.Typ list", "<TfrxMemoView Name=\"m\" Frame.Typ=\"ftLeft, ftRight, ftTop, ftBottom\"/>", {}, 15, 0},
        {"Frame.Typ partial list", "<TfrxMemoView Name=\"m\" Frame.Typ=\"ftLeft, ftBottom\"/>", {}, 9, 0},
        {"comma decimals", "<TfrxMemoView Name=\"m\" Left=\"13,22834646\"/>", {}, 0, 13.22834646},
    };
    for (const SpellingCase &c : cases) {
        SCOPED_TRACE(c.name);
        LoadResult r = parseTemplate(wrap(c.memo));
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        const ReportObject &o = firstObject(r.tmpl);
        EXPECT_EQ(o.text, c.text);
        EXPECT_EQ(o.frame.typ, c.frame);
        EXPECT_NEAR(o.left, c.left, 1e-9);
    }
}

TEST(TemplateIo, DataAwareMemoAndBooleansBothWays)
{
    // WordWrap uses 0 while the other flags use True and False in the same element, so both
    // spellings must be read.
    LoadResult r = parseTemplate(wrap("<TfrxMemoView Name=\"m\" DataSet=\"frxDBDataset2\" DataField=\"金额\" WordWrap=\"0\" HideZeros=\"True\" AllowExpressions=\"False\"/>"));
    ASSERT_TRUE(r.ok());
    const ReportObject &o = firstObject(r.tmpl);
    EXPECT_EQ(o.dataSet, QStringLiteral("frxDBDataset2"));
    EXPECT_EQ(o.dataField, QStringLiteral("金额"));
    EXPECT_FALSE(o.wordWrap);
    EXPECT_TRUE(o.hideZeros);
    EXPECT_FALSE(o.allowExpressions);
}

TEST(TemplateIo, UnknownPartsSurviveAndTheSecondSaveIsIdentical)
{
    // The root gets the script as an attribute with encoded CR LF line ends, next to an unknown
    // root attribute. The band holds an unknown child element, an event attribute and a bar code
    // object.
    const QByteArray src = wrap(
        "<TfrxMemoView Name=\"m\" Text=\"x\" Font.Charset=\"134\" OnBeforePrint=\"mOnBeforePrint\"><Highlight Color=\"255\"/></TfrxMemoView>"
        "<TfrxBarCodeView Name=\"Bar1\" Left=\"5\" Top=\"2\" Width=\"100\" Height=\"30\" BarType=\"bcCode128\" Expression=\"x\"/>",
        " ScriptText.Text=\"begin&#13;&#10;  DeleteFile('a');&#13;&#10;end.\" Custom.Thing=\"keep me\"");
    LoadResult first = parseTemplate(src);
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(first.tmpl.hasScript());
    const QByteArray saved1 = serializeTemplate(first.tmpl);
    // Each unknown attribute, element and object kind must come back out on save, even though the
    // model does not interpret it.
    for (const char *kept : {"Font.Charset=\"134\"", "OnBeforePrint=\"mOnBeforePrint\"", "<Highlight Color=\"255\"/>",
                             "TfrxBarCodeView", "BarType=\"bcCode128\"", "Custom.Thing=\"keep me\"", "DeleteFile('a');"})
        EXPECT_TRUE(saved1.contains(kept)) << kept;
    LoadResult second = parseTemplate(saved1);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.tmpl.scriptText, first.tmpl.scriptText);
    // Parsing a saved template and saving it again must give identical bytes, so a second load and
    // save is a fixed point.
    EXPECT_EQ(serializeTemplate(second.tmpl), saved1);
}

TEST(TemplateIo, SaveIsAtomicAndRoundTrips)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.fr3"));
    LoadResult r = loadTemplate(fixtures::sampleFile(QStringLiteral("Sample_Receipt.fr3")));
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(saveTemplate(r.tmpl, path));
    LoadResult back = loadTemplate(path);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(serializeTemplate(back.tmpl), serializeTemplate(r.tmpl));
    QString err;
    // Saving into a folder that does not exist fails and fills the error text.
    EXPECT_FALSE(saveTemplate(r.tmpl, dir.filePath(QStringLiteral("no/such/folder/a.fr3")), &err));
    EXPECT_FALSE(err.isEmpty());
}

struct BadCase {
    const char *name;
    QByteArray bytes;
    LoadResult::Status status;
    bool warningOnly = false;
};

TEST(TemplateIo, HostileInputEndsInADefinedResultWithinLimits)
{
    // More than 17 MB of spaces behind an unclosed root; the next inputs test limits on object
    // count (6000) and nesting depth (100).
    QByteArray big(17 * 1024 * 1024, ' ');
    big.prepend("<TfrxReport>");
    QByteArray many = "<TfrxReport><TfrxReportPage><TfrxMasterData>";
    for (int i = 0; i < 6000; ++i)
        many += "<TfrxMemoView Name=\"m\"/>";
    many += "</TfrxMasterData></TfrxReportPage></TfrxReport>";
    QByteArray deep = "<TfrxReport>";
    for (int i = 0; i < 100; ++i)
        deep += "<a>";
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200004e2000004e200806000000");
    const QByteArray hugePicture = wrap("<TfrxPictureView Name=\"p\" Picture.Type=\"png\" Picture.Data=\"" + png.toBase64() + "\"/>");
    // Every case must end as Malformed with an error text, except the picture case, which loads.
    // The entity case nests one entity five times inside another and must be refused, not
    // expanded.
    const QList<BadCase> cases{
        {"empty", "", LoadResult::Malformed},
        {"not XML", "this is not a template", LoadResult::Malformed},
        {"wrong root", "<html><body/></html>", LoadResult::Malformed},
        {"entity expansion", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]><TfrxReport Version=\"&b;\"/>", LoadResult::Malformed},
        {"17 MB", big, LoadResult::Malformed},
        {"6000 objects", many, LoadResult::Malformed},
        {"too deep", deep, LoadResult::Malformed},
        {"truncated", wrap("<TfrxMemoView Name=\"m\"/>").left(120), LoadResult::Malformed},
        {"no page", "<TfrxReport Version=\"1\"/>", LoadResult::Malformed},
        {"20000x20000 picture", hugePicture, LoadResult::Ok, true},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer timer;
        timer.start();
        LoadResult r = parseTemplate(c.bytes);
        // A guard against a runaway parse, not a speed figure (benchmarks measure speed):
        // the bound only has to hold on a loaded machine under the sanitizers.
        EXPECT_LT(timer.elapsed(), 20000);
        EXPECT_EQ(r.status, c.status) << r.error.toStdString();
        if (c.status != LoadResult::Ok) {
            EXPECT_FALSE(r.error.isEmpty());
        }
        // Only the picture case sets warningOnly: it must load, warn, and keep no picture data.
        if (c.warningOnly) {
            EXPECT_FALSE(r.tmpl.warnings.isEmpty());
            EXPECT_TRUE(firstObject(r.tmpl).pictureData.isEmpty());
        }
    }
    // A path that does not exist is reported as Missing, separate from malformed content.
    EXPECT_EQ(loadTemplate(QStringLiteral("/no/such/file.fr3")).status, LoadResult::Missing);
}

TEST(TemplateIo, NumbersAreClampedToSaneRanges)
{
    // Every number is out of range. A paper width of 1e9 becomes 2000, a height of -5 rises to 10,
    // a band height of 1e12 drops to 10000, and a width of -3 and a NaN left both become 0; a
    // margin of 900 ends below 1000.
    LoadResult r = parseTemplate("<TfrxReport><TfrxReportPage PaperWidth=\"1e9\" PaperHeight=\"-5\" LeftMargin=\"900\">"
                                 "<TfrxMasterData Height=\"1e12\"><TfrxMemoView Width=\"-3\" Left=\"NaN\"/></TfrxMasterData>"
                                 "</TfrxReportPage></TfrxReport>");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.tmpl.page.paperWidth, 2000);
    EXPECT_EQ(r.tmpl.page.paperHeight, 10);
    EXPECT_LT(r.tmpl.page.leftMargin, 1000);
    EXPECT_EQ(r.tmpl.bands().first()->height, 10000);
    EXPECT_EQ(firstObject(r.tmpl).width, 0);
    EXPECT_EQ(firstObject(r.tmpl).left, 0);
    // Clamping is reported through the template's warnings rather than by failing the load.
    EXPECT_FALSE(r.tmpl.warnings.isEmpty());
}
