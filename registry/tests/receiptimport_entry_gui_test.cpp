// The receipt import beside an open 收据开单: an imported receipt without a
// number takes the next number of the scheme, which is the one the entry
// shows; the entry's 保存 then gives way to the number after it.
#include "receipts/tests/receiptentry_fixture.h"

#include "receipts/receiptstate.h"
#include "receipts/testing/entrysteps.h"
#include "registry/receiptimport.h"

namespace {

// Imports the sheet's rows by the columns' own names, as the wizard's
// default mapping takes them; answers the result lines.
QStringList ImportSheet(const WorkbookTable &sheet, const OperatorSnapshot &op)
{
    QList<int> sources;
    for (const ImportMappingRow &row : ReceiptImportMapping())
        sources << MatchImportColumn(row.label, sheet.columns);
    ReceiptRowImporter importer(sources, op);
    QStringList lines;
    ImportRows(sheet, importer,
               [&lines](bool failed, int n, const QString &m) { lines << ReceiptImportResultLine(failed, n, m); }, {});
    return lines;
}

} // namespace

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
    EXPECT_EQ(ImportSheet(sheet, op), QStringList{QStringLiteral("导入成功！第(1)笔收据！")});
    EXPECT_EQ(one(QStringLiteral("select billcode from ss_sale where houseid=8")).toString(), shown);

    pickHouse(f, QStringLiteral("3-05"));
    EXPECT_EQ(text(f, "Edit1"), shown); // the entry still shows its proposal
    EXPECT_TRUE(pressSave(f).isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(one(QStringLiteral("select billcode from ss_sale where houseid=7")).toString(),
              prefix + QStringLiteral("0002"));
    EXPECT_EQ(one(QStringLiteral("select count(*) from ss_sale where billcode=?"), {shown}).toInt(), 1);
}

// A metered item ×2 at 0.8 read at 100: a receipt dated 2024-02-01 reads
// 100→120 with the period end 2024-01-31, the next one dated 2024-03-01
// reads 120→130 without dates. The house carries on from 130, whether the
// two came through the receipt import or through 收据开单; with the later
// one voided, from 120. The next receipt is the one the house pick of the
// entry prepares, its end reading typed as 140.
TEST_F(ReceiptEntry, AReadingWithoutDatesCarriesOnAfterAnEarlierPeriodsReading)
{
    item(4, QStringLiteral("电费"), ChargeKind::Metered, 1, 0.8, 0, 0, 2);
    house(9, QStringLiteral("3-0701"), QStringLiteral("钱多多"));
    stateRow(5, 9, 4, QStringLiteral("2024-01-01"), QVariant(), 100, 100, 0, 0.8);
    changeSettings([](SystemSettings &s) { s.editBillDate = true; });
    const auto closeWindows = [this] { main.mdiArea()->closeAllSubWindows(); };
    // The first line of a receipt of 3-0701 as the pick prepares it.
    const auto picked = [&](const QDate &billDate) {
        main.RunCommand(QStringLiteral("B_Y_NewShd"));
        TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
        EXPECT_TRUE(idle(f));
        child<QDateEdit>(f, "DateTimePicker1")->setDate(billDate);
        pickHouse(f, QStringLiteral("3-0701"));
        EXPECT_TRUE(idle(f));
        return f;
    };
    const auto nextReceipt = [&] {
        TFrm_SS_SaleInfo1 *f = picked(QDate::currentDate());
        TypeReceiptEndReading(f, 0, QStringLiteral("140"));
        const QString shown = QStringLiteral("%1→%2: %3")
                                  .arg(f->FDM_Detail1.value(0, u"startqty").toDouble())
                                  .arg(f->FDM_Detail1.value(0, u"endqty").toDouble())
                                  .arg(f->FDM_Detail1.value(0, u"amt").toDouble(), 0, 'f', 2);
        closeWindows();
        return shown;
    };
    const auto entrySave = [&](const QDate &billDate, const QVariant &end, const QString &reading) {
        TFrm_SS_SaleInfo1 *f = picked(billDate);
        MemTable &lines = f->FDM_Detail1;
        lines.first();
        lines.edit();
        lines.setFieldValue(u"startdate", QVariant());
        lines.setFieldValue(u"enddate", end);
        lines.post();
        TypeReceiptEndReading(f, 0, reading);
        EXPECT_TRUE(pressSave(f).isEmpty()) << boxes.texts().join(u'|').toStdString();
        closeWindows();
    };
    for (const bool imported : {true, false}) {
        SCOPED_TRACE(imported ? "imported" : "entered");
        db.exec("delete from ss_saledetail where saleid in (select saleid from ss_sale where houseid=9)");
        db.exec("delete from ss_sale where houseid=9");
        db.exec("delete from aa_housechargeitem_base");
        db.exec("update aa_housechargeitem set enddate=null,endqty=100,qty=0,price=0.8 where housechargeitemid=5");
        if (imported) {
            WorkbookTable sheet;
            sheet.columns = {QStringLiteral("明细行数"), QStringLiteral("开单日期"), QStringLiteral("门牌号"),
                             QStringLiteral("收费编号"), QStringLiteral("截止日期"), QStringLiteral("起码"),
                             QStringLiteral("止码"), QStringLiteral("单价")};
            sheet.rows = {{"1", "2024-02-01", "3-0701", "S04", "2024-01-31", "100", "120", "0.8"},
                          {"1", "2024-03-01", "3-0701", "S04", "", "120", "130", "0.8"}};
            EXPECT_EQ(ImportSheet(sheet, op), QStringList({"导入成功！第(1)笔收据！", "导入成功！第(2)笔收据！"}));
        } else {
            entrySave(QDate(2024, 2, 1), QStringLiteral("2024-01-31"), QStringLiteral("120"));
            entrySave(QDate(2024, 3, 1), QVariant(), QStringLiteral("130"));
        }
        EXPECT_EQ(one("select group_concat(ifnull(a.enddate,'-')||' '||a.startqty||'→'||a.endqty,'; ') from ss_saledetail a "
                      "join ss_sale b on a.saleid=b.saleid where b.houseid=9 order by b.billdate")
                      .toString(),
                  "2024-01-31 100.0→120.0; - 120.0→130.0");
        EXPECT_EQ(nextReceipt(), "130→140: 16.00");
        const qint64 latest = one("select saleid from ss_sale where houseid=9 and billdate like '2024-03-01%'").toLongLong();
        ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Void, latest, op), QString());
        EXPECT_EQ(nextReceipt(), "120→140: 32.00");
    }
}
