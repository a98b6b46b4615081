// The print datasets over the real database: the field names templates use,
// the factory styles' files, and the snapshot of the print tables.
#include "core/db/dataaccess.h"
#include "core/db/joinviews.h"
#include "core/db/memtable.h"
#include "core/printfields.h"
#include "receipts/printdata.h"
#include "receipts/printtemplates.h"
#include "core/db/sqlconnection.h"
#include "testsupport/fixturedb.h"

#include <gtest/gtest.h>

TEST(PrintData, TheSelectListsGiveTheFieldNamesTemplatesUse)
{
    FixtureDb db;
    MemTable header, lines;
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
        EXPECT_NE(t.tmpl.findObject(QStringLiteral("Title")), nullptr);
    }
}

TEST(PrintData, SnapshotKeepsKindsAndNulls)
{
    MemTable t;
    t.open({{QStringLiteral("金额"), FieldKind::Real}, {QStringLiteral("说明"), FieldKind::Text}, {QStringLiteral("n"), FieldKind::Integer}});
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
    conn.exec(QStringLiteral("insert into ss_saledetail(saledetailid,saleid,amt) values(1,7,0),(2,7,-500),(3,7,120),(4,8,5)"));
    struct Case {
        bool printZero;
        QList<double> amounts;
    };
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
