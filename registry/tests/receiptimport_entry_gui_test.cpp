// The receipt import beside an open 收据开单: an imported receipt without a
// number takes the next number of the scheme, which is the one the entry
// shows; the entry's 保存 then gives way to the number after it.
#include "receipts/tests/receiptentry_fixture.h"

#include "receipts/listedrows.h"
#include "receipts/receiptstate.h"
#include "receipts/ui/entry/listedrowspanel.h"
#include "receipts/testing/entrysteps.h"
#include "registry/receiptimport.h"

#include <optional>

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

// A house's receipts through the receipt import or through 收据开单, and
// its next receipt as the house pick of the entry prepares it.
class HouseReceipts : public ReceiptEntry {
protected:
    QString changeState(int mode, qint64 saleId) { return ChangeReceiptState(0, mode, saleId, op); }
    // A new receipt of 收据开单 billed `billDate`, the house picked.
    TFrm_SS_SaleInfo1 *picked(const QDate &billDate, const QString &houseCode)
    {
        main.RunCommand(QStringLiteral("B_Y_NewShd"));
        TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
        EXPECT_TRUE(idle(f));
        child<QDateEdit>(f, "DateTimePicker1")->setDate(billDate);
        pickHouse(f, houseCode);
        EXPECT_TRUE(idle(f));
        return f;
    }
};

// 3-0701's 电费 (metered ×2 at 0.8), set up read at 100, with its receipts
// through the receipt import or through 收据开单, and its next receipt as
// the house pick of the entry prepares it. Start-day setting 1.
class MeterReceipts : public HouseReceipts {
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
    TFrm_SS_SaleInfo1 *picked(const QDate &billDate) { return HouseReceipts::picked(billDate, QStringLiteral("3-0701")); }
    // A receipt of the reading through 收据开单 (no bill date: today), its
    // start reading typed when given.
    void entrySave(const Reading &r, std::optional<double> from = std::nullopt,
                   MessageBoxAnswerer::Answer meterAnswer = MessageBoxAnswerer::Answer::No)
    {
        TFrm_SS_SaleInfo1 *f = picked(*r.billDate ? QDate::fromString(QString::fromLatin1(r.billDate), u"yyyy-MM-dd")
                                                  : QDate::currentDate());
        MemTable &lines = f->FDM_Detail1;
        lines.first();
        lines.edit();
        lines.setFieldValue(u"startdate", *r.start ? QVariant(QString::fromLatin1(r.start)) : QVariant());
        lines.setFieldValue(u"enddate", *r.end ? QVariant(QString::fromLatin1(r.end)) : QVariant());
        lines.post();
        if (from)
            TypeReceiptCell(f, 0, QStringLiteral("startqty"), QString::number(*from));
        TypeReceiptEndReading(f, 0, QString::number(r.to));
        // a reading off where the meter stands: by default the clerk says it
        // is no new meter and skips no readings (a back payment)
        boxes.setAnswer(meterAnswer);
        const QStringList shown = pressSave(f);
        boxes.setAnswer(MessageBoxAnswerer::Answer::Ok);
        for (const QString &text : shown) // questions only, nothing refused
            EXPECT_TRUE(boxes.questions().contains(text)) << text.toStdString();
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

// Two or three readings read at one time (one bill date, all without dates),
// saved out of order (the newest first): the newest goes on from where the
// meter stands by the clerk's word (是: the readings up to it were read);
// each one below it is, by the clerk's word at the save, an earlier reading
// and no new meter: a back payment that moves nothing, so the next receipt
// starts from the newest reading. What was decided at the save stays: with
// the newest voided, the back payments still move nothing and the meter
// stands where it stood before them; back once it is un-voided. The receipt import cannot ask whether a reading that
// does not start where the meter stands is a new meter's (below) or skips
// readings (above): it refuses it, naming the sheet's row. `voided` is the
// receipt voided (and un-voided) after.
TEST_F(MeterReceipts, ReadingsOfOneDayFollowTheirChainWhateverTheOrderWritten)
{
    struct Read {
        double from, to;
    };
    struct Case {
        const char *name;
        const char *billDate; // "" for none: today
        QList<Read> reads;    // in the order written
        int voided;
        QString next, afterVoid;
    };
    const Case cases[] = {
        {"two readings of one bill date out of order", "2024-05-06", {{150, 170}, {100, 150}}, 0,
         "2024-01-01 170→200: 48.00", "2024-01-01 100→200: 160.00"},
        {"a history newest first without its bill dates", "", {{170, 190}, {150, 170}, {100, 150}}, 0,
         "2024-01-01 190→200: 16.00", "2024-01-01 100→200: 160.00"},
        {"the same, its first reading voided", "", {{170, 190}, {150, 170}, {100, 150}}, 2,
         "2024-01-01 190→200: 16.00", "2024-01-01 190→200: 16.00"},
    };
    for (const Case &c : cases) {
        for (const bool imported : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(QString::fromUtf8(c.name), imported ? "imported" : "entered")
                             .toStdString());
            startOver();
            if (imported) {
                // the import cannot ask whether a reading below the meter's
                // is a new meter: it refuses it, naming the sheet's row
                WorkbookTable sheet;
                sheet.columns = {QStringLiteral("明细行数"), QStringLiteral("开单日期"), QStringLiteral("门牌号"),
                                 QStringLiteral("收费编号"), QStringLiteral("起码"), QStringLiteral("止码"),
                                 QStringLiteral("单价")};
                QStringList expected;
                double standsAt = 100;
                for (const Read &r : c.reads) {
                    sheet.rows.push_back({"1", QString::fromLatin1(c.billDate), "3-0701", "S04",
                                          QString::number(r.from), QString::number(r.to), "0.8"});
                    const int receipt = int(expected.size()) + 1;
                    if (r.from == standsAt) {
                        expected << QStringLiteral("导入成功！第(%1)笔收据！").arg(receipt);
                        standsAt = r.to;
                        continue;
                    }
                    if (r.from > standsAt) {
                        // readings would be skipped: only the clerk can say so
                        expected << QStringLiteral("导入失败！第(%1)笔收据！第(%2)行电费：起码 %3 高于这块表现在的读数 %4"
                                                   "（%4 至 %3 的读数不收），导入无法确认；请在 收据开单 中录入此收据，"
                                                   "保存时确认，或改正起码，再导入此收据！")
                                        .arg(receipt)
                                        .arg(receipt + 1)
                                        .arg(r.from)
                                        .arg(standsAt);
                        continue;
                    }
                    expected << QStringLiteral("导入失败！第(%1)笔收据！第(%2)行电费：起码 %3 低于这块表现在的读数 %4，"
                                               "导入无法确认是否换了新表；如果换了新表，请在 收据开单 中录入此收据，"
                                               "保存时确认换表（或先在 业主资料 中把此行的止码改为新表的起码），"
                                               "不是换表请改正起码，再导入此收据！")
                                    .arg(receipt)
                                    .arg(receipt + 1)
                                    .arg(r.from)
                                    .arg(standsAt);
                }
                EXPECT_EQ(ImportSheet(sheet, op), expected);
                EXPECT_EQ(one("select count(*) from ss_sale where houseid=9").toInt(),
                          expected.filter(QStringLiteral("导入成功")).size());
                EXPECT_EQ(nextReceipt("200").section(u' ', 1, 1).section(u'→', 0, 0).toDouble(), standsAt);
                continue;
            } else {
                // the clerk typing a later reading first says the readings
                // up to it were read (是: it goes on); an earlier reading
                // typed after it is no new meter (否: a back payment)
                double standsAt = 100;
                for (const Read &r : c.reads) {
                    const bool above = r.from > standsAt;
                    entrySave({c.billDate, "", "", r.to}, r.from,
                              above ? MessageBoxAnswerer::Answer::Yes : MessageBoxAnswerer::Answer::No);
                    if (r.from >= standsAt)
                        standsAt = r.to;
                }
            }
            QList<qint64> saleIds;
            SqlQuery q = db.query("select saleid from ss_sale where houseid=9 order by saleid");
            while (q.next())
                saleIds << q.intValue(0);
            ASSERT_EQ(saleIds.size(), c.reads.size());
            EXPECT_EQ(one("select count(distinct substr(billdate,1,10)) from ss_sale where houseid=9").toInt(), 1);
            // the house row's reading is where the next receipt starts
            const auto reading = [this] {
                return one("select endqty from aa_housechargeitem where housechargeitemid=5").toDouble();
            };
            const auto startOf = [](const QString &next) { return next.section(u' ', 1, 1).section(u'→', 0, 0).toDouble(); };
            EXPECT_EQ(reading(), startOf(c.next));
            EXPECT_EQ(nextReceipt("200"), c.next);
            ASSERT_EQ(changeState(ReceiptStateMode::Void, saleIds[c.voided]), QString());
            EXPECT_EQ(reading(), startOf(c.afterVoid));
            EXPECT_EQ(nextReceipt("200"), c.afterVoid);
            ASSERT_EQ(changeState(ReceiptStateMode::Unvoid, saleIds[c.voided]), QString());
            EXPECT_EQ(reading(), startOf(c.next));
            EXPECT_EQ(nextReceipt("200"), c.next);
            EXPECT_EQ(one("select ifnull(enddate,'-') from aa_housechargeitem where housechargeitemid=5").toString(),
                      "-"); // readings without dates leave the paid-up date
        }
    }
}

// 3-0801's 卫生费 (monthly at 10), paid up to 2023-12-31 when the office
// set the house up. A receipt line of it without 起始/截止日期 (imported
// without them, or its dates cleared in 收据开单) says nothing of how far it
// is paid: in every order below, saved, voided and un-voided, the row ends
// paid to 2023-12-31 with its dated receipt voided, and the next receipt the
// entry's house pick prepares starts on 2024-01-01.
class PaidUpReceipts : public HouseReceipts {
protected:
    PaidUpReceipts()
    {
        item(5, QStringLiteral("卫生费"), ChargeKind::Periodic, 1, 10);
        house(10, QStringLiteral("3-0801"), QStringLiteral("孙一"));
        stateRow(6, 10, 5, QStringLiteral("2023-01-01"), QStringLiteral("2023-12-31"), 0, 0, 1, 10);
        changeSettings([](SystemSettings &s) { s.editBillDate = true; });
    }
    void startOver()
    {
        db.exec("delete from ss_saledetail where saleid in (select saleid from ss_sale where houseid=10)");
        db.exec("delete from ss_sale where houseid=10");
        db.exec("delete from aa_housechargeitem_base");
        db.exec("update aa_housechargeitem set enddate='2023-12-31',qty=1,price=10 where housechargeitemid=6");
    }
    // One receipt of 卫生费 billed `billDate`: 12 months from where the house
    // is paid, or (dated false) a line without dates.
    void save(const char *billDate, bool dated, bool imported)
    {
        if (imported) {
            WorkbookTable sheet;
            sheet.columns = {QStringLiteral("明细行数"), QStringLiteral("开单日期"), QStringLiteral("门牌号"),
                             QStringLiteral("收费编号"), QStringLiteral("起始日期"), QStringLiteral("数量"),
                             QStringLiteral("单价")};
            const QString start = dated ? QStringLiteral("2024-01-01") : QString(); // where the house is paid to
            sheet.rows.push_back({"1", QString::fromLatin1(billDate), "3-0801", "S05", start, "12", "10"});
            EXPECT_EQ(ImportSheet(sheet, op), QStringList{QStringLiteral("导入成功！第(1)笔收据！")});
            return;
        }
        TFrm_SS_SaleInfo1 *f = picked(QDate::fromString(QString::fromLatin1(billDate), u"yyyy-MM-dd"));
        MemTable &lines = f->FDM_Detail1;
        ASSERT_EQ(lines.rowCount(), 1);
        TypeReceiptCell(f, 0, QStringLiteral("qty"), QStringLiteral("12"));
        if (!dated) {
            lines.first();
            lines.edit();
            lines.setFieldValue(u"startdate", QVariant());
            lines.setFieldValue(u"enddate", QVariant());
            lines.post();
        }
        EXPECT_EQ(lines.value(0, u"amt").toDouble(), 120);
        EXPECT_TRUE(pressSave(f).isEmpty()) << boxes.texts().join(u'|').toStdString();
        main.mdiArea()->closeAllSubWindows();
    }
    QString paidUpTo() { return one("select ifnull(enddate,'-') from aa_housechargeitem where housechargeitemid=6").toString(); }
    // The start date of the next receipt's line as the house pick prepares it.
    QString nextStart()
    {
        TFrm_SS_SaleInfo1 *f = picked(QDate::currentDate());
        const QString start = f->FDM_Detail1.value(0, u"startdate").toString();
        main.mdiArea()->closeAllSubWindows();
        return start;
    }
    TFrm_SS_SaleInfo1 *picked(const QDate &billDate) { return HouseReceipts::picked(billDate, QStringLiteral("3-0801")); }
};

TEST_F(PaidUpReceipts, ALineWithoutDatesNeverEmptiesOrMovesBackThePaidUpDate)
{
    struct Case {
        const char *name;
        QList<bool> dated; // the receipts, in the order saved
        int voided;        // then voided and un-voided
        QString saved, unvoided;
    };
    const Case cases[] = {
        {"a line without dates alone", {false}, 0, "2023-12-31", "2023-12-31"},
        {"a dated receipt, then one without dates", {true, false}, 0, "2024-12-31", "2024-12-31"},
        {"one without dates, then a dated receipt", {false, true}, 1, "2024-12-31", "2024-12-31"},
    };
    for (const Case &c : cases) {
        for (const bool imported : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(QString::fromUtf8(c.name), imported ? "imported" : "entered")
                             .toStdString());
            startOver();
            QList<qint64> saleIds;
            for (const bool dated : c.dated) {
                save(saleIds.isEmpty() ? "2024-01-05" : "2024-01-06", dated, imported);
                saleIds << one("select max(saleid) from ss_sale where houseid=10").toLongLong();
            }
            ASSERT_EQ(one("select count(*) from ss_sale where houseid=10").toInt(), c.dated.size());
            EXPECT_EQ(one("select count(*) from ss_saledetail a join ss_sale b on a.saleid=b.saleid where b.houseid=10 "
                          "and ifnull(a.startdate,'')='' and ifnull(a.enddate,'')=''")
                          .toInt(),
                      1);
            EXPECT_EQ(paidUpTo(), c.saved);
            ASSERT_EQ(changeState(ReceiptStateMode::Void, saleIds[c.voided]), QString());
            EXPECT_EQ(paidUpTo(), "2023-12-31");
            EXPECT_EQ(nextStart(), "2024-01-01");
            ASSERT_EQ(changeState(ReceiptStateMode::Unvoid, saleIds[c.voided]), QString());
            EXPECT_EQ(paidUpTo(), c.unvoided);
            EXPECT_EQ(nextStart(), c.unvoided == "2023-12-31" ? "2024-01-01" : "2025-01-01");
        }
    }
}

// 3-0901 holds 水费 as two meters: the kitchen's from 2023-01-01, set up at
// 100 and charged to 130 by a receipt of 2023-12-05 (naming its row, or
// written before lines named their rows, the row keeping a base), and a new
// one taken on from 2024-01-01 at 起码 1000 (止码 stored 0 or empty, or 1005
// where the clerk typed it since). The line 收据开单's house pick proposes for
// the new meter is the line the receipt import takes for it, naming its row;
// the same line from the other reading continues neither meter and is
// refused.
TEST_F(HouseReceipts, TheImportTakesTheFirstLineTheEntryProposesForANewMeter)
{
    house(11, QStringLiteral("3-0901"), QStringLiteral("周一"));
    struct Case {
        const char *name;
        QVariant newMeter;   // its 止码 as stored
        bool linesNamedNone; // the kitchen meter's receipt written before lines named their rows
        double proposed;     // where the entry starts the new meter's first line
        double other;
    };
    const Case cases[] = {
        {"止码 stored 0", 0.0, false, 1000, 0},
        {"止码 stored empty", QVariant(), false, 1000, 0},
        {"the kitchen meter's receipt names no row", 0.0, true, 1000, 0},
        {"read since its set-up", 1005.0, false, 1005, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db.exec("delete from ss_saledetail where saleid in (select saleid from ss_sale where houseid=11)");
        db.exec("delete from ss_sale where houseid=11");
        db.exec("delete from aa_housechargeitem where houseid=11");
        stateRow(21, 11, 2, QStringLiteral("2023-01-01"), QVariant(), 100, 130, 30, 3.2);
        stateRow(22, 11, 2, QStringLiteral("2024-01-01"), QVariant(), 1000, 0, 0, 3.2);
        db.exec("update aa_housechargeitem set endqty=? where housechargeitemid=22", {c.newMeter});
        db.exec("insert into ss_sale(saleid,billcode,billdate,houseid,totalamt) values(900,'OLD-1','2023-12-05',11,96)");
        db.exec("insert into ss_saledetail(saledetailid,saleid,chargeitemid,startqty,endqty,qty,price,amt,"
                "housechargeitemid) values(900,900,2,100,130,30,3.2,96,?)",
                {c.linesNamedNone ? QVariant() : QVariant(21)});
        if (c.linesNamedNone)
            db.exec("insert into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known) values(21,null,100,1)");

        // the entry's proposal for the new meter
        TFrm_SS_SaleInfo1 *f = picked(QDate::currentDate(), QStringLiteral("3-0901"));
        const MemTable &lines = f->FDM_Detail1;
        const int row = lines.findRow({QStringLiteral("housechargeitemid")}, {22});
        ASSERT_GE(row, 0) << ReceiptProposal(lines).join(u' ').toStdString();
        const QString start = lines.value(row, u"startdate").toString(), end = lines.value(row, u"enddate").toString();
        const double from = lines.value(row, u"startqty").toDouble(), price = lines.value(row, u"price").toDouble();
        main.mdiArea()->closeAllSubWindows();
        EXPECT_EQ(from, c.proposed);

        // that line through the import: from the other reading, then from the proposed one
        WorkbookTable sheet;
        sheet.columns = {QStringLiteral("明细行数"), QStringLiteral("开单日期"), QStringLiteral("门牌号"),
                         QStringLiteral("收费编号"), QStringLiteral("起始日期"), QStringLiteral("截止日期"),
                         QStringLiteral("起码"), QStringLiteral("止码"), QStringLiteral("单价")};
        for (const double reading : {c.other, from})
            sheet.rows.push_back({"1", "2024-02-05", "3-0901", "S02", start, end, QString::number(reading),
                                  QString::number(reading + 10), QString::number(price)});
        const QStringList result = ImportSheet(sheet, op);
        EXPECT_EQ(result, QStringList({QStringLiteral("导入失败！第(1)笔收据！第(2)行收费编号“S02”在本户有 2 行，此行的起码“%1”"
                                                      "接不上其中任何一行，无法确定所缴的是哪一行！")
                                           .arg(c.other),
                                       QStringLiteral("导入成功！第(2)笔收据！")}))
            << result.join(u'\n').toStdString();
        const QString imported = one("select group_concat(d.startqty||'→'||d.endqty||'@'||ifnull(d.housechargeitemid,"
                                     "'none')) from ss_saledetail d join ss_sale s on s.saleid=d.saleid where "
                                     "s.houseid=11 and s.saleid<>900")
                                     .toString();
        EXPECT_EQ(imported, QStringLiteral("%1→%2@22").arg(from, 0, 'f', 1).arg(from + 10, 0, 'f', 1))
            << imported.toStdString();
        EXPECT_EQ(one("select endqty from aa_housechargeitem where housechargeitemid=22").toDouble(), from + 10);
    }
}

// 3-0701's meter read 100→120 on a receipt, then listed by an upgrade for
// checking (its mark). The mark shows wherever the row is charged: 修改单据
// of that receipt shows it under the lines; 批量导入收据 of a line for the
// row (120→540) is refused, naming the sheet's row and the mark, and writes
// nothing; once the office has checked the row (已核对 in 收据开单) the same
// sheet imports. A mark of the whole house refuses its lines the same way.
TEST_F(MeterReceipts, AMarkedRowIsShownInTheEditWindowAndTheImportRefusesItUntilChecked)
{
    entrySave({"", "", "", 120});
    const qint64 saleId = one(QStringLiteral("select max(saleid) from ss_sale where houseid=9")).toLongLong();
    ASSERT_EQ(one(QStringLiteral("select group_concat(housechargeitemid) from ss_saledetail where saleid=?"), {saleId})
                  .toString(),
              QStringLiteral("5"));
    const QString listing = QStringLiteral("3-0701 电费：此行读数为 120，按有效收据为 100；未改动，请核对此行的读数实际到多少");
    MarkListedHouseRows(db, {{5, listing}}, 19, QDate(2026, 12, 1));
    const QString shown = QStringLiteral("数据升级（2026-12-01）列出请核对：") + listing;
    {
        TFrm_AA_ModalEdit1 w;
        w.SaleId = int(saleId);
        w.show();
        ASSERT_NE(w.Frame, nullptr);
        ASSERT_TRUE(idle(w.Frame));
        ListedRowsPanel *panel = w.Frame->listedRows();
        ASSERT_TRUE(boxes.waitUntil([panel] { return !panel->isLoading() && !panel->text().isEmpty(); }))
            << "the edit window shows no mark: " << panel->text().toStdString();
        EXPECT_TRUE(panel->text().startsWith(shown + u'\n')) << panel->text().toStdString();
        QTest::keyClick(&w, Qt::Key_Escape);
    }

    WorkbookTable sheet;
    sheet.columns = {QStringLiteral("明细行数"), QStringLiteral("门牌号"), QStringLiteral("收费编号"),
                     QStringLiteral("起码"), QStringLiteral("止码"), QStringLiteral("单价")};
    sheet.rows = {{"1", "3-0701", "S04", "120", "540", "0.8"}};
    const int receipts = one(QStringLiteral("select count(*) from ss_sale")).toInt();
    const QStringList refused = ImportSheet(sheet, op);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].contains(QStringLiteral("第(2)行电费：数据升级（2026-12-01）列出请核对，尚未核对：%1；请先在 收据开单 中选到该户"
                                                   "核对后按“已核对”，或在 业主资料 中改正此行，再导入此收据！")
                                        .arg(listing)))
        << refused[0].toStdString();
    EXPECT_TRUE(refused[0].startsWith(QStringLiteral("导入失败！"))) << refused[0].toStdString();
    EXPECT_EQ(one(QStringLiteral("select count(*) from ss_sale")).toInt(), receipts);

    TFrm_SS_SaleInfo1 *f = picked(QDate::currentDate());
    ListedRowsPanel *panel = f->listedRows();
    ASSERT_TRUE(boxes.waitUntil([panel] { return !panel->isLoading() && !panel->text().isEmpty(); }));
    EXPECT_TRUE(panel->text().startsWith(shown + u'\n')) << panel->text().toStdString();
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("BtnUpgradeChecked")), Qt::LeftButton);
    ASSERT_TRUE(boxes.waitUntil([panel] { return !panel->isLoading() && panel->isHidden(); }));
    main.mdiArea()->closeAllSubWindows();
    EXPECT_EQ(ImportSheet(sheet, op), QStringList{QStringLiteral("导入成功！第(1)笔收据！")});

    // a line of the whole house (its latest charge date) refuses its receipts alike
    const QString house = QStringLiteral("3-0701：最新交费日期 2024-01-01（按有效收据为 2026-12-16），与有效收据不符，未改动，请核对");
    MarkListedHouses(db, {{9, house}}, 19, QDate(2026, 12, 1));
    sheet.rows = {{"1", "3-0701", "S04", "540", "560", "0.8"}};
    const QStringList again = ImportSheet(sheet, op);
    ASSERT_EQ(again.size(), 1);
    EXPECT_TRUE(again[0].contains(QStringLiteral("第(2)行（本户）：数据升级（2026-12-01）列出请核对，尚未核对：%1；").arg(house)))
        << again[0].toStdString();
}
