// Band layout on the round-number fixture: 15 rows per page.
#include "receipts/testing/fixtures.h"
#include "receipts/report/layout.h"
#include "receipts/reportfunctions.h"

#include <gtest/gtest.h>

using namespace report;

namespace {

// "PH", "CH", "MD", "FT" per page, in drawing order, with each band's text.
QStringList bandsOn(const PreparedPage &p)
{
    // Collects each draw item's text in drawing order, so the tests can tell bands apart by each
    // text's two-letter prefix and can check which band comes first.
    QStringList out;
    for (const DrawItem &it : p.items)
        out.append(it.text);
    return out;
}

// Matches on the prefix only, so a row text such as "MD 16 收费项目16" counts as one MD band whatever
// follows the prefix.
int count(const QStringList &l, const QString &prefix)
{
    return int(std::count_if(l.begin(), l.end(), [&](const QString &s) { return s.startsWith(prefix); }));
}

// Prepares a fresh report from n fixture lines; the trailing true is the flag the append test
// passes only on its first preparation.
PreparedReport prepareLines(int n, const Template &t = fixtures::layoutTemplate())
{
    PreparedReport rep;
    prepareReport(t, fixtures::sources(fixtures::lines(n)), &ReceiptReportFunctions(), rep, true);
    return rep;
}

} // namespace

// rowsPerPage and footerOnPage hold one entry per expected page, and their size is also the
// expected page count.
struct PagingCase {
    int lines;
    QList<int> rowsPerPage;
    QList<bool> footerOnPage;
};

TEST(Layout, OverflowRepeatsTheColumnHeaderAndPlacesTheFooterLast)
{
    // Fifteen rows fill a page; at exactly 15 the footer spills onto an extra page with no rows,
    // while 13 rows leave room for it, so 28 splits as 15 and 13 and 30 as 15, 15 and a footer
    // page.
    const QList<PagingCase> cases{
        {0, {0}, {true}},
        {3, {3}, {true}},
        {15, {15, 0}, {false, true}}, // the footer does not fit after 15 rows
        {13, {13}, {true}},
        {28, {15, 13}, {false, true}},
        {30, {15, 15, 0}, {false, false, true}},
    };
    for (const PagingCase &c : cases) {
        // Tags any failure with the line count of the case being checked.
        SCOPED_TRACE(c.lines);
        const PreparedReport rep = prepareLines(c.lines);
        // Stops the case here, so the loop below never indexes rowsPerPage or footerOnPage past
        // their end.
        ASSERT_EQ(rep.pages.size(), c.rowsPerPage.size());
        for (int p = 0; p < rep.pages.size(); ++p) {
            const QStringList b = bandsOn(rep.pages[p]);
            EXPECT_EQ(count(b, QStringLiteral("PH")), 1);
            EXPECT_EQ(b.first().left(2), QStringLiteral("PH"));
            EXPECT_EQ(count(b, QStringLiteral("MD")), c.rowsPerPage[p]);
            // The column header repeats on every page that has rows, and also appears on the first
            // page of an empty receipt, but not on a trailing footer-only page.
            EXPECT_EQ(count(b, QStringLiteral("CH")), c.rowsPerPage[p] > 0 || p == 0 ? 1 : 0);
            EXPECT_EQ(count(b, QStringLiteral("FT")), c.footerOnPage[p] ? 1 : 0);
            // nothing below the body
            for (const DrawItem &it : rep.pages[p].items)
                EXPECT_LE(it.rect.bottom(), 10 * kPxPerMm + 400 + 0.01);
        }
    }
}

TEST(Layout, LineNumbersContinueAcrossPagesAndPageNumbersCountPerReceipt)
{
    // With 15 rows on page one, the second page starts at row 16, which shows line numbers keep
    // counting across the break.
    PreparedReport rep = prepareLines(28);
    EXPECT_TRUE(bandsOn(rep.pages[1]).contains(QStringLiteral("MD 16 收费项目16")));
    EXPECT_EQ(bandsOn(rep.pages[0]).first(), QStringLiteral("PH SK20230818128 1/2"));
    EXPECT_EQ(bandsOn(rep.pages[1]).first(), QStringLiteral("PH SK20230818128 2/2"));
}

TEST(Layout, AppendedReceiptsStartOnNewPagesInOrderWithTheirOwnNumbers)
{
    // One preparer fills the same report three times; the true first call begins it and each false
    // call appends a receipt after the pages already there.
    const Preparer prep(fixtures::layoutTemplate(), &ReceiptReportFunctions());
    PreparedReport rep;
    ASSERT_TRUE(prep.prepare(fixtures::sources(fixtures::r1()), rep, true));
    ASSERT_TRUE(prep.prepare(fixtures::sources(fixtures::lines(28)), rep, false));
    ASSERT_TRUE(prep.prepare(fixtures::sources(fixtures::r3()), rep, false));
    // The first and third receipts take one page each and the 28-line receipt takes two, so four
    // pages in all.
    ASSERT_EQ(rep.pages.size(), 4);
    EXPECT_EQ(bandsOn(rep.pages[0]).first(), QStringLiteral("PH SK20230818001 1/1"));
    EXPECT_EQ(bandsOn(rep.pages[1]).first(), QStringLiteral("PH SK20230818128 1/2"));
    EXPECT_EQ(bandsOn(rep.pages[2]).first(), QStringLiteral("PH SK20230818128 2/2"));
    EXPECT_EQ(bandsOn(rep.pages[3]).first(), QStringLiteral("PH SK20230818003 1/1"));
    // Receipt indices count from zero, so the fourth page belongs to the third receipt, index 2.
    EXPECT_EQ(rep.pages[3].receipt, 2);
    EXPECT_EQ(rep.receipts, 3);
}

TEST(Layout, MasterOnTheHeaderWithDetailOnTheLines)
{
    Template t = fixtures::layoutTemplate();
    // Makes the header a master band over the header dataset and turns the row band into its
    // detail band, so the rows print once under the single master record.
    for (Band *b : t.bands()) {
        if (b->kind == BandKind::Header) {
            b->kind = BandKind::MasterData; // master on the header dataset
            b->dataSet = QStringLiteral("frxDBDataset1");
            b->reprintOnNewPage = false;
        } else if (b->kind == BandKind::MasterData) {
            b->kind = BandKind::DetailData;
        }
    }
    const PreparedReport rep = prepareLines(3, t);
    const QStringList b = bandsOn(rep.pages.first());
    EXPECT_EQ(count(b, QStringLiteral("CH")), 1);
    EXPECT_EQ(count(b, QStringLiteral("MD")), 3);
    EXPECT_EQ(count(b, QStringLiteral("FT")), 1);
}

TEST(Layout, ABandTallerThanThePageGivesOnePageAndAWarning)
{
    Template t = fixtures::layoutTemplate();
    // The row band becomes taller than a page, so no row can ever fit.
    for (Band *b : t.bands())
        if (b->kind == BandKind::MasterData)
            b->height = 5000;
    const PreparedReport rep = prepareLines(1, t);
    EXPECT_LE(rep.pages.size(), 2);
    EXPECT_FALSE(rep.warnings.isEmpty());
    // many such rows still end: one page per row at most
    const PreparedReport many = prepareLines(50, t);
    // Fifty over-tall rows give at most one page each, plus one, so layout still ends.
    EXPECT_LE(many.pages.size(), 51);
}

TEST(Layout, InvisibleBandsAndObjectsAreSkipped)
{
    Template t = fixtures::layoutTemplate();
    // Hides the footer band and the header's first object, the one whose text carries the CH
    // prefix.
    for (Band *b : t.bands())
        if (b->kind == BandKind::Footer)
            b->visible = false;
        else if (b->kind == BandKind::Header)
            b->objects.first().visible = false;
    const QStringList b = bandsOn(prepareLines(3, t).pages.first());
    EXPECT_EQ(count(b, QStringLiteral("FT")), 0);
    EXPECT_EQ(count(b, QStringLiteral("CH")), 0);
    EXPECT_EQ(count(b, QStringLiteral("MD")), 3);
}

// A lines field outside its band reads the dataset's first row: in the
// footer after the rows, and in the page header of a page that breaks among
// them.
TEST(Layout, ALinesFieldOutsideItsBandReadsTheFirstRow)
{
    Template t = fixtures::layoutTemplate();
    for (Band *b : t.bands()) {
        if (b->kind == BandKind::Footer)
            b->objects.first().text = QStringLiteral("FT [frxDBDataset2.\"名称\"]");
        if (b->kind == BandKind::PageHeader)
            b->objects.first().text += QStringLiteral(" [frxDBDataset2.\"名称\"]");
    }
    PreparedReport r1;
    prepareReport(t, fixtures::sources(fixtures::r1()), &ReceiptReportFunctions(), r1, true);
    EXPECT_TRUE(bandsOn(r1.pages.first()).contains(QStringLiteral("FT 物业费")))
        << bandsOn(r1.pages.first()).join(QLatin1Char('|')).toStdString();
    const PreparedReport many = prepareLines(28, t);
    ASSERT_EQ(many.pages.size(), 2);
    // The second page's header shows row 1's name rather than the row at the break.
    EXPECT_EQ(bandsOn(many.pages[1]).first(), QStringLiteral("PH SK20230818128 2/2 收费项目1"));
    EXPECT_TRUE(bandsOn(many.pages[1]).contains(QStringLiteral("FT 收费项目1")));
}
