// The print datasets over the real database: the field names templates use,
// the factory styles' files, and the snapshot of the print tables.
#include "core/db/dataaccess.h"
#include "core/db/joinviews.h"
#include "core/db/memtable.h"
#include "core/printfields.h"
#include "receipts/printdata.h"
#include "receipts/receiptprint.h"
#include "receipts/printtemplates.h"
#include "core/db/sqlconnection.h"
#include "testsupport/fixturedb.h"

#include <gtest/gtest.h>

TEST(PrintData, TheSelectListsGiveTheFieldNamesTemplatesUse)
{
    FixtureDb db;
    MemTable header, lines;
    // saleid=0 matches no receipt, so the queries yield only the columns; the test checks the
    // field names and counts, and that there are no rows.
    OpenQueryToMemTable(header, 0, gSaleViewFrom, gPrintMasterFields, QStringLiteral("saleid asc"), 0,
                        QStringLiteral("saleid=?"), {0});
    OpenQueryToMemTable(lines, 0, gSaleDetailViewFrom, gPrintDetailFields, QStringLiteral("saledetailid asc"), 0,
                        QStringLiteral("saleid=?"), {0});
    const report::DataSources s = PrintDataSources(header, lines);
    ASSERT_EQ(s.datasets.size(), 2);
    EXPECT_EQ(s.datasets[0].name, QStringLiteral("frxDBDataset1"));
    ASSERT_EQ(s.datasets[0].fields.size(), 43);
    EXPECT_EQ(s.datasets[0].fields.first(), QStringLiteral("收款日期"));
    EXPECT_EQ(s.datasets[0].fields.last(), QStringLiteral("分"));
    ASSERT_EQ(s.datasets[1].fields.size(), 27);
    EXPECT_EQ(s.datasets[1].fields[2], QStringLiteral("chargeflag"));
    EXPECT_EQ(s.datasets[1].fields[3], QStringLiteral("cycleflag"));
    EXPECT_TRUE(s.datasets[0].rows.isEmpty());
}

TEST(PrintData, EveryFactoryStyleHasATemplateThatLoads)
{
    FixtureDb db;
    QString error;
    ASSERT_TRUE(InstallFactoryPrintTemplates(db.path(), &error)) << error.toStdString();
    MemTable styles;
    OpenQueryToMemTable(styles, 0, QStringLiteral("pr_printcfg"), QStringLiteral("printcfgid,PrintFile,MydefineName,flag"),
                        QStringLiteral("defaultstyle desc,flag,curno asc"), 0, QString());
    ASSERT_EQ(styles.rowCount(), 3);
    for (int r = 0; r < styles.rowCount(); ++r) {
        const PrintTemplateLoad t = LoadPrintTemplate(styles.value(r, u"PrintFile").toString());
        EXPECT_TRUE(t.ok) << styles.value(r, u"PrintFile").toString().toStdString();
        EXPECT_EQ(styles.value(r, u"flag").toInt(), r);
        // Each loaded template must contain an object named Title.
        EXPECT_NE(t.tmpl.findObject(QStringLiteral("Title")), nullptr);
    }
}

TEST(PrintData, SnapshotKeepsKindsAndNulls)
{
    MemTable t;
    t.open({{QStringLiteral("金额"), FieldKind::Real}, {QStringLiteral("说明"), FieldKind::Text}, {QStringLiteral("n"), FieldKind::Integer}});
    // The null in the text column must come through as a null value, not as an empty text.
    const QVariant row1[] = {12.5, QVariant(), 3};
    t.appendLoadedRow(row1);
    const report::ReportDataset ds = DatasetFromMemTable(QStringLiteral("x"), t);
    ASSERT_EQ(ds.rows.size(), 1);
    EXPECT_EQ(ds.rows[0][0], report::Value::real(12.5));
    EXPECT_TRUE(ds.rows[0][1].isNull());
    EXPECT_EQ(ds.rows[0][2], report::Value::integer(3));
    EXPECT_EQ(ds.kinds[0], report::FieldKind::Real);
}

TEST(PrintData, PrintZeroLeavesOutOnlyZeroLinesSoRefundsPrint)
{
    FixtureDb db;
    SqlConnection conn = db.data();
    // Sale 7 has a zero line, a refund line and a positive line; sale 8's line must never appear,
    // because the condition binds saleid 7.
    conn.exec(QStringLiteral("insert into ss_saledetail(saledetailid,saleid,amt) values(1,7,0),(2,7,-500),(3,7,120),(4,8,5)"));
    struct Case {
        bool printZero;
        QList<double> amounts;
    };
    // PrintLinesCondition(true) drops only the 0 line and keeps -500; with false, all three lines
    // of sale 7 come back in saledetailid order.
    for (const Case &c : {Case{true, {-500, 120}}, Case{false, {0, -500, 120}}}) {
        MemTable lines;
        OpenQueryToMemTable(lines, 0, gSaleDetailViewFrom, gPrintDetailFields, QStringLiteral("saledetailid asc"), 0,
                            PrintLinesCondition(c.printZero), {7});
        QList<double> got;
        for (int r = 0; r < lines.rowCount(); ++r)
            got.append(lines.value(r, u"金额").toDouble());
        EXPECT_EQ(got, c.amounts) << c.printZero;
    }
}

// What the designer measures texts against: of the latest receipts, each
// field's longest text; older receipts beyond the limit do not count.
TEST(PrintData, TheDesignSampleHoldsTheLongestTextOfTheLatestReceipts)
{
    FixtureDb db;
    SqlConnection conn = db.data();
    // Sale 1 has the longest remark, but it is the oldest of the four receipts, so it should fall
    // outside the limit.
    conn.exec(QStringLiteral("insert into ss_sale(saleid,billcode,m_remark) values"
                             "(1,'SK1','这是一条很久以前的非常非常长的备注，不再算数'),(2,'SK2','短'),(3,'SK30','中等长度的备注'),(4,'SK4',null)"));
    conn.exec(QStringLiteral("insert into ss_saledetail(saledetailid,saleid,amt,d_remark) values(1,3,5,'说明一'),(2,4,7,'更长一些的说明')"));
    MemTable header, lines;
    // With 3 as the limit, the header holds the three latest receipts (2, 3 and 4), and sale 1 is
    // left out.
    LoadRecentPrintData(conn, header, lines, 3, 10);
    EXPECT_EQ(header.rowCount(), 3);
    const report::DataSources s = LongestValuesSample(PrintDataSources(header, lines));
    const report::ReportDataset &h = s.datasets[0];
    ASSERT_EQ(h.rows.size(), 1);
    EXPECT_EQ(h.rows[0][h.fieldIndex(QStringLiteral("备注"))], report::Value::text(QStringLiteral("中等长度的备注")));
    // SK30 is chosen because it is the longest of SK2, SK30 and SK4, not because it is the
    // largest.
    EXPECT_EQ(h.rows[0][h.fieldIndex(QStringLiteral("单据编号"))], report::Value::text(QStringLiteral("SK30")));
    const report::ReportDataset &l = s.datasets[1];
    ASSERT_EQ(l.rows.size(), 1);
    EXPECT_EQ(l.rows[0][l.fieldIndex(QStringLiteral("说明"))], report::Value::text(QStringLiteral("更长一些的说明")));
    // For number fields the sample takes the value from the latest row, not the longest text.
    EXPECT_EQ(l.rows[0][l.fieldIndex(QStringLiteral("金额"))], report::Value::real(7)); // numbers: the latest row's

    MemTable none;
    // When both tables are empty, the sample is still built, but every dataset in it has no rows.
    const report::DataSources empty = LongestValuesSample(PrintDataSources(none, none));
    for (const report::ReportDataset &ds : empty.datasets)
        EXPECT_TRUE(ds.rows.isEmpty());
}
