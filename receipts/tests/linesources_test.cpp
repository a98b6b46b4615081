// The sources of a receipt's lines on a fixture database and the real line
// table with the amount rule: the house pick, the pre-fill of a copy and of
// the reminders (line and header mappings), the lines by hand and the
// history button's check.
#include "receipt_fixture.h"

#include "charging/pickrules.h"
#include "core/util/datetext.h"
#include "receipts/lineops.h"
#include "receipts/linerule.h"
#include "receipts/receiptprefill.h"

namespace {

class LineSources : public ReceiptFixture {
protected:
    LineSources()
    {
        SystemSettings s = CurrentSettings();
        s.autoAddEndDays = -1;
        s.autoAddStartDays = 1;
        s.pointAmt = 2;
        ReplaceSettings(s);
        db.exec(QStringLiteral("insert into aa_calcformula(calcformulaid,name) values(3,'面积*单价')"));
        item(1, QStringLiteral("物业费"), ChargeKind::Periodic, 1, 9.9, 3);
        item(2, QStringLiteral("水费"), ChargeKind::Metered, 1, 3.2);
        item(3, QStringLiteral("装修押金"), ChargeKind::Deposit, 1, 500);
        house(7, QStringLiteral("1-0101"), QStringLiteral("张三"));
        LoadReceiptLines(lines, 0);
        InstallLineAmountRule(lines, LineRuleContext{[] {
                                  return LineHeaderTexts{QStringLiteral("88.5"), QStringLiteral("2"),
                                                         QStringLiteral("3")};
                              },
                                                            {}, {}});
    }

    void housePick(qlonglong houseId)
    {
        LoadHouseChargeItems(items, houseId);
        ReplaceLinesWithHouseItems(lines, items, CurrentPeriodOffsets());
    }
    void prefill(int kind, qint64 id)
    {
        LoadPrefillLineSource(source, kind, id);
        ASSERT_TRUE(source.isActive());
        AppendLinesFromSource(lines, source, kind, CurrentPeriodOffsets());
    }
    // The lines anew from a house pick (source -1) or a reminder of the house.
    void linesOfHouse(int source, qlonglong houseId)
    {
        DeleteAllLines(lines);
        if (source < 0)
            housePick(houseId);
        else
            prefill(source, houseId);
    }
    QString cell(int row, const char *field) const { return lines.value(row, QString::fromLatin1(field)).toString(); }
    double number(int row, const char *field) const
    {
        return lines.value(row, QString::fromLatin1(field)).toDouble();
    }

    MemTable lines, items, source;
};

} // namespace

// A line carried from a state row: the house pick and the reminders agree on
// where it starts; the start-day offset moves it.
TEST_F(LineSources, ACarriedLineStartsAfterThePaidUpEndByTheStartOffset)
{
    struct Case {
        int startDays;
        const char *start;
        const char *end;
    };
    const Case cases[] = {{0, "2023-01-31", "2023-02-27"}, {1, "2023-02-01", "2023-02-28"}};
    stateRow(1, 7, 1, QStringLiteral("2022-02-01"), QStringLiteral("2023-01-31"), 0, 0, 1, 2.5);
    for (const Case &c : cases) {
        SystemSettings s = CurrentSettings();
        s.autoAddStartDays = c.startDays;
        ReplaceSettings(s);
        for (int source = -1; source <= PrefillSource::OwnerReminder; ++source) {
            SCOPED_TRACE(testing::Message() << "start days " << c.startDays << ", source " << source);
            DeleteAllLines(lines);
            if (source < 0)
                housePick(7);
            else if (source == PrefillSource::ChargeDue)
                prefill(source, 1);
            else if (source == PrefillSource::Copy)
                continue;
            else
                prefill(source, 7);
            ASSERT_EQ(lines.rowCount(), 1);
            EXPECT_EQ(cell(0, "startdate"), QString::fromLatin1(c.start));
            EXPECT_EQ(cell(0, "enddate"), QString::fromLatin1(c.end));
            EXPECT_EQ(number(0, "amt"), 221.25); // 面积*单价
        }
    }
}

TEST_F(LineSources, AMeteredLineStartsAtTheLastReadingWithQuantityZero)
{
    stateRow(1, 7, 2, QStringLiteral("2022-02-01"), QVariant(), 1000, 1234.5, 3, 3.2);
    for (int source : {-1, int(PrefillSource::ContractEnd)}) {
        SCOPED_TRACE(source);
        linesOfHouse(source, 7);
        ASSERT_EQ(lines.rowCount(), 1);
        EXPECT_EQ(number(0, "startqty"), 1234.5);
        EXPECT_EQ(number(0, "endqty"), 1234.5);
        EXPECT_EQ(number(0, "qty"), 0);
        EXPECT_EQ(number(0, "amt"), 0);
    }
}

// A row no receipt has charged starts its first line at the reading it was
// set up with: its 起码 while its 止码 is left empty or 0 (a new meter), the
// 止码 where the clerk gave one. A charged row starts where its receipts
// ended, also at 0 (a replaced meter read at 0): its own lines charge it, as
// the recompute marked in its kept base (a valid line names it, or lines
// saved before lines named their rows give it their reading). A kept base
// that is not so marked (a second meter beside a charged one, whose base the
// recompute kept too, or one whose old lines are another meter's) does not
// charge it, nor a voided line.
TEST_F(LineSources, ANewMeterStartsAtItsSetUpReadingUntilAReceiptChargesIt)
{
    enum class LineOfItem { None, NamesTheRow, NamesNoRow, NamesTheOtherRow, VoidedNamingTheRow };
    struct Case {
        const char *what;
        double startQty;
        QVariant endQty; // null: never given
        LineOfItem line;
        int kept; // the row's kept base: 0 none, 1 kept, 2 kept and marked charged
        double proposed;
    } const cases[] = {
        {"new meter, 止码 left 0", 1000, 0.0, LineOfItem::None, 0, 1000},
        {"new meter, 止码 empty", 1000, QVariant(), LineOfItem::None, 0, 1000},
        {"new meter read since", 1000, 1050.0, LineOfItem::None, 0, 1050},
        {"set up at 0", 0, 0.0, LineOfItem::None, 0, 0},
        {"charged", 1000, 1234.5, LineOfItem::NamesTheRow, 2, 1234.5},
        {"charged, a new meter read at 0", 1000, 0.0, LineOfItem::NamesTheRow, 2, 0},
        {"charged by a line naming no row", 1000, 0.0, LineOfItem::NamesNoRow, 2, 0},
        {"a line naming no row, no kept base", 1000, 0.0, LineOfItem::NamesNoRow, 0, 1000},
        {"a line naming no row that is another meter's", 1000, 0.0, LineOfItem::NamesNoRow, 1, 1000},
        {"second meter beside a charged one", 1000, 0.0, LineOfItem::NamesTheOtherRow, 1, 1000},
        {"its receipt voided", 1000, 0.0, LineOfItem::VoidedNamingTheRow, 0, 1000},
    };
    for (const Case &c : cases) {
        for (const char *table : {"ss_saledetail", "ss_sale", "aa_housechargeitem", "aa_housechargeitem_base"})
            db.exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        stateRow(1, 7, 2, QStringLiteral("2022-02-01"), QVariant(), c.startQty, c.endQty.toDouble(), 1, 3.2);
        if (c.endQty.isNull())
            db.exec(QStringLiteral("update aa_housechargeitem set endqty=null"));
        if (c.kept > 0)
            db.exec(QStringLiteral("insert into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known,charged) "
                                   "values(1,null,1000,1,?)"),
                    {c.kept == 2 ? 1 : 0});
        if (c.line != LineOfItem::None) {
            const QVariant row = c.line == LineOfItem::NamesTheRow || c.line == LineOfItem::VoidedNamingTheRow
                                     ? QVariant(1)
                                 : c.line == LineOfItem::NamesTheOtherRow ? QVariant(99)
                                                                          : QVariant();
            db.exec(QStringLiteral("insert into ss_sale(saleid,billcode,billdate,houseid,billstate) "
                                   "values(1,'SK0001','2022-03-01',7,?)"),
                    {c.line == LineOfItem::VoidedNamingTheRow ? 1 : 0});
            db.exec(QStringLiteral("insert into ss_saledetail(saledetailid,saleid,chargeitemid,startqty,endqty,"
                                   "housechargeitemid) values(1,1,2,900,1000,?)"),
                    {row});
        }
        for (int source : {-1, int(PrefillSource::ChargeDue), int(PrefillSource::OwnerReminder)}) {
            SCOPED_TRACE(testing::Message() << c.what << ", source " << source);
            linesOfHouse(source, source == PrefillSource::ChargeDue ? 1 : 7);
            ASSERT_EQ(lines.rowCount(), 1);
            EXPECT_EQ(number(0, "startqty"), c.proposed);
            EXPECT_EQ(number(0, "endqty"), c.proposed);
            EXPECT_EQ(number(0, "qty"), 0);
        }
    }
}

// One item held in two rows: a line per row, each naming its row, from the
// house pick and from a contract or owner reminder alike (a periodic line's
// quantity is a number of periods, never the rows summed); a charge-due
// reminder names its one row.
TEST_F(LineSources, AnItemHeldTwiceIsALinePerRowOnAHousePickAndFromAReminder)
{
    stateRow(1, 7, 1, QStringLiteral("2022-02-01"), QStringLiteral("2023-01-31"), 0, 0, 1, 2.5);
    stateRow(2, 7, 1, QStringLiteral("2022-02-01"), QStringLiteral("2023-01-31"), 0, 0, 2, 2.5);
    for (int source : {-1, int(PrefillSource::ContractEnd), int(PrefillSource::OwnerReminder)}) {
        SCOPED_TRACE(source);
        linesOfHouse(source, 7);
        ASSERT_EQ(lines.rowCount(), 2);
        EXPECT_EQ(number(0, "qty"), 1);
        EXPECT_EQ(number(1, "qty"), 2);
        EXPECT_EQ(cell(0, "enddate"), QStringLiteral("2023-02-28"));
        EXPECT_EQ(cell(1, "enddate"), QStringLiteral("2023-03-31"));
        EXPECT_EQ(number(0, "housechargeitemid"), 1);
        EXPECT_EQ(number(1, "housechargeitemid"), 2);
    }
    // A charge-due reminder names one house charge item.
    DeleteAllLines(lines);
    prefill(PrefillSource::ChargeDue, 2);
    ASSERT_EQ(lines.rowCount(), 1);
    EXPECT_EQ(number(0, "qty"), 2);
    EXPECT_EQ(number(0, "housechargeitemid"), 2);
}

// A row paid up to a day before its own start (an earlier build's step left
// such rows) starts at its start, at its own price, from the house pick and
// the reminders alike.
TEST_F(LineSources, ARowPaidUpToBeforeItsStartStartsAtItsStart)
{
    stateRow(1, 7, 1, QStringLiteral("2022-02-01"), QStringLiteral("2023-01-31"), 0, 0, 1, 2.5);
    stateRow(2, 7, 1, QStringLiteral("2023-03-01"), QStringLiteral("2023-01-31"), 0, 0, 1, 3.0);
    for (int source : {-1, int(PrefillSource::ContractEnd)}) {
        SCOPED_TRACE(source);
        linesOfHouse(source, 7);
        ASSERT_EQ(lines.rowCount(), 2);
        EXPECT_EQ(cell(0, "startdate"), QStringLiteral("2023-02-01"));
        EXPECT_EQ(cell(1, "startdate"), QStringLiteral("2023-03-01"));
        EXPECT_EQ(cell(1, "enddate"), QStringLiteral("2023-03-31"));
        EXPECT_EQ(number(1, "price"), 3.0);
        EXPECT_EQ(number(1, "amt"), 265.5); // 面积*单价 at its own price
    }
}

// The field mapping of the pre-fill: a copy repeats the copied lines; a
// reminder continues from the end date and the last reading; empty source
// values clear dates and zero numbers.
TEST_F(LineSources, PrefillTakesEachFieldByItsKindAndTheSourceKind)
{
    db.exec(QStringLiteral("update aa_house set name='O''Brien 王' where houseid=7"));
    const qint64 copied = saveReceipt(7, QStringLiteral("2023-01-05"),
                                      {{1, QStringLiteral("2023-01-01"), QStringLiteral("2023-03-31"), 0, 0, 3, 2.5},
                                       {2, QStringLiteral("2023-01-01"), {}, 100, 150, 50, 3.2}});
    db.exec(QStringLiteral("update ss_saledetail set d_remark='一季度' where saleid=? and chargeitemid=1"), {copied});
    prefill(PrefillSource::Copy, copied);
    ASSERT_EQ(lines.rowCount(), 2);
    EXPECT_EQ(lines.recNo(), 0);
    // Copied as they stand (the amounts recomputed).
    EXPECT_EQ(cell(0, "by_chargeitemname"), QStringLiteral("物业费"));
    EXPECT_EQ(cell(0, "startdate"), QStringLiteral("2023-01-01"));
    EXPECT_EQ(cell(0, "enddate"), QStringLiteral("2023-03-31"));
    EXPECT_EQ(cell(0, "d_remark"), QStringLiteral("一季度"));
    EXPECT_EQ(number(0, "qty"), 3);
    EXPECT_EQ(number(0, "price"), 2.5);
    EXPECT_EQ(number(0, "amt"), 221.25); // by its formula
    EXPECT_EQ(number(1, "amt"), 160);
    EXPECT_EQ(number(1, "startqty"), 100);
    EXPECT_EQ(number(1, "endqty"), 150);
    EXPECT_EQ(number(1, "qty"), 50);
    EXPECT_EQ(cell(1, "enddate"), QString());
    // Never the copied keys: the lines are new.
    for (int r = 0; r < 2; ++r) {
        EXPECT_TRUE(lines.value(r, u"saledetailid").isNull() || lines.value(r, u"saledetailid").toInt() == 0);
        EXPECT_EQ(lines.rowStatus(r), MemTable::RowStatus::Inserted);
    }

    // A reminder of another house: a deposit never paid, and a metered row
    // whose numbers and end date are empty.
    DeleteAllLines(lines);
    lines.mergeChangeLog();
    house(8, QStringLiteral("1-0102"), QStringLiteral("李四"));
    stateRow(50, 8, 3, QStringLiteral("2022-06-01"), QVariant(), 40, 0, 1, 500);
    db.exec(QStringLiteral("update aa_housechargeitem set remark='按面积' where housechargeitemid=50"));
    db.exec(QStringLiteral("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,"
                           "startqty,endqty,qty,price) values(51,8,2,'2022-01-01',NULL,5,NULL,NULL,NULL)"));
    prefill(PrefillSource::OwnerReminder, 8);
    ASSERT_EQ(lines.rowCount(), 2);
    const int metered = lines.findRow({QStringLiteral("chargeitemid")}, {2});
    const int deposit = lines.findRow({QStringLiteral("chargeitemid")}, {3});
    ASSERT_GE(metered, 0);
    ASSERT_GE(deposit, 0);
    // Empty numbers are 0, an empty end date leaves both dates empty, startdate
    // is never taken; both rows have no receipt and no 止码 yet, so their
    // readings start at the 起码 they were set up with.
    EXPECT_EQ(cell(metered, "startdate"), QString());
    EXPECT_EQ(cell(metered, "enddate"), QString());
    EXPECT_EQ(number(metered, "startqty"), 5);
    EXPECT_EQ(number(metered, "endqty"), 5);
    EXPECT_EQ(number(metered, "qty"), 0);
    EXPECT_EQ(number(metered, "price"), 0);
    EXPECT_EQ(cell(deposit, "d_remark"), QStringLiteral("按面积"));
    EXPECT_EQ(cell(deposit, "startdate"), QString());
    EXPECT_EQ(number(deposit, "startqty"), 40);
    EXPECT_EQ(number(deposit, "amt"), 500);
}

TEST_F(LineSources, AContinuationTakesTheEndReadingAsBothReadingsAndTheEndDateAsTheNextStart)
{
    stateRow(1, 7, 2, QStringLiteral("2020-01-01"), QStringLiteral("2023-01-31"), 1000, 1234.5, 7, 3.2);
    prefill(PrefillSource::ChargeDue, 1);
    ASSERT_EQ(lines.rowCount(), 1);
    EXPECT_EQ(cell(0, "startdate"), QStringLiteral("2023-02-01"));
    EXPECT_EQ(cell(0, "enddate"), QStringLiteral("2023-02-28")); // metered monthly: the month, never before the start
    EXPECT_EQ(number(0, "startqty"), 1234.5);
    EXPECT_EQ(number(0, "endqty"), 1234.5);
    EXPECT_EQ(number(0, "qty"), 0);
    EXPECT_EQ(cell(0, "by_chargeitemno"), QStringLiteral("S02"));
    EXPECT_EQ(number(0, "price"), 3.2);
    // Lines already there stay; an unknown source kind reads nothing.
    prefill(PrefillSource::ChargeDue, 1);
    EXPECT_EQ(lines.rowCount(), 2);
    LoadPrefillLineSource(source, 9, 1);
    EXPECT_FALSE(source.isActive());
}

// Every kind of item paid up to a date, continued by the house pick and by
// the reminders: the line starts the day after and never ends before that.
TEST_F(LineSources, AContinuedLineNeverEndsBeforeItStarts)
{
    item(4, QStringLiteral("电费"), ChargeKind::Metered, 5, 0.6);
    item(5, QStringLiteral("停车费"), ChargeKind::Periodic, 1, 100);
    const QString paid = QStringLiteral("2024-03-31");
    stateRow(1, 7, 1, QStringLiteral("2022-01-01"), paid, 0, 0, 2, 2.5);    // two months
    stateRow(2, 7, 2, QStringLiteral("2022-01-01"), paid, 0, 880, 1, 3.2);  // a meter read monthly
    stateRow(3, 7, 3, QStringLiteral("2022-01-01"), paid, 0, 0, 1, 500);    // a deposit
    stateRow(4, 7, 4, QStringLiteral("2022-01-01"), paid, 0, 4321, 1, 0.6); // a meter by 度
    stateRow(5, 7, 5, QStringLiteral("2022-01-01"), paid, 0, 0, 0, 100);    // no periods
    const QMap<int, QString> ends = {{1, QStringLiteral("2024-05-31")}, {2, QStringLiteral("2024-04-30")},
                                     {3, QStringLiteral("2024-04-30")}, {4, QString()}, {5, QString()}};
    for (int source : {-1, int(PrefillSource::ContractEnd), int(PrefillSource::OwnerReminder)}) {
        SCOPED_TRACE(source);
        linesOfHouse(source, 7);
        ASSERT_EQ(lines.rowCount(), 5);
        for (int r = 0; r < lines.rowCount(); ++r) {
            const int itemId = lines.value(r, u"chargeitemid").toInt();
            SCOPED_TRACE(itemId);
            EXPECT_EQ(cell(r, "startdate"), QStringLiteral("2024-04-01"));
            EXPECT_EQ(cell(r, "enddate"), ends.value(itemId));
        }
    }
    // A quantity typed back to 0 takes the computed end away with it.
    lines.first();
    lines.setFieldValue(u"qty", 0.0);
    lines.post();
    EXPECT_EQ(cell(0, "enddate"), QString());
}

TEST_F(LineSources, HeaderValuesOfACopyAndOfAReminder)
{
    db.exec(QStringLiteral("update aa_house set linkman='李四',phone='13900000001',yjamt=150.5 where houseid=7"));
    const qint64 copied = saveReceipt(7, QStringLiteral("2023-01-05"), {{3, {}, {}, 0, 0, 1, 500}});
    db.exec(QStringLiteral("update ss_sale set linkman='李四',phone='139',zg_name='主管甲',skr_name='收款乙',"
                           "department_name='物业部',skfs_name='现金',section_name='一期',m_remark='备注' "
                           "where saleid=?"),
            {copied});
    struct Case {
        int kind;
        qint64 id;
        QList<QPair<QString, QString>> expected;
    };
    const Case cases[] = {
        {PrefillSource::Copy, copied,
         {{"Box_House", "1-0101"}, {"Edit_Company", "张三"}, {"Edit5", "李四"}, {"Edit3", "139"},
          {"Edit4", "500"}, {"Edit9", "已入住"}, {"Edit8", "88.5"}, {"Edit7", "2"}, {"Edit6", "3"},
          {"Box_ZG", "主管甲"}, {"Box_KJ", ""}, {"Box_SKR", "收款乙"}, {"Box_YWY", ""},
          {"Box_Department", "物业部"}, {"Box_SKFS", "现金"}, {"Box_Section", "一期"}, {"Edit2", "备注"}}},
        {PrefillSource::OwnerReminder, 7,
         {{"Box_House", "1-0101"}, {"Edit_Company", "张三"}, {"Edit5", "李四"}, {"Edit3", "13900000001"},
          {"Edit4", "500"}, {"Edit9", "已入住"}, {"Edit8", "88.5"}, {"Edit7", "2"}, {"Edit6", "3"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        LoadPrefillHeaderSource(source, c.kind, c.id);
        const PrefillHeader h = PrefillHeaderFromSource(source, c.kind);
        EXPECT_EQ(h.houseId, 7);
        EXPECT_EQ(h.texts, c.expected);
    }
    // Another kind: the house key only.
    LoadPrefillHeaderSource(source, PrefillSource::ChargeDue, 7);
    const PrefillHeader other = PrefillHeaderFromSource(source, 5);
    EXPECT_EQ(other.houseId, 7);
    EXPECT_TRUE(other.texts.isEmpty());
    MemTable closed;
    EXPECT_EQ(PrefillHeaderFromSource(closed, PrefillSource::Copy).houseId, 0);
}

TEST_F(LineSources, LinesByHand)
{
    EXPECT_FALSE(HasLines(lines)); // 删除全部行 and 删除 ask nothing on an empty table
    EXPECT_FALSE(DeleteCurrentLine(lines));
    AppendBlankLine(lines);
    ASSERT_EQ(lines.rowCount(), 1);
    EXPECT_EQ(number(0, "qty"), 1);
    EXPECT_EQ(number(0, "price"), 0);
    EXPECT_EQ(lines.state(), MemTable::State::Browse);

    // An edit in progress is posted before the next line comes.
    lines.edit();
    lines.setFieldValue(u"price", 4.0);
    AppendBlankLine(lines);
    ASSERT_EQ(lines.rowCount(), 2);
    EXPECT_EQ(number(0, "amt"), 4);
    EXPECT_EQ(lines.recNo(), 1);

    // 插入一行 puts the new line before the current one.
    lines.edit();
    lines.setFieldValue(u"d_remark", QStringLiteral("second"));
    lines.setRecNo(1);
    InsertBlankLine(lines);
    ASSERT_EQ(lines.rowCount(), 3);
    EXPECT_EQ(lines.recNo(), 1);
    EXPECT_EQ(cell(1, "d_remark"), QString());
    EXPECT_EQ(cell(2, "d_remark"), QStringLiteral("second"));

    EXPECT_TRUE(HasLines(lines));
    EXPECT_TRUE(DeleteCurrentLine(lines));
    EXPECT_EQ(lines.rowCount(), 2);
    EXPECT_EQ(cell(1, "d_remark"), QStringLiteral("second"));
}

TEST(HouseHistory, AnEmptyHouseGivesTheLabelsMessageElseTheHousesCondition)
{
    EXPECT_EQ(HouseHistoryFor(QStringLiteral("门牌号："), QString(), 0).message,
              QStringLiteral("门牌号不能为空，请重新选择！"));
    EXPECT_EQ(HouseHistoryFor(QStringLiteral("房号:"), QStringLiteral("  "), 3).message,
              QStringLiteral("房号不能为空，请重新选择！"));
    const HouseHistoryRequest r = HouseHistoryFor(QStringLiteral("门牌号："), QStringLiteral("1-0101"), 7);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_EQ(r.condition, QStringLiteral("a.houseid=?"));
    EXPECT_EQ(r.params, QList<QVariant>{7});
    EXPECT_EQ(r.caption, QStringLiteral("1-0101历史收据"));
}
