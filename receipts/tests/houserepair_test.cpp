// The once-only repair of version 12 on the folders an earlier build left:
// what version 11 creates, made where it is missing, and the house rows that
// the earlier rule emptied when their only receipts were voided, recomputed.
#include "receipt_fixture.h"

#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/upgrade/upgradedatabase.h"
#include "receipts/houserepair.h"
#include "receipts/lineamount.h"
#include "testsupport/oldfolder.h"
#include "testsupport/qtprinters.h"
#include "testsupport/tempprogramdir.h"

#include <gtest/gtest.h>

namespace {

class HouseRepair : public ::testing::Test {
protected:
    HouseRepair() { RegisterHouseStateRepair(); }
    ~HouseRepair() override
    {
        SetUpgradeStepHook(kHouseStateRepairVersion, {});
        SetUpgradeStepHook(kHouseRowsFromReceiptsVersion, {});
    }

    void makeFolder(OldFolder kind)
    {
        MakeOldProgramFolder(dir.path(), kind);
        RegisterProgramConnections(dir.path());
        ASSERT_TRUE(RefreshUpdateDatabase(dir.path()));
    }
    SqlConnection data() const { return SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, dir.path())); }
    // "enddate|endqty|qty|price" of a state row.
    QString row(qint64 id) const
    {
        return data()
            .scalar("select ifnull(enddate,'null')||'|'||endqty||'|'||qty||'|'||price from aa_housechargeitem "
                    "where housechargeitemid=?",
                    {id})
            .toString();
    }
    // "id:enddate|endqty|known" of every entry of the kept bases.
    QStringList bases() const
    {
        QStringList out;
        SqlConnection c = data();
        SqlQuery q = c.query("select housechargeitemid||':'||ifnull(enddate,'null')||'|'||ifnull(endqty,'null')||'|'||"
                             "known from aa_housechargeitem_base order by housechargeitemid");
        while (q.next())
            out << q.textValue(0);
        return out;
    }
    UpgradeResult upgradeTo(int version) { return UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, version); }

    TempProgramDir dir;
};

} // namespace

// On both folders: 1-101 (valid receipt) keeps its reading and is marked as
// not known, as version 11 marks it; 1-102, whose only receipt the earlier
// rule voided, returns to the start of that receipt's line (50), its entry
// then dropped; a row emptied without any line stays as it is.
TEST_F(HouseRepair, TheEmptiedRowsOfVoidedReceiptsAreRecomputedOnce)
{
    for (const OldFolder kind : {OldFolder::MadeBeforeVersion11, OldFolder::MarkedVersion11WithoutItsTable}) {
        SCOPED_TRACE(kind == OldFolder::MadeBeforeVersion11 ? "made before 11" : "marked 11");
        makeFolder(kind);
        data().execScript("insert into aa_chargeitem(chargeitemid,name,chargeflag,price) values(2,'电费',1,1);"
                          "insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startqty,endqty,qty,"
                          "price,amt) values(3,2,2,0,0,0,0,0)");
        ASSERT_EQ(row(2), "null|0.0|0.0|0.0");
        EXPECT_TRUE(upgradeTo(gDbSchemaVersion));
        EXPECT_EQ(row(1), "null|120.0|20.0|3.2");
        EXPECT_EQ(row(2), "null|50.0|20.0|3.2"); // and the line's quantity and price (version 13)
        EXPECT_EQ(row(3), "null|0.0|0.0|0.0");
        EXPECT_EQ(bases(), QStringList{"1:null|null|0"});
        // once: a later upgrade has nothing to run
        data().exec("update aa_housechargeitem set endqty=0 where housechargeitemid=2");
        EXPECT_TRUE(upgradeTo(gDbSchemaVersion));
        EXPECT_EQ(row(2), "null|0.0|20.0|3.2");
    }
}

// A folder that reached version 11 with its steps keeps its kept bases: the
// step of version 12 fills nothing in (1-101's row, set up again after its
// receipt, stays without an entry), and repairs only what the earlier rule
// emptied (here before the folder reached 11).
TEST_F(HouseRepair, AFolderThatHasTheTableKeepsItsEntries)
{
    makeFolder(OldFolder::MadeBeforeVersion11);
    ASSERT_TRUE(upgradeTo(11));
    data().exec("delete from aa_housechargeitem_base where housechargeitemid=1");
    ASSERT_TRUE(bases().isEmpty());
    EXPECT_TRUE(upgradeTo(gDbSchemaVersion));
    EXPECT_TRUE(bases().isEmpty());
    EXPECT_EQ(row(1), "null|120.0|20.0|3.2");
    EXPECT_EQ(row(2), "null|50.0|20.0|3.2");
}

namespace {

// One house per case, its one row and its receipts written as they stand
// (no recompute moves the row before the repair).
class HouseRowsFromReceipts : public ReceiptFixture {
protected:
    HouseRowsFromReceipts()
    {
        item(1, QStringLiteral("物业费"), ChargeKind::Periodic, 1, 100);
        item(2, QStringLiteral("水费"), ChargeKind::Metered, 1, 3.5, 0, 0, 2);
        item(3, QStringLiteral("装修押金"), ChargeKind::Deposit, 1, 500);
        SystemSettings s = CurrentSettings();
        s.autoAddStartDays = 0; // the program's settings are not loaded yet when the upgrade runs
        ReplaceSettings(s);
        db.exec("update xt_accountset set cfgvalues='1' where typeflag=0 and cfgkey='autoadd_startdays'");
    }
    struct Receipt {
        const char *billDate;
        int billState;
        QList<Line> lines;
    };
    void houseWith(qlonglong id, qlonglong itemId, const QVariant &start, const QVariant &end, double endQty,
                   double qty, double price, const QList<Receipt> &receipts)
    {
        house(id, QStringLiteral("9-%1").arg(id), QStringLiteral("业主%1").arg(id));
        stateRow(id, id, itemId, start, end, 0, endQty, qty, price);
        for (const Receipt &r : receipts) {
            const qint64 sale = ++sales_;
            db.exec("insert into ss_sale(saleid,billcode,billdate,op_name,houseid,billstate) values(?,?,?,'管理员',?,?)",
                    {sale, QStringLiteral("SK%1").arg(sale), QString::fromLatin1(r.billDate), id, r.billState});
            for (const Line &l : r.lines)
                db.exec("insert into ss_saledetail(saleid,chargeitemid,startdate,enddate,startqty,endqty,qty,price,amt) "
                        "values(?,?,?,?,?,?,?,?,?)",
                        {sale, l.item, l.start.isEmpty() ? QVariant() : QVariant(l.start),
                         l.end.isEmpty() ? QVariant() : QVariant(l.end), l.startQty, l.endQty, l.qty, l.price,
                         l.amt()});
        }
    }
    QString row(qlonglong id)
    {
        return one("select ifnull(enddate,'null')||'|'||endqty||'|'||qty||'|'||price from aa_housechargeitem "
                   "where housechargeitemid=?",
                   {id})
            .toString();
    }
    qint64 sales_ = 0;
};

} // namespace

// Rows behind the latest valid line of their own receipts are set from it;
// rows ahead of it (a later paid-up date, a reading no receipt gives) and
// rows that agree are left; rows whose receipts are all void return to
// where the first line started, paid-up date by the folder's own start-day
// setting (1 here, while the program's settings still hold 0), unless a
// later paid-up date was set after the voids. Counted per item.
TEST_F(HouseRowsFromReceipts, RowsBehindTheirReceiptsAreSetAndRowsAheadAreLeft)
{
    const auto fee = [](const char *start, const char *end) { return Line{1, start, end, 0, 0, 1, 100}; };
    const auto water = [](double from, double to, const char *start = "", const char *end = "") {
        return Line{2, start, end, from, to, (to - from) * 2, 3.5};
    };
    struct Case {
        const char *name;
        qlonglong item;
        QVariant start, end;
        double endQty, qty, price;
        QList<Receipt> receipts;
        const char *after;
    };
    const QVariant none;
    const Case cases[] = {
        {"periodic behind", 1, "2023-01-01", "2023-12-31", 0, 1, 100,
         {{"2024-01-05", 0, {fee("2024-01-01", "2024-01-31")}}, {"2024-01-20", 0, {fee("2024-01-01", "2024-01-31")}}},
         "2024-01-31|0.0|1.0|100.0"},
        {"periodic never paid", 1, "2024-01-01", none, 0, 1, 100, {{"2024-01-06", 0, {fee("2024-01-01", "2024-01-31")}}},
         "2024-01-31|0.0|1.0|100.0"},
        {"periodic ahead", 1, "2023-01-01", "2024-06-30", 0, 1, 100, {{"2024-01-04", 0, {fee("2024-01-01", "2024-01-31")}}},
         "2024-06-30|0.0|1.0|100.0"},
        {"periodic agrees", 1, "2023-01-01", "2024-01-31", 0, 2, 90, {{"2024-01-04", 0, {fee("2024-01-01", "2024-01-31")}}},
         "2024-01-31|0.0|2.0|90.0"},
        {"meter behind", 2, "2023-01-01", none, 100, 0, 3.5,
         {{"2024-01-05", 0, {water(100, 120)}}, {"2024-01-20", 0, {water(100, 131)}}}, "null|131.0|62.0|3.5"},
        {"meter ahead", 2, "2023-01-01", none, 150, 0, 3.5, {{"2024-01-05", 0, {water(100, 131)}}},
         "null|150.0|0.0|3.5"},
        {"meter replaced", 2, "2023-01-01", none, 9990, 180, 3.5,
         {{"2023-12-05", 0, {water(9900, 9990)}}, {"2024-01-05", 0, {water(0, 10)}}}, "null|10.0|20.0|3.5"},
        {"later reading without dates", 2, "2023-01-01", none, 120, 40, 3.5,
         {{"2024-02-01", 0, {water(100, 120, "", "2024-01-31")}}, {"2024-03-01", 0, {water(120, 130)}}},
         "null|130.0|20.0|3.5"},
        {"periodic all void, rule before 11", 1, "2023-01-01", none, 0, 1, 100,
         {{"2024-01-08", 2, {fee("2024-01-01", "2024-01-31")}}}, "2023-12-31|0.0|1.0|100.0"},
        {"periodic all void, date set after", 1, "2023-01-01", "2024-03-31", 0, 1, 100,
         {{"2024-01-08", 2, {fee("2024-01-01", "2024-01-31")}}}, "2024-03-31|0.0|1.0|100.0"},
        {"meter all void, emptied", 2, "2023-06-01", none, 0, 0, 0,
         {{"2024-01-03", 2, {water(600, 620, "2023-06-01")}}}, "null|600.0|40.0|3.5"},
        {"no receipt", 1, "2023-01-01", none, 0, 0, 0, {}, "null|0.0|0.0|0.0"},
        {"deposit", 3, "2023-01-01", none, 0, 0, 0, {{"2024-01-03", 0, {Line{3, "", "", 0, 0, 1, 500}}}},
         "null|0.0|0.0|0.0"},
    };
    qlonglong id = 100;
    for (const Case &c : cases)
        houseWith(++id, c.item, c.start, c.end, c.endQty, c.qty, c.price, c.receipts);
    QList<HouseRowRepairCount> counts;
    {
        SqlTransaction tx(db);
        counts = RepairHouseRowsFromReceipts(db);
        tx.commit();
    }
    id = 100;
    for (const Case &c : cases)
        EXPECT_EQ(row(++id), QString::fromLatin1(c.after)) << c.name;
    ASSERT_EQ(counts.size(), 2);
    EXPECT_EQ(counts[0].itemName, "物业费");
    EXPECT_EQ(counts[0].fromLatestLine, 2);
    EXPECT_EQ(counts[0].toFirstLine, 1);
    EXPECT_EQ(counts[1].itemName, "水费");
    EXPECT_EQ(counts[1].fromLatestLine, 3);
    EXPECT_EQ(counts[1].toFirstLine, 1);
    EXPECT_EQ(HouseRowRepairNotes(counts),
              QStringList({"房屋收费项目修复（落后于收据的行，按最新有效收据重算）：物业费 2 行，水费 3 行。",
                           "房屋收费项目修复（收据全部作废的行，恢复到第一张收据开始时）：物业费 1 行，水费 1 行。"}));
    // once: a second run finds every row agreeing
    SqlTransaction tx(db);
    EXPECT_TRUE(RepairHouseRowsFromReceipts(db).isEmpty());
}
