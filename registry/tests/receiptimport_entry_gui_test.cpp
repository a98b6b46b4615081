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

// 3-0701's 电费 (metered ×2 at 0.8), set up read at 100, with its receipts
// through the receipt import or through 收据开单, and its next receipt as
// the house pick of the entry prepares it. Start-day setting 1.
class MeterReceipts : public ReceiptEntry {
protected:
    MeterReceipts()
    {
        item(4, QStringLiteral("电费"), ChargeKind::Metered, 1, 0.8, 0, 0, 2);
        house(9, QStringLiteral("3-0701"), QStringLiteral("钱多多"));
        stateRow(5, 9, 4, QStringLiteral("2024-01-01"), QVariant(), 100, 100, 0, 0.8);
        changeSettings([](SystemSettings &s) {
            s.editBillDate = true;
            s.autoAddStartDays = 1;
        });
    }
    // A reading from where the house reads to `to`, with its period (""
    // for none), on a receipt of `billDate`.
    struct Reading {
        const char *billDate, *start, *end;
        double to;
    };
    void startOver()
    {
        db.exec("delete from ss_saledetail where saleid in (select saleid from ss_sale where houseid=9)");
        db.exec("delete from ss_sale where houseid=9");
        db.exec("delete from aa_housechargeitem_base");
        db.exec("update aa_housechargeitem set enddate=null,endqty=100,qty=0,price=0.8 where housechargeitemid=5");
    }
    void save(const QList<Reading> &readings, bool imported)
    {
        if (!imported) {
            for (const Reading &r : readings)
                entrySave(r);
            return;
        }
        WorkbookTable sheet;
        sheet.columns = {QStringLiteral("明细行数"), QStringLiteral("开单日期"), QStringLiteral("门牌号"),
                         QStringLiteral("收费编号"), QStringLiteral("起始日期"), QStringLiteral("截止日期"),
                         QStringLiteral("起码"), QStringLiteral("止码"), QStringLiteral("单价")};
        double from = 100;
        QStringList expected;
        for (const Reading &r : readings) {
            sheet.rows.push_back({"1", QString::fromLatin1(r.billDate), "3-0701", "S04", QString::fromLatin1(r.start),
                                  QString::fromLatin1(r.end), QString::number(from), QString::number(r.to), "0.8"});
            from = r.to;
            expected << QStringLiteral("导入成功！第(%1)笔收据！").arg(expected.size() + 1);
        }
        EXPECT_EQ(ImportSheet(sheet, op), expected);
    }
    // "start date start→end: amount" of the next receipt's line, its end
    // reading typed.
    QString nextReceipt(const QString &endReading)
    {
        TFrm_SS_SaleInfo1 *f = picked(QDate::currentDate());
        TypeReceiptEndReading(f, 0, endReading);
        const MemTable &lines = f->FDM_Detail1;
        const QString shown = QStringLiteral("%1 %2→%3: %4")
                                  .arg(lines.value(0, u"startdate").toString())
                                  .arg(lines.value(0, u"startqty").toDouble())
                                  .arg(lines.value(0, u"endqty").toDouble())
                                  .arg(lines.value(0, u"amt").toDouble(), 0, 'f', 2);
        main.mdiArea()->closeAllSubWindows();
        return shown;
    }
    QString changeState(int mode, qint64 saleId) { return ChangeReceiptState(0, mode, saleId, op); }

private:
    TFrm_SS_SaleInfo1 *picked(const QDate &billDate)
    {
        main.RunCommand(QStringLiteral("B_Y_NewShd"));
        TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
        EXPECT_TRUE(idle(f));
        child<QDateEdit>(f, "DateTimePicker1")->setDate(billDate);
        pickHouse(f, QStringLiteral("3-0701"));
        EXPECT_TRUE(idle(f));
        return f;
    }
    void entrySave(const Reading &r)
    {
        TFrm_SS_SaleInfo1 *f = picked(QDate::fromString(QString::fromLatin1(r.billDate), u"yyyy-MM-dd"));
        MemTable &lines = f->FDM_Detail1;
        lines.first();
        lines.edit();
        lines.setFieldValue(u"startdate", *r.start ? QVariant(QString::fromLatin1(r.start)) : QVariant());
        lines.setFieldValue(u"enddate", *r.end ? QVariant(QString::fromLatin1(r.end)) : QVariant());
        lines.post();
        TypeReceiptEndReading(f, 0, QString::number(r.to));
        EXPECT_TRUE(pressSave(f).isEmpty()) << boxes.texts().join(u'|').toStdString();
        main.mdiArea()->closeAllSubWindows();
    }
};

// A receipt dated 2024-02-01 reads 100→120 with the period end 2024-01-31,
// the next one dated 2024-03-01 reads 120→130 without dates. The house
// carries on from 130, whether the two came through the receipt import or
// through 收据开单; with the later one voided, from 120. The next receipt is
// the one the house pick of the entry prepares, its end reading typed as 140.
TEST_F(MeterReceipts, AReadingWithoutDatesCarriesOnAfterAnEarlierPeriodsReading)
{
    for (const bool imported : {true, false}) {
        SCOPED_TRACE(imported ? "imported" : "entered");
        startOver();
        save({{"2024-02-01", "", "2024-01-31", 120}, {"2024-03-01", "", "", 130}}, imported);
        EXPECT_EQ(one("select group_concat(ifnull(a.enddate,'-')||' '||a.startqty||'→'||a.endqty,'; ') from ss_saledetail a "
                      "join ss_sale b on a.saleid=b.saleid where b.houseid=9 order by b.billdate")
                      .toString(),
                  "2024-01-31 100.0→120.0; - 120.0→130.0");
        EXPECT_EQ(nextReceipt("140"), "2024-02-01 130→140: 16.00");
        const qint64 latest = one("select saleid from ss_sale where houseid=9 and billdate like '2024-03-01%'").toLongLong();
        ASSERT_EQ(changeState(ReceiptStateMode::Void, latest), QString());
        EXPECT_EQ(nextReceipt("140"), "2024-02-01 120→140: 32.00");
    }
}

// A meter's readings in the orders that ran it backwards, each through the
// receipt import and through 收据开单 (the period and the end reading typed
// after the house pick): the reading where the chain of the receipts ends,
// the paid-up date the latest period end (a reading without dates leaves
// it). The next receipt (end reading 200) starts there; with the last
// receipt voided it starts where the one before ended, and un-voided, where
// it did.
TEST_F(MeterReceipts, TheNextReceiptStartsWhereTheReadingsAndPeriodsEnd)
{
    struct Case {
        const char *name;
        QList<Reading> readings; // the last one voided
        QString next, afterVoid;
    };
    const Case cases[] = {
        {"a period billed after a reading without dates",
         {{"2024-04-02", "2024-03-01", "2024-03-31", 150}, {"2024-05-10", "", "", 170},
          {"2024-05-20", "2024-04-01", "2024-04-30", 190}},
         "2024-05-01 190→200: 16.00", "2024-04-01 170→200: 48.00"},
        {"a reading without dates billed before the period's end",
         {{"2024-01-10", "2024-03-01", "2024-03-31", 110}, {"2024-02-05", "", "", 125}}, "2024-04-01 125→200: 120.00",
         "2024-04-01 110→200: 144.00"},
        {"a reading without dates after a period",
         {{"2024-04-01", "2024-03-01", "2024-03-31", 150}, {"2024-04-10", "", "", 170}}, "2024-04-01 170→200: 48.00",
         "2024-04-01 150→200: 80.00"},
    };
    for (const Case &c : cases) {
        for (const bool imported : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(QString::fromUtf8(c.name), imported ? "imported" : "entered")
                             .toStdString());
            startOver();
            save(c.readings, imported);
            ASSERT_EQ(one("select count(*) from ss_saledetail a join ss_sale b on a.saleid=b.saleid where b.houseid=9")
                          .toInt(),
                      c.readings.size());
            EXPECT_EQ(nextReceipt("200"), c.next);
            const qint64 last = one("select max(saleid) from ss_sale where houseid=9").toLongLong();
            ASSERT_EQ(changeState(ReceiptStateMode::Void, last), QString());
            EXPECT_EQ(nextReceipt("200"), c.afterVoid);
            ASSERT_EQ(changeState(ReceiptStateMode::Unvoid, last), QString());
            EXPECT_EQ(nextReceipt("200"), c.next);
        }
    }
}
