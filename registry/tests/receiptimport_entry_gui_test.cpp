// The receipt import beside an open 收据开单: an imported receipt without a
// number takes the next number of the scheme, which is the one the entry
// shows; the entry's 保存 then gives way to the number after it.
#include "receipts/tests/receiptentry_fixture.h"

#include "registry/receiptimport.h"

TEST_F(ReceiptEntry, AnImportedReceiptTakesTheShownNumberAndTheEntrySavesTheNext)
{
    ASSERT_FALSE(CurrentSettings().editBillCode);
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
    ASSERT_TRUE(idle(f));
    const QString shown = text(f, "Edit1");
    const QString prefix = QStringLiteral("SK") + QDate::currentDate().toString(u"yyyyMMdd");
    ASSERT_EQ(shown, prefix + QStringLiteral("0001"));

    WorkbookTable sheet;
    sheet.columns = {QStringLiteral("明细行数"), QStringLiteral("单据编号"), QStringLiteral("门牌号"),
                     QStringLiteral("收费编号"), QStringLiteral("数量"), QStringLiteral("单价")};
    sheet.rows = {{QStringLiteral("1"), QString(), QStringLiteral("3-0601"), QStringLiteral("S03"),
                   QStringLiteral("1"), QStringLiteral("20")}};
    QList<int> sources;
    for (const ImportMappingRow &row : ReceiptImportMapping())
        sources << MatchImportColumn(row.label, sheet.columns);
    ReceiptRowImporter importer(sources, op);
    QStringList lines;
    ImportRows(sheet, importer,
               [&lines](bool failed, int n, const QString &m) { lines << ReceiptImportResultLine(failed, n, m); }, {});
    EXPECT_EQ(lines, QStringList{QStringLiteral("导入成功！第(1)笔收据！")});
    EXPECT_EQ(one(QStringLiteral("select billcode from ss_sale where houseid=8")).toString(), shown);

    pickHouse(f, QStringLiteral("3-05"));
    EXPECT_EQ(text(f, "Edit1"), shown); // the entry still shows its proposal
    EXPECT_TRUE(pressSave(f).isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(one(QStringLiteral("select billcode from ss_sale where houseid=7")).toString(),
              prefix + QStringLiteral("0002"));
    EXPECT_EQ(one(QStringLiteral("select count(*) from ss_sale where billcode=?"), {shown}).toInt(), 1);
}
