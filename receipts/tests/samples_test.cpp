// The factory samples: canonical on disk, no warnings, no clipped text with
// the fixtures, the expected texts, and a PNG of each for a person to look at.
#include "receipts/testing/fixtures.h"
#include "receipts/printtemplates.h"
#include "receipts/report/export.h"
#include "receipts/report/layout.h"
#include "receipts/report/painter.h"
#include "receipts/report/templateio.h"
#include "receipts/reportfunctions.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace report;

namespace {

// Order matters: index s in this list also picks kinds[s] in the render test, so each sample gets
// its matching title suffix.
const QStringList kSamples{QStringLiteral("Sample_Receipt.fr3"), QStringLiteral("Sample_Deposit_S.fr3"),
                           QStringLiteral("Sample_Deposit_T.fr3")};

// Joins the text of every draw item on every page, one item per line, so tests can search for
// substrings. The newline after each item lets a check like "作废\n" match an item whose text ends
// there.
QString allText(const PreparedReport &r)
{
    QString s;
    for (const PreparedPage &p : r.pages)
        for (const DrawItem &it : p.items)
            s += it.text + QLatin1Char('\n');
    return s;
}

// Collects "name=text" for each Memo item whose text textClipped reports as not fitting its rect
// with that item's page font. Other object kinds are never checked.
QStringList clippedTexts(const PreparedReport &r)
{
    QStringList out;
    for (const PreparedPage &p : r.pages)
        for (const DrawItem &it : p.items)
            if (it.object->kind == ObjectKind::Memo && textClipped(*it.object, p.fontOf(it), it.rect, it.text))
                out.append(it.object->name + QStringLiteral("=") + it.text);
    return out;
}

} // namespace

TEST(Samples, AreInTheWritersCanonicalForm)
{
    for (const QString &name : kSamples) {
        QFile f(fixtures::sampleFile(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = f.readAll();
        f.close();
        // Parsing the raw bytes, rather than calling loadTemplate, keeps the exact file content
        // for comparison with the serializer's output.
        LoadResult r = parseTemplate(bytes);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        const QByteArray canonical = serializeTemplate(r.tmpl);
        // With PROPFEE_REWRITE_SAMPLES set, a non-canonical sample is rewritten in place and its
        // comparisons are skipped for that run. Without the variable, any difference fails below.
        if (qEnvironmentVariableIsSet("PROPFEE_REWRITE_SAMPLES") && canonical != bytes) {
            ASSERT_TRUE(saveTemplate(r.tmpl, fixtures::sampleFile(name)));
            continue;
        }
        EXPECT_EQ(canonical, bytes) << name.toStdString() << " is not canonical";
        // The file on disk must also equal the built-in bytes from FactorySampleBytes, so the two
        // must change together.
        EXPECT_EQ(bytes, FactorySampleBytes(name)) << "the built-in copy differs";
    }
}

struct SampleCase {
    const char *fixture;
    fixtures::Receipt receipt;
    // When true, emptySources() is used instead of sources(receipt), and the default receipt goes
    // unused.
    bool empty = false;
};

TEST(Samples, RenderEveryFixtureWithoutWarningsOrClippedText)
{
    const QList<SampleCase> cases{{"R1", fixtures::r1()}, {"R2", fixtures::r2()}, {"R3", fixtures::r3()},
                                  {"empty", fixtures::Receipt(), true}};
    const QStringList kinds{QStringLiteral("收据"), QStringLiteral("收押金"), QStringLiteral("退押金")};
    for (int s = 0; s < kSamples.size(); ++s) {
        LoadResult lr = loadTemplate(fixtures::sampleFile(kSamples[s]));
        ASSERT_TRUE(lr.ok()) << lr.error.toStdString();
        EXPECT_TRUE(lr.tmpl.warnings.isEmpty()) << lr.tmpl.warnings.join(QLatin1Char('\n')).toStdString();
        for (const SampleCase &c : cases) {
            SCOPED_TRACE(kSamples[s].toStdString() + " " + c.fixture);
            // Each case gets its own copy, so setTitle does not alter the loaded template that
            // later cases reuse.
            Template t = lr.tmpl;
            setTitle(t, fixtures::kCompany + kinds[s]);
            PreparedReport rep;
            const DataSources data = c.empty ? fixtures::emptySources() : fixtures::sources(c.receipt);
            prepareReport(t, data, &ReceiptReportFunctions(), rep, true);
            // Every sample must fit on exactly one page with every fixture, including the empty
            // one.
            ASSERT_EQ(rep.pages.size(), 1);
            EXPECT_TRUE(rep.warnings.isEmpty()) << rep.warnings.join(QLatin1Char('\n')).toStdString();
            // clippedTexts is called a second time only to build the failure message.
            EXPECT_TRUE(clippedTexts(rep).isEmpty()) << clippedTexts(rep).join(QLatin1Char('\n')).toStdString();
            const QString text = allText(rep);
            EXPECT_TRUE(text.contains(fixtures::kCompany + kinds[s]));
            // With no data, the void mark must not appear at all. With data, it appears as its own
            // line exactly when voidBy is non-empty.
            if (c.empty) {
                EXPECT_FALSE(text.contains(QStringLiteral("作废")));
            } else {
                EXPECT_TRUE(text.contains(c.receipt.billCode));
                EXPECT_TRUE(text.contains(QStringLiteral("2023年08月18日")));
                EXPECT_TRUE(text.contains(QStringLiteral("3-2-101")));
                EXPECT_TRUE(text.contains(QStringLiteral("张三")));
                EXPECT_EQ(text.contains(QStringLiteral("作废\n")), !c.receipt.voidBy.isEmpty());
                // R3 is the only fixture expected to show a negative amount in words. R1 and R2
                // both expect the same positive amount.
                if (QLatin1String(c.fixture) == QLatin1String("R3"))
                    EXPECT_TRUE(text.contains(QStringLiteral("负伍佰元整")));
                else
                    EXPECT_TRUE(text.contains(QStringLiteral("柒佰陆拾柒元叁角")));
            }
            // The name is the sample name without its four-character ".fr3" suffix, an underscore
            // and the fixture, e.g. Sample_Receipt_R1.png.
            const QString png = fixtures::outputDir() + QStringLiteral("/") + kSamples[s].chopped(4)
                                + QStringLiteral("_") + QLatin1String(c.fixture) + QStringLiteral(".png");
            ExportResult er = exportReport(rep, ExportFormat::Png, png);
            EXPECT_TRUE(er.ok) << er.error.toStdString();
        }
    }
}
