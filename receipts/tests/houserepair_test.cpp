// The once-only repair of version 12 on the folders an earlier build left:
// what version 11 creates, made where it is missing, and the house rows that
// the earlier rule emptied when their only receipts were voided, recomputed.
#include "receipt_fixture.h"

#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/upgrade/upgradedatabase.h"
#include "core/upgrade/upgradelogfile.h"
#include "core/upgrade/upgradereport.h"
#include "receipts/upgrade/earlierstep14.h"
#include "receipts/upgrade/earlierbuildsleft.h"
#include "receipts/upgrade/earlierlistings.h"
#include "receipts/upgrade/earlierrules.h"
#include "receipts/upgrade/emptieditems.h"
#include "receipts/upgrade/keptmeterdecisions.h"
#include "receipts/upgrade/rowsfromreceipts.h"
#include "receipts/upgrade/upgradesteps.h"
#include "receipts/upgrade/writtenorder.h"
#include "receipts/listedrows.h"
#include "receipts/upgrade/unnamedlines.h"
#include "receipts/lineamount.h"
#include "testsupport/oldfolder.h"
#include "testsupport/qtprinters.h"
#include "testsupport/tempprogramdir.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

class HouseRepair : public ::testing::Test {
protected:
    HouseRepair() { RegisterHouseStateRepair(); }
    ~HouseRepair() override
    {
        SetUpgradeStepHook(kHouseStateRepairVersion, {});
        SetUpgradeStepHook(kHouseRowsFromReceiptsVersion, {});
        SetUpgradeStepHook(kEarlierBuildsListedVersion, {});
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
// not known, as version 11 marks it; 1-102, emptied whole with its only
// receipt voided, returns to the start of that receipt's line (50), its
// entry then dropped, its quantity and price 0 left (never taken from a
// void line: it is listed); a row emptied without any line stays as it is.
// The upgrade counts the row it changed and the row it listed.
TEST_F(HouseRepair, TheEmptiedRowsOfVoidedReceiptsAreRecomputedOnce)
{
    for (const OldFolder kind : {OldFolder::MadeBeforeVersion11, OldFolder::MarkedVersion11WithoutItsTable}) {
        SCOPED_TRACE(kind == OldFolder::MadeBeforeVersion11 ? "made before 11" : "marked 11");
        makeFolder(kind);
        data().execScript("insert into aa_chargeitem(chargeitemid,name,chargeflag,price) values(2,'电费',1,1);"
                          "insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startqty,endqty,qty,"
                          "price,amt) values(3,2,2,0,0,0,0,0)");
        ASSERT_EQ(row(2), "null|0.0|0.0|0.0");
        const UpgradeResult upgraded = upgradeTo(gDbSchemaVersion);
        EXPECT_TRUE(upgraded);
        EXPECT_EQ(row(1), "null|120.0|20.0|3.2");
        EXPECT_EQ(row(2), "null|50.0|0.0|0.0");
        EXPECT_EQ(row(3), "null|0.0|0.0|0.0");
        EXPECT_EQ(bases(), QStringList{"1:null|null|0"});
        EXPECT_EQ(upgraded.rowsChanged, 1);
        EXPECT_EQ(upgraded.rowsListed, 1);
        // once: a later upgrade has nothing to run
        data().exec("update aa_housechargeitem set endqty=0 where housechargeitemid=2");
        EXPECT_TRUE(upgradeTo(gDbSchemaVersion));
        EXPECT_EQ(row(2), "null|0.0|0.0|0.0");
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
    EXPECT_EQ(row(2), "null|50.0|0.0|0.0");
}

// A folder the earlier form of version 13's step took there: that step set
// 1-102, whose only receipt is void, where the receipt started with its
// quantity and price; version 14 lists that row (what it held before cannot
// be told), while from version 12 the same row is one that agrees.
TEST_F(HouseRepair, AFolderAtVersion13ListsTheRowsItsStepMayHaveSet)
{
    for (const int at : {13, 12}) {
        SCOPED_TRACE(at);
        makeFolder(OldFolder::MadeBeforeVersion11);
        ASSERT_TRUE(upgradeTo(at));
        data().exec("update aa_housechargeitem set qty=20,price=3.2 where housechargeitemid=2");
        const UpgradeResult r = upgradeTo(gDbSchemaVersion);
        EXPECT_TRUE(r);
        EXPECT_EQ(r.rowsChanged, 0);
        EXPECT_EQ(r.rowsListed, at == 13 ? 1 : 0);
        EXPECT_EQ(row(2), "null|50.0|20.0|3.2");
    }
}

// Whether the step of version 13 of an earlier build ran on a folder at 13,
// as the folder shows it: its upgrade log's entry of reaching 13 (with its
// day), or of reaching a version below 13, or kept bases of unknown state
// (only the upgrade statements of 11 and 12 write them). A folder at 13 with
// none of these was made at 13; a folder at any other version went through
// no such step and may have been made by any earlier build.
TEST_F(HouseRepair, TheFolderTellsWhetherTheEarlierStep13RanOnIt)
{
    makeFolder(OldFolder::MadeAtVersion13);
    const QString log = dir.file(QStringLiteral("TP_updatelog22.1.txt"));
    const auto writeLog = [&](const QString &entries) {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xEF\xBB\xBF" + (QStringLiteral("物业收费管理系统 升级日志\n说明 2023-01-01 数据升级到第 13 版：不是开头\n\n") + entries
                                     + QStringLiteral("V22.1 升级内容：\n"))
                                        .toUtf8());
    };
    struct Case {
        const char *story;
        QString entries;
        bool unknownBase;
        int fromVersion;
        bool ran;
        QDate on;
        bool madeAt13 = false;
    };
    const QString of13 = QStringLiteral("2026-12-14 数据升级到第 13 版：\n房屋收费项目修复（落后于收据的行，按最新有效收据重算）：无。\n\n");
    const QString of12 = QStringLiteral("2026-10-02 数据升级到第 12 版：\n房屋收费项目修复（作废清空的行，按第一张收据恢复）：无。\n\n");
    const QList<Case> cases = {
        {"made at 13: the maker's notes only", QString(), false, 13, false, {}, true},
        {"its entry of 13, with its day", of13 + of12, false, 13, true, QDate(2026, 12, 14)},
        {"an entry of 12 only: upgraded before", of12, false, 13, true, {}},
        {"no entry, kept bases of unknown state", QString(), true, 13, true, {}},
        {"a folder at 12", of13, true, 12, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.story);
        writeLog(c.entries);
        SqlConnection conn = data();
        conn.exec("delete from aa_housechargeitem_base");
        if (c.unknownBase)
            conn.exec("insert into aa_housechargeitem_base(housechargeitemid,known) values(241,0)");
        const EarlierStep13 step13 = EarlierStep13Of(conn, c.fromVersion);
        EXPECT_EQ(step13.ran, c.ran);
        EXPECT_EQ(step13.on, c.on);
        EXPECT_EQ(step13.madeAt13, c.madeAt13);
    }
    QFile::remove(log);
    SqlConnection conn = data();
    conn.exec("delete from aa_housechargeitem_base where known=0");
    EXPECT_FALSE(EarlierStep13Of(conn, 13).ran); // no log at all
    EXPECT_TRUE(EarlierStep13Of(conn, 13).madeAt13);
}

namespace {

// A house's deposit balance and latest charge date: as its valid receipts
// give them, or these.
struct Totals {
    bool asReceipts = true;
    double deposit = 0;
    QVariant latest{};
};

// One house per case: its rows and its receipts written as they stand (no
// recompute moves a row before the repair), its deposit balance and latest
// charge date as its valid receipts give them unless the case says.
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
    struct RowAt {
        qlonglong item;
        QVariant start, end;
        double startQty, endQty, qty, price;
    };
    struct Receipt {
        const char *billDate;
        int billState;
        QList<Line> lines;
    };
    void houseWith(qlonglong id, const QList<RowAt> &rows, const QList<Receipt> &receipts,
                   const Totals &totals = Totals{})
    {
        house(id, QStringLiteral("9-%1").arg(id), QStringLiteral("业主%1").arg(id));
        for (const RowAt &r : rows)
            stateRow(++rowIds_, id, r.item, r.start, r.end, r.startQty, r.endQty, r.qty, r.price);
        for (const Receipt &r : receipts) {
            const qint64 sale = ++sales_;
            db.exec("insert into ss_sale(saleid,billcode,billdate,op_name,houseid,billstate,zfdate) "
                    "values(?,?,?,'管理员',?,?,?)",
                    {sale, QStringLiteral("SK%1").arg(sale), QString::fromLatin1(r.billDate), id, r.billState,
                     r.billState == 2 ? QVariant(QString::fromLatin1(r.billDate) + QStringLiteral(" 18:00:00"))
                                      : QVariant()});
            for (const Line &l : r.lines)
                db.exec("insert into ss_saledetail(saleid,chargeitemid,startdate,enddate,startqty,endqty,qty,price,amt) "
                        "values(?,?,?,?,?,?,?,?,?)",
                        {sale, l.item, l.start.isEmpty() ? QVariant() : QVariant(l.start),
                         l.end.isEmpty() ? QVariant() : QVariant(l.end), l.startQty, l.endQty, l.qty, l.price,
                         l.amt()});
        }
        if (totals.asReceipts)
            db.exec("update aa_house set yjamt=ifnull((select sum(a.amt) from ss_sale b join ss_saledetail a on "
                    "a.saleid=b.saleid join aa_chargeitem c on c.chargeitemid=a.chargeitemid where b.houseid=? and "
                    "b.billstate=0 and c.chargeflag=3),0),newchargedate=(select max(billdate) from ss_sale where "
                    "houseid=? and billstate=0) where houseid=?",
                    {id, id, id});
        else
            db.exec("update aa_house set yjamt=?,newchargedate=? where houseid=?", {totals.deposit, totals.latest, id});
    }
    // "enddate|endqty|qty|price" of the house's rows in key order.
    QStringList rows(qlonglong houseId)
    {
        QStringList out;
        SqlQuery q = db.query("select ifnull(enddate,'null')||'|'||endqty||'|'||qty||'|'||price from aa_housechargeitem "
                              "where houseid=? order by housechargeitemid",
                              {houseId});
        while (q.next())
            out << q.textValue(0);
        return out;
    }
    // A house's rows as stored, byte for byte ("'2024-01-31'text|120.0real|...").
    QStringList stored(qlonglong houseId)
    {
        QStringList out;
        SqlQuery q = db.query("select quote(enddate)||typeof(enddate)||'|'||quote(endqty)||typeof(endqty)||'|'||"
                              "quote(qty)||typeof(qty)||'|'||quote(price)||typeof(price) from aa_housechargeitem "
                              "where houseid=? order by housechargeitemid",
                              {houseId});
        while (q.next())
            out << q.textValue(0);
        return out;
    }
    // What the repair never writes: the other columns of every row, every
    // house, every kept base.
    QStringList untouched()
    {
        QStringList out;
        for (const char *sql :
             {"select housechargeitemid||':'||houseid||chargeitemid||quote(startdate)||quote(startqty)||quote(amt) from "
              "aa_housechargeitem order by housechargeitemid",
              "select houseid||':'||quote(yjamt)||typeof(yjamt)||quote(newchargedate) from aa_house order by houseid",
              "select housechargeitemid||':'||quote(enddate)||quote(endqty)||known from aa_housechargeitem_base "
              "order by housechargeitemid"}) {
            SqlQuery q = db.query(QString::fromLatin1(sql));
            while (q.next())
                out << q.textValue(0);
        }
        return out;
    }
    HouseRowRepair repair(const EarlierStep13 &step13 = {})
    {
        SqlTransaction tx(db);
        HouseRowRepair r = RepairHouseRowsFromReceipts(db, step13);
        tx.commit();
        return r;
    }
    static QStringList Houses(const QStringList &lines)
    {
        QStringList houses;
        for (const QString &l : lines) {
            const QString house = l.section(QRegularExpression(QStringLiteral("[ ：]")), 0, 0);
            if (!houses.contains(house))
                houses << house;
        }
        return houses;
    }
    // A house of one row with a kept base (the value the house editor kept
    // for it), standing where the earlier step 13 put it.
    struct KeptRow {
        qlonglong house;
        const char *story;
        RowAt row;
        QList<Receipt> receipts;
        QVariant keptDate, keptReading;
    };
    // Makes it; answers its receipts' numbers and keys, in order.
    QList<QPair<QString, qint64>> houseWithKept(const KeptRow &k)
    {
        houseWith(k.house, {k.row}, k.receipts);
        db.exec("insert into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known) "
                "select housechargeitemid,?,?,1 from aa_housechargeitem where houseid=?",
                {k.keptDate, k.keptReading, k.house});
        QList<QPair<QString, qint64>> out;
        SqlQuery q = db.query("select billcode,saleid from ss_sale where houseid=? order by saleid", {k.house});
        while (q.next())
            out.append({q.textValue(0), q.intValue(1)});
        return out;
    }
    // An operation log row: when, what, the receipt's number and key.
    struct LogRow {
        QString at, what, code;
        qint64 sale = 0;
    };
    // The rows the program logs for a receipt: its save on its bill day, its
    // void on the day it was voided.
    static QList<LogRow> SavedAndVoided(const Receipt &r, const QString &code, qint64 sale)
    {
        QList<LogRow> out = {{QString::fromLatin1(r.billDate) + QStringLiteral(" 10:00:00"), QStringLiteral("【新增】单据"), code, sale}};
        if (r.billState == 2)
            out.append({QString::fromLatin1(r.billDate) + QStringLiteral(" 18:00:00"), QStringLiteral("【作废】单据"), code, sale});
        return out;
    }
    // Writes the rows in the order of their times, as a clock that never
    // went back wrote them.
    void writeLog(QList<LogRow> rows)
    {
        std::stable_sort(rows.begin(), rows.end(), [](const LogRow &a, const LogRow &b) { return a.at < b.at; });
        for (const LogRow &r : std::as_const(rows))
            db.exec("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag) values('管理员',?,?,?,?,0)",
                    {r.at, r.what, r.code, r.sale});
    }
    qint64 sales_ = 0, rowIds_ = 0;
};

using Line = ReceiptFixture::Line;

Line Fee(const char *start, const char *end, double qty = 1, double price = 100)
{
    return {1, QString::fromLatin1(start), QString::fromLatin1(end), 0, 0, qty, price};
}

Line Water(double from, double to, const char *start = "", const char *end = "")
{
    return {2, QString::fromLatin1(start), QString::fromLatin1(end), from, to, (to - from) * 2, 3.5};
}

} // namespace

// Each row judged on its own against its own receipts (the folder's
// start-day setting 1, while the program's settings still hold 0): a row
// still where an earlier valid line (or the state before a line) put it is
// set to what its valid lines give; a later date or a value no receipt
// gives is the clerk's and stays; no date goes before the row's own start;
// a value that is no date or no reading never counts; rows whose receipts
// are all void stay, unless a meter of the house shows that the void rule
// of the builds before version 11 emptied them, and those that look emptied
// are listed; nothing of a house but its changed rows is written.
TEST_F(HouseRowsFromReceipts, EachRowIsSetOnlyWhereAnEarlierBuildLeftItBehindItsReceipts)
{
    const QVariant none;
    struct Case {
        const char *name;
        QList<RowAt> rows;
        QList<Receipt> receipts;
        QStringList after; // empty: every row as it was
        bool listed = false;
        Totals totals = {};
    };
    const QList<Line> h = {Water(100, 150, "2024-03-01", "2024-03-31"), Water(150, 170), Water(170, 190, "2024-04-01", "2024-04-30")};
    const QList<Receipt> hReceipts = {{"2024-04-02", 0, {h[0]}}, {"2024-05-10", 0, {h[1]}}, {"2024-05-20", 0, {h[2]}}};
    const Line jan = Fee("2024-01-01", "2024-01-31");
    const Case cases[] = {
        {"behind: saves that did not move it (the broken 11)", {{1, "2023-01-01", "2023-12-31", 0, 0, 1, 100}},
         {{"2024-01-05", 0, {jan}}, {"2024-01-20", 0, {jan}}}, {"2024-01-31|0.0|1.0|100.0"}},
        {"never paid, its first line from its start", {{1, "2024-01-01", none, 0, 0, 1, 100}}, {{"2024-01-06", 0, {jan}}},
         {"2024-01-31|0.0|1.0|100.0"}},
        {"a later date: the clerk's", {{1, "2023-01-01", "2024-06-30", 0, 0, 1, 100}}, {{"2024-01-04", 0, {jan}}}, {}},
        {"agrees, with its own quantity and price", {{1, "2023-01-01", "2024-01-31", 0, 0, 2, 90}},
         {{"2024-01-04", 0, {jan}}}, {}},
        {"G: set back by the clerk after a refund", {{1, "2023-01-01", "2024-03-31", 0, 0, 6, 100}},
         {{"2024-01-03", 0, {Fee("2024-01-01", "2024-06-30", 6)}}}, {}},
        {"meter: saves that did not move it", {{2, "2023-01-01", none, 0, 100, 0, 3.5}},
         {{"2024-01-05", 0, {Water(100, 120)}}, {"2024-01-20", 0, {Water(100, 131)}}}, {"null|131.0|62.0|3.5"}},
        {"D: the new meter's reading typed by the clerk", {{2, "2023-01-01", none, 0, 3, 40, 3.5}},
         {{"2024-01-05", 0, {Water(100, 200)}}, {"2024-02-05", 0, {Water(200, 220)}}}, {}},
        {"meter replaced, the old meter's larger reading kept", {{2, "2023-01-01", none, 0, 9990, 180, 3.5}},
         {{"2023-12-05", 0, {Water(9900, 9990)}}, {"2024-01-05", 0, {Water(0, 10)}}}, {"null|10.0|20.0|3.5"}},
        {"H at the reading of its middle line", {{2, "2023-01-01", "2024-04-30", 0, 170, 40, 3.5}}, hReceipts,
         {"2024-04-30|190.0|40.0|3.5"}},
        {"H as version 12 left it", {{2, "2023-01-01", "2024-04-30", 0, 190, 40, 3.5}}, hReceipts, {}},
        {"a reading without dates after a period's", {{2, "2023-01-01", "2024-03-31", 0, 110, 20, 3.5}},
         {{"2024-01-10", 0, {Water(100, 110, "2024-03-01", "2024-03-31")}}, {"2024-02-05", 0, {Water(110, 125)}}},
         {"2024-03-31|125.0|30.0|3.5"}},
        {"a paid-up date that a line without dates emptied", {{2, "2023-01-01", none, 0, 170, 40, 3.5}},
         {{"2024-04-01", 0, {h[0]}}, {"2024-04-10", 0, {h[1]}}}, {"2024-03-31|170.0|40.0|3.5"}},
        {"emptied by the void rule before 11, paid again at the broken 11", {{1, "2023-01-01", none, 0, 0, 1, 100}},
         {{"2024-01-05", 2, {jan}}, {"2024-01-20", 0, {jan}}}, {"2024-01-31|0.0|1.0|100.0"}},
        {"F: a second row taken on after the receipts",
         {{1, "2023-01-01", "2024-01-31", 0, 0, 1, 100}, {1, "2024-03-01", none, 0, 0, 1, 100}},
         {{"2024-01-04", 0, {jan}}}, {}},
        {"I: one row paid ahead, the other behind",
         {{1, "2023-01-01", "2099-12-31", 0, 0, 1, 100}, {1, "2023-01-01", "2023-12-31", 0, 0, 1, 100}},
         {{"2024-01-05", 0, {jan}}}, {"2099-12-31|0.0|1.0|100.0", "2024-01-31|0.0|1.0|100.0"}},
        {"I: a meter row at a reading no receipt gives, the other behind",
         {{2, "2023-01-01", none, 0, 9999, 0, 3.5}, {2, "2023-01-01", none, 0, 100, 0, 3.5}},
         {{"2024-01-05", 0, {Water(100, 120)}}}, {"null|9999.0|0.0|3.5", "null|120.0|0.0|3.5"}},
        {"J: a later line's period end that is no date", {{1, "2023-01-01", "2023-12-31", 0, 0, 1, 100}},
         {{"2024-01-05", 0, {jan}}, {"2024-02-05", 0, {Fee("2024-02-01", "2024-13-45")}}},
         {"2024-01-31|0.0|1.0|100.0"}},
        {"J: its only line's period end is no date", {{1, "2024-01-01", none, 0, 0, 1, 100}},
         {{"2024-01-05", 0, {Fee("2024-01-01", "abc")}}}, {}},
        {"J: a reading no meter has", {{2, "2023-01-01", none, 0, 0, 0, 3.5}},
         {{"2024-01-05", 0, {Line{2, "", "", 0, -2e15, 1, 3.5}}}}, {}},
        {"J: no date an earlier step copied from a line", {{1, "2023-01-01", "abc", 0, 0, 1, 100}},
         {{"2024-01-05", 0, {jan}}, {"2024-02-05", 0, {Fee("2024-02-01", "abc")}}}, {"2024-01-31|0.0|1.0|100.0"}},
        {"K: a balance and no latest charge date of its own", {{1, "2023-01-01", "2023-12-31", 0, 0, 1, 100}},
         {{"2024-01-05", 0, {jan}}}, {"2024-01-31|0.0|1.0|100.0"}, true, {false, 123.45, none}},
        {"deposit lines only", {{3, "2023-01-01", none, 0, 0, 0, 0}}, {{"2024-01-03", 0, {Line{3, "", "", 0, 0, 1, 500}}}},
         {}},
        {"no receipt", {{1, "2023-01-01", none, 0, 0, 0, 0}}, {}, {}},
        {"A: its first receipt voided, back where it was", {{1, "2023-01-01", "2023-12-31", 0, 0, 1, 100}},
         {{"2024-03-05", 2, {Fee("2024-03-01", "2024-03-31")}}}, {}},
        {"B: never paid, its receipt voided", {{1, "2024-01-01", none, 0, 0, 1, 100}},
         {{"2024-03-10", 2, {Fee("2024-03-01", "2024-03-31")}}}, {}, true},
        {"C: a date set after the voids", {{1, "2023-01-01", "2023-10-31", 0, 0, 1, 100}}, {{"2024-01-08", 2, {jan}}},
         {}},
        {"E: a price set after the voids", {{1, "2023-01-01", "2023-12-31", 0, 0, 1, 120}}, {{"2024-01-08", 2, {jan}}},
         {}},
        {"emptied by the void rule before 11, as its meter shows",
         {{1, "2023-01-01", none, 0, 0, 1, 100}, {2, "2023-01-01", none, 0, 0, 80, 3.5}},
         {{"2024-01-08", 2, {jan, Water(500, 540, "2023-01-01")}}},
         {"2023-12-31|0.0|1.0|100.0", "null|500.0|80.0|3.5"}},
        {"B with its meter back where its receipt started",
         {{1, "2024-01-01", none, 0, 0, 1, 100}, {2, "2024-01-01", none, 0, 0, 30, 3.5}},
         {{"2024-03-10", 2, {Fee("2024-03-01", "2024-03-31"), Water(0, 15, "2024-01-01")}}}, {}, true},
        {"wholly emptied: no quantity and price", {{1, "2023-01-01", "2023-12-31", 0, 0, 0, 0}},
         {{"2024-01-08", 2, {jan}}}, {}, true},
    };
    qlonglong id = 100;
    QMap<qlonglong, QStringList> before;
    for (const Case &c : cases) {
        houseWith(++id, c.rows, c.receipts, c.totals);
        before.insert(id, stored(id));
    }
    const QStringList kept = untouched();
    const HouseRowRepair r = repair();
    QStringList changed, listed;
    id = 100;
    for (const Case &c : cases) {
        ++id;
        SCOPED_TRACE(c.name);
        if (c.after.isEmpty()) {
            EXPECT_EQ(stored(id), before.value(id)); // byte for byte
        } else {
            EXPECT_EQ(rows(id), c.after);
            if (stored(id) != before.value(id))
                changed << QStringLiteral("9-%1").arg(id);
        }
        if (c.listed)
            listed << QStringLiteral("9-%1").arg(id);
    }
    EXPECT_EQ(Houses(r.changed), changed) << r.changed.join(u'\n').toStdString();
    EXPECT_EQ(Houses(r.listed), listed) << r.listed.join(u'\n').toStdString();
    EXPECT_EQ(untouched(), kept); // no kept base made, nothing of a house written
    EXPECT_EQ(one("select count(*) from aa_housechargeitem_base").toInt(), 0);

    EXPECT_TRUE(r.changed.contains("9-109 水费：2024-04-30 / 170 → 2024-04-30 / 190（按有效收据 SK15）"))
        << r.changed.join(u'\n').toStdString();
    EXPECT_TRUE(r.changed.contains("9-115 物业费（第 2 行）：2023-12-31 / 0 → 2024-01-31 / 0（按有效收据 SK26）"))
        << r.changed.join(u'\n').toStdString();
    EXPECT_TRUE(r.changed.contains("9-128 水费：无 / 0 → 无 / 500（收据全部作废，旧版作废时清空；回到第一张作废收据 SK40 从 "
                                   "2023-01-01 / 500 开始时）"))
        << r.changed.join(u'\n').toStdString();
    EXPECT_TRUE(r.listed.contains("9-121：押金余额 123.45（按有效收据为 0），最新交费日期 无（按有效收据为 2024-01-05），"
                                  "与有效收据不符，未改动，请核对"))
        << r.listed.join(u'\n').toStdString();
    EXPECT_TRUE(r.listed.contains("9-125 物业费：收据全部作废，此行为 无 / 0，数量 1、单价 100，像是作废时被清空的；"
                                  "第一张作废收据 SK37 从 2024-03-01 / 0 开始，请核对"))
        << r.listed.join(u'\n').toStdString();
    EXPECT_TRUE(r.notes.isEmpty());

    // once: a second run changes nothing and lists the same rows
    QMap<qlonglong, QStringList> repaired;
    for (qlonglong house = 101; house <= id; ++house)
        repaired.insert(house, stored(house));
    const HouseRowRepair again = repair();
    EXPECT_TRUE(again.changed.isEmpty()) << again.changed.join(u'\n').toStdString();
    EXPECT_EQ(Houses(again.listed), QStringList({"9-125", "9-129", "9-130"})) << again.listed.join(u'\n').toStdString();
    for (qlonglong house = 101; house <= id; ++house)
        EXPECT_EQ(stored(house), repaired.value(house)) << house;
}

// A value the house editor recorded as typed after the receipts (the row and
// its kept base alike) is the clerk's even where it equals an earlier line's:
// the row is listed with what its receipts give, not moved. A kept base that
// is the row's state before its first receipt is no such evidence.
TEST_F(HouseRowsFromReceipts, AValueTheClerkTypedAfterTheReceiptsIsListedNotMoved)
{
    const QVariant none;
    const Line jan = Fee("2024-01-01", "2024-01-31"), feb = Fee("2024-02-01", "2024-02-29");
    const auto keptBase = [&](qlonglong house, const QVariant &date, const QVariant &reading) {
        db.exec("insert into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known) "
                "select housechargeitemid,?,?,1 from aa_housechargeitem where houseid=?",
                {date, reading, house});
    };
    // set back to January's end by hand after February was refunded
    houseWith(201, {{1, "2023-01-01", "2024-01-31", 0, 0, 1, 100}}, {{"2024-01-05", 0, {jan}}, {"2024-02-05", 0, {feb}}});
    keptBase(201, QStringLiteral("2024-01-31"), 0.0);
    // a meter set back to a line's end reading by hand
    houseWith(202, {{2, "2023-01-01", none, 0, 120, 40, 3.5}},
              {{"2024-01-05", 0, {Water(100, 120)}}, {"2024-02-05", 0, {Water(120, 131)}}});
    keptBase(202, none, 120.0);
    // the kept base is where it stood before its first receipt: behind, moved
    houseWith(203, {{1, "2023-01-01", "2024-01-31", 0, 0, 1, 100}}, {{"2024-01-05", 0, {jan}}, {"2024-02-05", 0, {feb}}});
    keptBase(203, QStringLiteral("2023-12-31"), 0.0);
    const QStringList before201 = stored(201), before202 = stored(202);

    const HouseRowRepair r = repair();

    EXPECT_EQ(stored(201), before201);
    EXPECT_EQ(stored(202), before202);
    EXPECT_EQ(rows(203), QStringList{"2024-02-29|0.0|1.0|100.0"});
    EXPECT_EQ(Houses(r.changed), QStringList{"9-203"}) << r.changed.join(u'\n').toStdString();
    EXPECT_EQ(Houses(r.listed), QStringList({"9-201", "9-202"})) << r.listed.join(u'\n').toStdString();
    EXPECT_TRUE(r.listed.contains("9-201 物业费：2024-01-31 / 0 是房屋资料里设定的值（收据之后手工改过），未改动；"
                                  "按有效收据应为 2024-02-29 / 0，请核对"))
        << r.listed.join(u'\n').toStdString();
}

// A folder that the earlier form of this step took to version 13: every row
// of voided receipts that step could have set (where its first receipt
// started, with that line's quantity and price) is listed, since what it
// held before cannot be told from the folder; a row it left (a later date)
// is not, and a row whose date it put before the row's own start is listed.
TEST_F(HouseRowsFromReceipts, AFolderAtTheEarlierStep13ListsTheRowsThatStepMayHaveSet)
{
    const QVariant none;
    const Line jan = Fee("2024-01-01", "2024-01-31");
    houseWith(101, {{1, "2023-01-01", "2023-12-31", 0, 0, 1, 100}}, {{"2024-01-08", 2, {jan}}});
    houseWith(102, {{1, "2023-01-01", "2024-03-31", 0, 0, 1, 100}}, {{"2024-01-08", 2, {jan}}});
    houseWith(103, {{1, "2023-01-01", "2024-01-31", 0, 0, 1, 100}, {1, "2024-03-01", "2024-01-31", 0, 0, 1, 100}},
              {{"2024-01-04", 0, {jan}}});
    for (const int from : {12, 13}) {
        SCOPED_TRACE(from);
        const HouseRowRepair r = repair({from == 13, {}});
        EXPECT_TRUE(r.changed.isEmpty()) << r.changed.join(u'\n').toStdString();
        if (from == 12) {
            EXPECT_TRUE(r.listed.isEmpty()) << r.listed.join(u'\n').toStdString();
            continue;
        }
        EXPECT_EQ(r.listed, QStringList({"9-101 物业费：收据全部作废，第 13 版升级可能把此行改成了第一张作废收据 SK1 从 "
                                         "2024-01-01 / 0 开始时（2023-12-31 / 0，数量 1、单价 100）；若此前不是这样，"
                                         "请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）",
                                         "9-103 物业费（第 2 行）：截止日期 2024-01-31 早于此行的起始日期 2024-03-01，"
                                         "可能是第 13 版升级所设，请核对"}));
    }
    EXPECT_EQ(rows(101), QStringList{"2023-12-31|0.0|1.0|100.0"});
    Q_UNUSED(none);
}

// A folder that the earlier step of version 13 took there, each row standing
// where that step put it (its latest line in that build's order) with a kept
// base the step would have moved. What the folder holds of the order of the
// kept value, the item's receipts and the step decides: a receipt of the
// item saved or changed after the step's day (its operation log, else its
// bill date; a print is no change) had the row recomputed since, and the row
// stays, named by no line; the kept value goes back only where every receipt
// came before that day, none is voided, no line starts from the value and it
// cannot be the row's state before its receipts (a date set back within
// their periods, a reading corrected above where the first line started);
// every other such row stays and is listed with both values and why the
// folder cannot tell (a receipt of the step's day or a step of unknown day,
// voided receipts, a line that starts from the value, a reading below where
// the first line started: a new meter's, or the reading a row was set up
// at). A kept value that is the state before the receipts is no such value.
// A folder made at 13 changes and lists none of them.
TEST_F(HouseRowsFromReceipts, AKeptValueGoesBackOnlyWhereTheFolderShowsTheEarlierStep13OverwroteIt)
{
    const QVariant none;
    const QString march = QStringLiteral("2024-03-31");
    struct Case : KeptRow {
        // operation log rows of the house's receipts: receipt (1 = the
        // first), when, what; none: each receipt's save on its bill day
        // (and its void), as the program logs them
        QList<std::tuple<int, const char *, const char *>> logged = {};
        bool unlogged = false; // its receipts have no log rows
    };
    const Case cases[] = {
        {301, "a new meter's 3 typed, or the row set up at 3", {2, "2023-01-01", none, 0, 220, 40, 3.5},
         {{"2024-01-05", 0, {Water(100, 200)}}, {"2024-02-05", 0, {Water(200, 220)}}}, none, 3.0},
        {302, "a date set back within the receipts' periods", {1, "2023-01-01", "2024-06-30", 0, 0, 6, 100},
         {{"2024-01-05", 0, {Fee("2024-01-01", "2024-06-30", 6)}}}, march, 0.0},
        {303, "a line that starts from the new meter's 5", {2, "2023-01-01", none, 0, 12, 14, 3.5},
         {{"2024-01-05", 0, {Water(500, 520)}}, {"2024-02-05", 0, {Water(5, 12)}}}, none, 5.0},
        {304, "a receipt voided since", {2, "2023-01-01", none, 0, 120, 40, 3.5},
         {{"2024-01-05", 0, {Water(100, 120)}}, {"2024-02-05", 2, {Water(120, 130)}}}, none, 4.0},
        {305, "the state before its receipts", {1, "2023-01-01", "2024-01-31", 0, 0, 1, 100},
         {{"2024-01-05", 0, {Fee("2024-01-01", "2024-01-31")}}}, QStringLiteral("2023-12-31"), 0.0},
        {306, "the reading its first line started from", {2, "2023-01-01", none, 0, 120, 40, 3.5},
         {{"2024-01-05", 0, {Water(100, 120)}}}, none, 100.0},
        {307, "a period paid again from the date set back", {1, "2023-01-01", "2024-06-30", 0, 0, 3, 100},
         {{"2024-01-05", 0, {Fee("2024-01-01", "2024-06-30", 6)}}, {"2024-04-02", 0, {Fee("2024-04-01", "2024-06-30", 3)}}},
         march, 0.0},
        {308, "a reading corrected above the first line's start", {2, "2023-01-01", none, 0, 120, 40, 3.5},
         {{"2024-01-05", 0, {Water(100, 120)}}}, none, 110.0},
        {309, "set up at 0, its first receipt read from 50", {2, "2023-01-01", none, 0, 120, 140, 3.5},
         {{"2024-01-05", 0, {Water(50, 120)}}}, none, 0.0},
        {310, "a receipt after the step, from the reading it set", {2, "2023-01-01", none, 0, 530, 20, 3.5},
         {{"2024-01-05", 0, {Water(500, 520)}}, {"2024-06-05", 0, {Water(520, 530)}}}, none, 5.0,
         {{1, "2024-01-05 10:00:00", "【新增】单据"}, {2, "2024-06-05 09:30:12", "【新增】单据"}}},
        {311, "printed after the step", {2, "2023-01-01", none, 0, 120, 40, 3.5},
         {{"2024-01-05", 0, {Water(100, 120)}}}, none, 110.0,
         {{1, "2024-01-05 10:00:00", "【新增】单据"}, {1, "2024-07-01 08:00:00", "【打印】单据【收据】"}}},
        {312, "changed after the step", {2, "2023-01-01", none, 0, 120, 40, 3.5},
         {{"2024-01-05", 0, {Water(100, 120)}}}, none, 110.0,
         {{1, "2024-01-05 10:00:00", "【新增】单据"}, {1, "2024-06-20 15:00:00", "【修改】明细"}}},
        {313, "billed after the step, without a log row", {2, "2023-01-01", none, 0, 120, 40, 3.5},
         {{"2024-07-01", 0, {Water(100, 120)}}}, none, 110.0, {}, true},
        {314, "saved after the step, billed before it", {2, "2023-01-01", none, 0, 120, 40, 3.5},
         {{"2024-05-31", 0, {Water(100, 120)}}}, none, 110.0, {{1, "2024-06-04 08:15:00", "【新增】单据"}}},
    };
    QMap<qlonglong, QStringList> stood;
    QMap<qlonglong, QStringList> codes; // each house's receipts
    QList<LogRow> log;
    for (const Case &c : cases) {
        QList<qint64> sales;
        for (const auto &[code, sale] : houseWithKept(c)) {
            sales << sale;
            codes[c.house] << code;
        }
        for (const auto &[receipt, at, what] : c.logged)
            log.append({QString::fromLatin1(at), QString::fromUtf8(what), codes[c.house][receipt - 1], sales[receipt - 1]});
        for (qsizetype i = 0; c.logged.isEmpty() && !c.unlogged && i < c.receipts.size(); ++i)
            log << SavedAndVoided(c.receipts[i], codes[c.house][i], sales[i]);
        stood.insert(c.house, stored(c.house));
    }
    writeLog(log);
    const QStringList before = untouched();
    const auto code = [&](qlonglong house, int receipt) { return codes[house][receipt - 1]; };
    // the receipt of the line the step took the row from: here the last valid one
    const auto latestValid = [&](const Case &c) {
        for (qsizetype i = c.receipts.size(); i-- > 0;)
            if (c.receipts[i].billState == 0)
                return code(c.house, int(i) + 1);
        return QString();
    };
    const auto linesOf = [](const QStringList &lines, qlonglong house) {
        QStringList out;
        for (const QString &l : lines)
            if (l.startsWith(QStringLiteral("9-%1 ").arg(house)))
                out << l;
        return out;
    };
    const QString listed = QStringLiteral("9-%1 %2：此行为 %3（按有效收据 %4），房屋资料保存的值 %5 可能被第 13 版升级%6改掉，"
                                          "也可能%7；未改动，请核对");

    // under a day of the step that each receipt's day is told against, the
    // rows and lines of the repair (taken back after)
    struct Run {
        const char *story;
        EarlierStep13 step13;
        QMap<qlonglong, QString> back; // rows that go back, as they read then
        QMap<qlonglong, QString> why;  // rows listed, and why the folder cannot tell
    };
    const QDate step(2024, 6, 3);
    const QList<Run> runs = {
        {"every receipt but the later ones before the step",
         {true, step},
         {{302, "2024-03-31|0.0|6.0|100.0"}, {308, "null|110.0|40.0|3.5"}, {311, "null|110.0|40.0|3.5"}},
         {{301, QStringLiteral("是第一张收据之前建档时的读数（第一张收据 %1 从 100 开始）").arg(code(301, 1))},
          {303, QStringLiteral("设在收据 %1 之前（该收据从此值开始）").arg(code(303, 2))},
          {304, QStringLiteral("是此后作废收据时按收据重算的")},
          {307, QStringLiteral("设在收据 %1 之前（该收据从此值开始）").arg(code(307, 2))},
          {309, QStringLiteral("是第一张收据之前建档时的读数（第一张收据 %1 从 50 开始）").arg(code(309, 1))}}},
        // the houses with a receipt of a later day are where those put them
        {"a step on the day of the first receipts",
         {true, QDate(2024, 1, 5)},
         {},
         {{302, QStringLiteral("是同日的收据 %1 按收据重算的").arg(code(302, 1))},
          {308, QStringLiteral("是同日的收据 %1 按收据重算的").arg(code(308, 1))},
          {309, QStringLiteral("是同日的收据 %1 按收据重算的").arg(code(309, 1))},
          {311, QStringLiteral("是同日的收据 %1 按收据重算的").arg(code(311, 1))}}},
        {"a step of unknown day", {true, {}}, {}, {}},
        {"a folder made at 13", {false, {}, true}, {}, {}},
    };
    for (const Run &run : runs) {
        SCOPED_TRACE(run.story);
        SqlTransaction tx(db);
        const HouseRowRepair r = RepairHouseRowsFromReceipts(db, run.step13);
        const bool unknownDay = run.step13.ran && !run.step13.on.isValid();
        for (const Case &c : cases) {
            SCOPED_TRACE(c.story);
            const QStringList changed = linesOf(r.changed, c.house), listedHere = linesOf(r.listed, c.house);
            if (run.back.contains(c.house)) {
                EXPECT_EQ(rows(c.house), QStringList{run.back.value(c.house)});
                ASSERT_EQ(changed.size(), 1) << r.changed.join(u'\n').toStdString();
                EXPECT_TRUE(changed[0].endsWith(
                    QStringLiteral("（回到房屋资料里收据之后手工设定的值，第 13 版升级曾按收据 %1 改掉它）").arg(code(c.house, 1))))
                    << changed[0].toStdString();
            } else {
                EXPECT_EQ(stored(c.house), stood.value(c.house)); // byte for byte
                EXPECT_TRUE(changed.isEmpty()) << changed.join(u'\n').toStdString();
            }
            const bool kept = c.house == 305 || c.house == 306; // the state before the receipts
            const bool since = !unknownDay && (c.house == 310 || c.house >= 312);
            if (run.why.contains(c.house) || (unknownDay && !kept)) {
                const QString shown = QStringLiteral("%1 / %2").arg(c.row.end.isNull() ? QStringLiteral("无") : c.row.end.toString())
                                          .arg(c.row.endQty);
                const QString keptShown = QStringLiteral("%1 / %2").arg(c.keptDate.isNull() ? QStringLiteral("无") : c.keptDate.toString())
                                              .arg(c.keptReading.toDouble());
                const QString why = unknownDay ? QStringLiteral("是此后的收据按收据重算的（升级日志没有该次升级的日期）")
                                               : run.why.value(c.house);
                const QString stepShown =
                    unknownDay ? QString() : QStringLiteral("（%1）").arg(run.step13.on.toString(QStringLiteral("yyyy-MM-dd")));
                EXPECT_EQ(listedHere.join(u'\n').toStdString(),
                          listed.arg(c.house)
                              .arg(c.row.item == 1 ? QStringLiteral("物业费") : QStringLiteral("水费"), shown,
                                   latestValid(c), keptShown, stepShown, why)
                              .toStdString());
            } else {
                EXPECT_TRUE(listedHere.isEmpty()) << listedHere.join(u'\n').toStdString();
            }
            if (since) { // a receipt after the step: no line at all
                EXPECT_TRUE(changed.isEmpty() && listedHere.isEmpty());
            }
        }
        EXPECT_EQ(untouched(), before);
        tx.rollback();
    }
    // once back, the row is the clerk's: a second run leaves it
    repair({true, step});
    const HouseRowRepair again = repair({true, step});
    EXPECT_TRUE(again.changed.isEmpty()) << again.changed.join(u'\n').toStdString();
}

// The operation log proves the order of a kept value, the receipts and the
// earlier step 13 only where it is whole. On a whole log a reading corrected
// to 110 and a date set back go back, and a receipt saved after the step
// (logged after it, billed before it or not) leaves its row where it put it.
// Where the log's days do not rise with its keys (a receipt written after
// the step from its reading, 120→130, logged on a day before the step by a
// clock set back) no day proves anything: every such row is listed, not
// moved (on the log's days alone 324 would go back to 110 and 110→130 be
// charged again). Where that receipt has lost its log row while the others
// have theirs (the log trimmed), its bill date before the step proves
// nothing: its row is listed, the others are judged as on a whole log. A
// folder without any receipt's log row (系统日志 emptied) proves no order:
// every such row is listed, none moved (a bill date after the step still
// tells that its receipt came after it).
TEST_F(HouseRowsFromReceipts, TheOperationLogProvesTheOrderOnlyWhereItIsWhole)
{
    const QVariant none;
    struct Case : KeptRow {
        QList<const char *> savedAt; // each receipt's save
    };
    const Case cases[] = {
        {321, "a reading corrected to 110 before the step", {2, "2023-01-01", none, 0, 120, 40, 3.5},
         {{"2024-01-05", 0, {Water(100, 120)}}}, none, 110.0, {"2024-01-05 10:00:00"}},
        {322, "a date set back to March before the step", {1, "2023-01-01", "2024-06-30", 0, 0, 6, 100},
         {{"2024-01-05", 0, {Fee("2024-01-01", "2024-06-30", 6)}}}, QStringLiteral("2024-03-31"), 0.0,
         {"2024-01-05 10:05:00"}},
        {323, "a receipt after the step from the reading it set", {2, "2023-01-01", none, 0, 530, 20, 3.5},
         {{"2024-01-05", 0, {Water(500, 520)}}, {"2024-06-05", 0, {Water(520, 530)}}}, none, 5.0,
         {"2024-01-05 10:10:00", "2024-06-05 09:30:00"}},
        {324, "written after the step from its reading, billed before it", {2, "2023-01-01", none, 0, 130, 20, 3.5},
         {{"2024-01-05", 0, {Water(100, 120)}}, {"2024-05-31", 0, {Water(120, 130)}}}, none, 110.0,
         {"2024-01-05 10:15:00", "2024-06-10 09:00:00"}},
    };
    QList<LogRow> log;
    QMap<qlonglong, QStringList> codes;
    QMap<qlonglong, QStringList> stood;
    qint64 late = 0; // 324's receipt written after the step
    for (const Case &c : cases) {
        const QList<QPair<QString, qint64>> receipts = houseWithKept(c);
        for (qsizetype i = 0; i < receipts.size(); ++i) {
            codes[c.house] << receipts[i].first;
            log.append({QString::fromLatin1(c.savedAt[i]), QStringLiteral("【新增】单据"), receipts[i].first,
                        receipts[i].second});
            late = receipts[i].second;
        }
        stood.insert(c.house, stored(c.house));
    }
    writeLog(log);
    const QString clock = QStringLiteral("操作日志的日期并不随记录先后递增");
    const QString trimmed = QStringLiteral("是此后的收据 %1 按收据重算的（它没有操作日志而别的收据有").arg(codes[324][1]);
    const QString emptied = QStringLiteral("（系统日志里没有任何收据的操作记录，可能被清空过，它的开单日期不能说明它开在升级之前）");
    struct Run {
        const char *story;
        const char *change; // of the log
        QMap<qlonglong, QString> back, why; // rows gone back; rows listed and why
    };
    const QList<Run> runs = {
        {"a whole log", "", {{321, "null|110.0|40.0|3.5"}, {322, "2024-03-31|0.0|6.0|100.0"}}, {}},
        {"the clock went back", "update xt_log set opdate='2024-05-30 09:00:00' where billid=?", {},
         {{321, clock}, {322, clock}, {323, clock}, {324, clock}}},
        {"a receipt without its log row", "delete from xt_log where billid=?",
         {{321, "null|110.0|40.0|3.5"}, {322, "2024-03-31|0.0|6.0|100.0"}}, {{324, trimmed}}},
        // changed: this run expected 324 moved back to 110 by its bill date
        // (110→130 then charged again); a bill date may be an older day typed
        // for a receipt whether or not other receipts kept their log rows
        {"no receipt logged (系统日志 emptied): nothing proves an order", "delete from xt_log where billid>0 or billid=?",
         {}, {{321, emptied}, {322, emptied}, {324, emptied}}},
    };
    for (const Run &run : runs) {
        SCOPED_TRACE(run.story);
        SqlTransaction tx(db);
        if (*run.change)
            db.exec(QString::fromLatin1(run.change), {late});
        const HouseRowRepair r = RepairHouseRowsFromReceipts(db, {true, QDate(2024, 6, 3)});
        for (const Case &c : cases) {
            SCOPED_TRACE(c.story);
            QStringList changed, listed;
            for (const QString &l : r.changed)
                if (l.startsWith(QStringLiteral("9-%1 ").arg(c.house)))
                    changed << l;
            for (const QString &l : r.listed)
                if (l.startsWith(QStringLiteral("9-%1 ").arg(c.house)))
                    listed << l;
            if (run.back.contains(c.house)) {
                EXPECT_EQ(rows(c.house), QStringList{run.back.value(c.house)});
                EXPECT_EQ(changed.size(), 1) << r.changed.join(u'\n').toStdString();
            } else {
                EXPECT_EQ(stored(c.house), stood.value(c.house)); // byte for byte
                EXPECT_TRUE(changed.isEmpty()) << changed.join(u'\n').toStdString();
            }
            if (run.why.contains(c.house)) {
                ASSERT_EQ(listed.size(), 1) << r.listed.join(u'\n').toStdString();
                EXPECT_TRUE(listed[0].contains(run.why.value(c.house))) << listed[0].toStdString();
                EXPECT_TRUE(listed[0].endsWith(QStringLiteral("；未改动，请核对"))) << listed[0].toStdString();
            } else {
                EXPECT_TRUE(listed.isEmpty()) << listed.join(u'\n').toStdString();
            }
        }
        tx.rollback();
    }
}

// An item a house holds twice paid by lines saved before version 15, which
// name no row: where such lines count for both rows by their rule (one
// merged line of 2 × 100 for two spaces and two months; one meter's
// 500→545 standing on a second meter set up at 0), every such row is listed
// once with its state and the lines; nothing is written. Not listed: a
// second row begun after the lines (they can be the first row's only),
// lines that name their rows, an item held once, lines of a voided receipt.
TEST_F(HouseRowsFromReceipts, TheRowsThatLinesNamingNoRowPayTogetherAreListed)
{
    const QVariant none;
    const Line merged = Fee("2024-01-01", "2024-02-29", 2);
    houseWith(601, {{1, "2023-01-01", "2024-02-29", 0, 0, 1, 100}, {1, "2023-01-01", "2024-02-29", 0, 0, 1, 100}},
              {{"2024-01-05", 0, {merged}}});
    db.exec("update aa_housechargeitem set remark=case when housechargeitemid%2=1 then '东区车位' else '西区车位' end "
            "where houseid=601");
    houseWith(602, {{2, "2023-01-01", none, 0, 545, 90, 3.5}, {2, "2024-01-01", none, 0, 545, 0, 3.5}},
              {{"2024-02-05", 0, {Water(500, 545)}}});
    houseWith(603, {{1, "2023-01-01", "2024-01-31", 0, 0, 1, 100}, {1, "2024-03-01", none, 0, 0, 1, 100}},
              {{"2024-01-04", 0, {Fee("2024-01-01", "2024-01-31")}}});
    houseWith(604, {{1, "2023-01-01", "2024-01-31", 0, 0, 1, 100}, {1, "2023-01-01", "2024-01-31", 0, 0, 1, 100}},
              {{"2024-01-04", 0, {Fee("2024-01-01", "2024-01-31"), Fee("2024-01-01", "2024-01-31")}}});
    { // saved since version 15: each line names its row
        const auto keys = [&](const char *sql) {
            QList<qint64> out;
            SqlQuery q = db.query(QString::fromLatin1(sql));
            while (q.next())
                out << q.intValue(0);
            return out;
        };
        const QList<qint64> rowKeys = keys("select housechargeitemid from aa_housechargeitem where houseid=604 order by 1");
        const QList<qint64> lineKeys = keys("select a.saledetailid from ss_saledetail a join ss_sale b on b.saleid=a.saleid "
                                            "where b.houseid=604 order by 1");
        for (qsizetype i = 0; i < lineKeys.size(); ++i)
            db.exec("update ss_saledetail set housechargeitemid=? where saledetailid=?", {rowKeys[i], lineKeys[i]});
    }
    houseWith(605, {{1, "2023-01-01", "2024-02-29", 0, 0, 2, 100}}, {{"2024-01-05", 0, {merged}}});
    houseWith(606, {{1, "2023-01-01", "2023-12-31", 0, 0, 1, 100}, {1, "2023-01-01", "2023-12-31", 0, 0, 1, 100}},
              {{"2024-01-05", 2, {merged}}});
    ASSERT_EQ(one("select count(*) from ss_saledetail a join ss_sale b on b.saleid=a.saleid where b.houseid=604 "
                  "and a.housechargeitemid is null").toInt(),
              0);
    QMap<qlonglong, QStringList> stood;
    for (const qlonglong h : {601, 602, 603, 604, 605, 606})
        stood.insert(h, stored(h));
    const QStringList before = untouched();
    const auto codeOf = [&](qlonglong house) {
        return one("select billcode from ss_sale where houseid=?", {house}).toString();
    };
    SqlTransaction tx(db);
    const HouseRowRepair r = ListRowsOfUnnamedLines(db);
    tx.commit();
    const QString text = QStringLiteral("%1：%2；本户有 2 行%3，旧版程序开的收据行没有写明所缴的是哪一行，"
                                        "按规则同时算在其中 2 行上：%4；未改动，%5");
    const QString parking = QStringLiteral("%1（2024-01-01～2024-02-29，2 × 100）").arg(codeOf(601));
    const QString water = QStringLiteral("%1（500→545，无日期，90 × 3.5）").arg(codeOf(602));
    const QString day = QStringLiteral("请核对此行实际缴到哪一天，在业主资料的固定收费项目里改好此行的截止日期，此后即按改好的算"),
                  reading = QStringLiteral("请核对此行的读数实际到多少，在业主资料的固定收费项目里改好此行的止码，此后即按改好的算");
    EXPECT_EQ(r.listed.join(u'\n').toStdString(),
              QStringList({text.arg(QStringLiteral("9-601 物业费（第 1 行，东区车位）"),
                                    QStringLiteral("此行缴到 2024-02-29，数量 1、单价 100"), QStringLiteral("物业费"), parking, day),
                           text.arg(QStringLiteral("9-601 物业费（第 2 行，西区车位）"),
                                    QStringLiteral("此行缴到 2024-02-29，数量 1、单价 100"), QStringLiteral("物业费"), parking, day),
                           text.arg(QStringLiteral("9-602 水费（第 1 行）"), QStringLiteral("此行读数为 545，数量 90、单价 3.5"),
                                    QStringLiteral("水费"), water, reading),
                           text.arg(QStringLiteral("9-602 水费（第 2 行）"), QStringLiteral("此行读数为 545，数量 0、单价 3.5"),
                                    QStringLiteral("水费"), water, reading)})
                  .join(u'\n')
                  .toStdString());
    // each listed row is kept with its line, to be marked where it is charged
    ASSERT_EQ(r.listedRows.size(), r.listed.size());
    for (qsizetype i = 0; i < r.listed.size(); ++i)
        EXPECT_EQ(r.listedRows[i].second, r.listed[i]);
    EXPECT_TRUE(r.changed.isEmpty());
    EXPECT_EQ(untouched(), before);
    for (const qlonglong h : {601, 602, 603, 604, 605, 606})
        EXPECT_EQ(stored(h), stood.value(h)) << h; // byte for byte
}

// The previous build's step of version 14 as the folder's upgrade log tells
// it: its newest entry of reaching 14 (its day, the rows it changed and
// listed), and the earlier step 13 before it: the entry just older reaching
// 13 (its day); with none older, kept bases of unknown state (a step of
// unknown day) or a folder made at 13; an older entry of another version
// (the folder came to 14 from 12): no step 13.
TEST(EarlierStep14, TheUpgradeLogTellsItAndTheStep13BeforeIt)
{
    const QString of14 = QStringLiteral("2024-07-01 数据升级到第 14 版：\n升级前的数据已备份到：/x.zip\n改动的行（1 行）：\n"
                                        "4-107 水费：无 / 530 → 无 / 5（回到房屋资料里收据之后手工设定的值，第 13 版升级曾按收据 SK0157 改掉它）\n"
                                        "请核对的行（1 行）：\n4-105 水费：……请核对\n\n");
    const QString of13 = QStringLiteral("2024-06-03 数据升级到第 13 版：\n房屋收费项目修复：无。\n\n");
    const QString of12 = QStringLiteral("2024-01-02 数据升级到第 12 版：\n改动的行：无\n请核对的行：无\n\n");
    const QString of15 = QStringLiteral("2024-08-01 数据升级到第 15 版：\n改动的行：无\n请核对的行：无\n\n");
    const QString maker = QStringLiteral("物业收费管理系统 升级日志\n说明 2023-01-01 数据升级到第 14 版：不是开头\n\n");
    struct Case {
        const char *story;
        QString log;
        bool unknownBases;
        bool ran;
        EarlierStep13 step13;
    };
    const Case cases[] = {
        {"after step 13", maker + of15 + of14 + of13 + of12, false, true, {true, QDate(2024, 6, 3), false}},
        {"from 12 to 14", maker + of14 + of12, true, true, {}},
        {"the oldest entry, bases of unknown state", maker + of14, true, true, {true, {}, false}},
        {"the oldest entry, made at 13", maker + of14, false, true, {false, {}, true}},
        {"no entry of 14", maker + of15 + of13, true, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.story);
        const EarlierStep14 e = EarlierStep14OfLog(c.log, c.unknownBases);
        EXPECT_EQ(e.ran, c.ran);
        EXPECT_EQ(e.step13.ran, c.step13.ran);
        EXPECT_EQ(e.step13.on, c.step13.on);
        EXPECT_EQ(e.step13.madeAt13, c.step13.madeAt13);
        if (!c.ran)
            continue;
        EXPECT_EQ(e.on, QDate(2024, 7, 1));
        EXPECT_EQ(e.changed, QStringList{of14.section(u'\n', 3, 3)});
        EXPECT_EQ(e.listed, QStringList{QStringLiteral("4-105 水费：……请核对")});
    }
}

// The previous build's step of version 14 returned rows to the values kept
// for them although a receipt written after the earlier step 13 had moved
// them on (701: a meter read 520→530 from the reading step 13 left; 702:
// April to June paid from the period step 13 left). The row goes back to
// what its receipts give only where the folder proves that receipt came
// after step 13 and started where that step left the item: on a whole log.
// A receipt worked on the day of that upgrade which that upgrade's own line
// names came before it. Where the log's days went back, or that receipt
// lost its log rows while others have theirs, the row stays and is listed
// with both values. On a
// folder made at 13, a row that step returned as emptied at a void (a rule
// that never ran there) is listed.
TEST_F(HouseRowsFromReceipts, WhatThePreviousStep14ReturnedGoesBackOnlyWhereTheFolderProvesIt)
{
    const QVariant none;
    const KeptRow meter{701, "a meter read 520→530 after step 13", {2, "2023-01-01", none, 0, 5, 20, 3.5},
                        {{"2024-01-05", 0, {Water(500, 520)}}, {"2024-06-05", 0, {Water(520, 530)}}}, none, 5.0};
    const KeptRow fee{702, "April to June paid after step 13", {1, "2023-01-01", "2024-01-31", 0, 0, 3, 100},
                      {{"2024-01-05", 0, {Fee("2024-01-01", "2024-03-31", 3)}},
                       {"2024-06-05", 0, {Fee("2024-04-01", "2024-06-30", 3)}}},
                      QStringLiteral("2024-01-31"), 0.0};
    QList<LogRow> log;
    QMap<qlonglong, QList<QPair<QString, qint64>>> receipts;
    for (const KeptRow &k : {meter, fee}) {
        receipts.insert(k.house, houseWithKept(k));
        for (qsizetype i = 0; i < k.receipts.size(); ++i)
            log << SavedAndVoided(k.receipts[i], receipts[k.house][i].first, receipts[k.house][i].second);
    }
    writeLog(log);
    const QString returned = QStringLiteral("（回到房屋资料里收据之后手工设定的值，第 13 版升级曾按收据 %1 改掉它）");
    EarlierStep14 step14{true, QDate(2024, 7, 1), {true, QDate(2024, 6, 3), false},
                         {QStringLiteral("9-701 水费：无 / 530 → 无 / 5") + returned.arg(receipts[701][1].first),
                          QStringLiteral("9-702 物业费：2024-06-30 / 0 → 2024-01-31 / 0") + returned.arg(receipts[702][1].first)},
                         {}};
    const QMap<qlonglong, QStringList> stood = {{701, stored(701)}, {702, stored(702)}};
    const QString listedHead = QStringLiteral("：此行为 %1，是第 14 版升级（2024-07-01）改回的房屋资料保存的值，改回之前为 %2（按有效收据 %3）；");
    struct Run {
        const char *story;
        const char *change; // of the log: its newest row; or 701's receipt after step 13
        QMap<qlonglong, QString> back;
        QMap<qlonglong, QString> why;
    };
    const QList<Run> runs = {
        {"a whole log", "", {{701, "null|530.0|20.0|3.5"}, {702, "2024-06-30|0.0|3.0|100.0"}}, {}},
        {"the clock went back",
         "insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag) values('管理员','2024-02-01 08:00:00','【打印】单据',?,0,0)",
         {}, {{701, QStringLiteral("操作日志的日期并不随记录先后递增")}, {702, QStringLiteral("操作日志的日期并不随记录先后递增")}}},
        // that step's own lines name the receipts worked on its day: it saw them
        {"the receipts after step 13 worked on the day of that upgrade, which names them",
         "update xt_log set opdate='2024-07-01 08:00:00' where opdate>='2024-06-05' and length(?)>0",
         {{701, "null|530.0|20.0|3.5"}, {702, "2024-06-30|0.0|3.0|100.0"}}, {}},
        {"701's receipt after step 13 lost its log rows", "delete from xt_log where billcode=?",
         {{702, "2024-06-30|0.0|3.0|100.0"}},
         {{701, QStringLiteral("收据 %1 的日期不能作准（它没有操作日志而别的收据有，系统日志可能被清理过），看不出它开在该次升级之前还是之后")
                    .arg(receipts[701][1].first)}}},
    };
    for (const Run &run : runs) {
        SCOPED_TRACE(run.story);
        SqlTransaction tx(db);
        if (*run.change)
            db.exec(QString::fromUtf8(run.change), {receipts[701][1].first});
        const HouseRowRepair r = RepairWhatTheEarlierStep14Did(db, step14);
        for (const qlonglong house : {701, 702}) {
            SCOPED_TRACE(house);
            const QString prefix = QStringLiteral("9-%1 ").arg(house);
            const QStringList changed = r.changed.filter(prefix), listed = r.listed.filter(prefix);
            if (run.back.contains(house)) {
                EXPECT_EQ(rows(house), QStringList{run.back.value(house)});
                ASSERT_EQ(changed.size(), 1) << r.changed.join(u'\n').toStdString();
                EXPECT_TRUE(changed[0].contains(QStringLiteral("（按有效收据 %1：它在第 13 版升级（2024-06-03）之后从当时的 %2 开出；")
                                                    .arg(receipts[house][1].first,
                                                         house == 701 ? QStringLiteral("520") : QStringLiteral("2024-04-01"))))
                    << changed[0].toStdString();
            } else {
                EXPECT_EQ(stored(house), stood.value(house)); // byte for byte
                EXPECT_TRUE(changed.isEmpty()) << changed.join(u'\n').toStdString();
            }
            if (run.why.contains(house)) {
                ASSERT_EQ(listed.size(), 1) << r.listed.join(u'\n').toStdString();
                EXPECT_TRUE(listed[0].startsWith(
                    prefix.trimmed()
                    + (house == 701 ? QStringLiteral(" 水费") + listedHead.arg("无 / 5", "无 / 530", receipts[701][1].first)
                                    : QStringLiteral(" 物业费")
                                          + listedHead.arg("2024-01-31 / 0", "2024-06-30 / 0", receipts[702][1].first))))
                    << listed[0].toStdString();
                EXPECT_TRUE(listed[0].contains(run.why.value(house))) << listed[0].toStdString();
            } else {
                EXPECT_TRUE(listed.isEmpty()) << listed.join(u'\n').toStdString();
            }
        }
        tx.rollback();
    }
    // a folder made at 13: only what that step returned by the void rule
    // of the builds before 11 is listed
    db.exec("update aa_housechargeitem set enddate='2023-12-31' where housechargeitemid=(select housechargeitemid "
            "from aa_housechargeitem where houseid=702)");
    EarlierStep14 madeAt13 = step14; // its other lines are no such return
    madeAt13.step13 = {false, {}, true};
    madeAt13.changed.append(QStringLiteral("9-702 物业费：无 / 0 → 2023-12-31 / 0（收据全部作废，旧版作废时清空；回到第一张作废收据 "
                                            "SK1 从 2024-01-01 / 0 开始时）"));
    const HouseRowRepair r = RepairWhatTheEarlierStep14Did(db, madeAt13);
    EXPECT_TRUE(r.changed.isEmpty()) << r.changed.join(u'\n').toStdString();
    EXPECT_EQ(r.listed, QStringList{QStringLiteral("9-702 物业费：此行为 2023-12-31 / 0，是第 14 版升级（2024-07-01）当作旧版作废时清空的"
                                                   "行从 无 / 0 改成的；这个文件夹是第 13 版新建的，旧版的作废规则从未在它上面运行，"
                                                   "原来的 无 / 0 也可能是对的；未改动，请核对")});
}

// A folder made at version 13 by that build's set-up never ran the void rule
// of the builds before version 11: its rows of voided receipts are neither
// returned nor listed by the shapes that rule left (never paid and its
// receipt voided; emptied as a meter of the house shows it; emptied whole),
// nor is a row without a paid-up date beside a voided and a valid line moved
// as one that rule emptied; on a folder of any other version the same rows
// are.
TEST_F(HouseRowsFromReceipts, AFolderMadeAt13IsNeverJudgedByTheVoidRuleOfTheBuildsBefore11)
{
    const QVariant none;
    const Line jan = Fee("2024-01-01", "2024-01-31");
    houseWith(501, {{1, "2024-01-01", none, 0, 0, 1, 100}}, {{"2024-03-10", 2, {Fee("2024-03-01", "2024-03-31")}}});
    houseWith(502, {{1, "2023-01-01", none, 0, 0, 1, 100}, {2, "2023-01-01", none, 0, 0, 80, 3.5}},
              {{"2024-01-08", 2, {jan, Water(500, 540, "2023-01-01")}}});
    houseWith(503, {{1, "2023-01-01", "2023-12-31", 0, 0, 0, 0}}, {{"2024-01-08", 2, {jan}}});
    houseWith(504, {{1, "2023-01-01", none, 0, 0, 1, 100}}, {{"2024-01-05", 2, {jan}}, {"2024-01-20", 0, {jan}}});
    QMap<qlonglong, QStringList> stood;
    for (const qlonglong house : {501, 502, 503, 504})
        stood.insert(house, stored(house));
    {
        SqlTransaction tx(db);
        const HouseRowRepair older = RepairHouseRowsFromReceipts(db, {});
        EXPECT_EQ(Houses(older.changed), QStringList({"9-502", "9-504"})) << older.changed.join(u'\n').toStdString();
        EXPECT_EQ(Houses(older.listed), QStringList({"9-501", "9-503"})) << older.listed.join(u'\n').toStdString();
        tx.rollback();
    }
    const HouseRowRepair made = repair({false, {}, true});
    EXPECT_TRUE(made.changed.isEmpty()) << made.changed.join(u'\n').toStdString();
    EXPECT_TRUE(made.listed.isEmpty()) << made.listed.join(u'\n').toStdString();
    for (const qlonglong house : {501, 502, 503, 504})
        EXPECT_EQ(stored(house), stood.value(house)) << house;
}

// A start-day setting beyond a month either way makes no paid-up date: a
// row that only the day before a line's start would show behind stays (and
// a meter row of voided receipts is not returned by it), while a row at an
// earlier line's period end is still set; a note says why.
TEST_F(HouseRowsFromReceipts, AStartDaySettingOutOfItsRangeIsRefused)
{
    db.exec("update xt_accountset set cfgvalues='400' where typeflag=0 and cfgkey='autoadd_startdays'");
    const QVariant none;
    const Line jan = Fee("2024-01-01", "2024-01-31");
    houseWith(101, {{1, "2023-01-01", "2023-12-31", 0, 0, 1, 100}}, {{"2024-01-05", 0, {jan}}});
    houseWith(102, {{1, "2023-01-01", "2024-01-31", 0, 0, 1, 100}},
              {{"2024-01-05", 0, {jan}}, {"2024-02-05", 0, {Fee("2024-02-01", "2024-02-29")}}});
    houseWith(103, {{1, "2023-01-01", none, 0, 0, 1, 100}, {2, "2023-01-01", none, 0, 0, 80, 3.5}},
              {{"2024-01-08", 2, {jan, Water(500, 540, "2023-01-01")}}});
    const HouseRowRepair r = repair();
    EXPECT_EQ(rows(101), QStringList{"2023-12-31|0.0|1.0|100.0"});
    EXPECT_EQ(rows(102), QStringList{"2024-02-29|0.0|1.0|100.0"});
    EXPECT_EQ(rows(103), QStringList({"null|0.0|1.0|100.0", "null|500.0|80.0|3.5"}));
    EXPECT_EQ(Houses(r.changed), QStringList({"9-102", "9-103"}));
    EXPECT_EQ(Houses(r.listed), QStringList{"9-103"}); // 物业费 looks emptied
    ASSERT_EQ(r.notes.size(), 1);
    EXPECT_TRUE(r.notes[0].contains(QStringLiteral("起始日期调整天数（autoadd_startdays）为 400"))) << r.notes[0].toStdString();
}

// A big folder: 20,000 houses each holding a parking space twice, paid for
// two years by twelve receipts of the earlier program whose lines name no
// row (2 × 100 for both spaces, two months each). Every one of the 40,000
// rows is listed and marked with its line; each line shows the count of the
// old lines and the latest three (the rest are the house's receipts), and
// the upgrade log's entry shows the first rows and names the houses of the
// others: it stays under 1 MB.
TEST_F(HouseRowsFromReceipts, TheListingOfABigFolderFits)
{
    constexpr int kHouses = 20000, kReceipts = 12;
    db.execScript(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i+1 from n where i<%1) "
        "insert into aa_house(houseid,tablecode,name,namecode,marea,units,floors,yjamt,housestatus_name,useflag) "
        "select 1000+i,'B-'||i,'业主'||i,'',88,1,1,0,'已入住',0 from n;"
        "with recursive n(i) as (select 1 union all select i+1 from n where i<%1) "
        "insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,endqty,qty,"
        "price,amt) select 10000+2*i+k,1000+i,1,'2023-01-01','2024-12-31',0,0,1,100,0 from n, (select 0 k union all "
        "select 1);"
        "with recursive n(i) as (select 1 union all select i+1 from n where i<%1), m(j) as (select 0 union all "
        "select j+1 from m where j<%2-1) "
        "insert into ss_sale(saleid,billcode,billdate,op_name,houseid,billstate) "
        "select 100000+i*%2+j,'BK'||(i*%2+j),date('2023-01-01','+'||(2*j)||' months'),'管理员',1000+i,0 from n, m;"
        "insert into ss_saledetail(saleid,chargeitemid,startdate,enddate,startqty,endqty,qty,price,amt) "
        "select saleid,1,billdate,date(billdate,'+2 months','-1 day'),0,0,2,100,200 from ss_sale where saleid>=100000;")
                      .arg(kHouses)
                      .arg(kReceipts));
    SqlTransaction tx(db);
    const HouseRowRepair r = ListRowsOfUnnamedLines(db);
    MarkListedHouseRows(db, r.listedRows, kEarlierBuildsListedVersion);
    tx.commit();
    ASSERT_EQ(r.listed.size(), 2 * kHouses);
    EXPECT_TRUE(r.listed[0].contains(QStringLiteral("，共 12 行，最近 3 行：BK%1（2024-07-01～2024-08-31，2 × 100）、")
                                         .arg(kReceipts + 9)))
        << r.listed[0].toStdString();
    EXPECT_TRUE(r.listed[0].endsWith(QStringLiteral("（其余见 收据开单 的 业主历史收据）；未改动，请核对此行实际缴到哪一天，在业主资料的固定收费项目里改好此行的截止日期，此后即按改好的算")))
        << r.listed[0].toStdString();
    EXPECT_EQ(one("select count(*) from aa_housechargeitem_listed").toInt(), 2 * kHouses);

    UpgradeReport report;
    report.date = QDate(2026, 12, 16);
    report.version = gDbSchemaVersion;
    report.listed = r.listed;
    const QString entry = UpgradeLogEntryText(report);
    EXPECT_LT(entry.toUtf8().size(), 1000 * 1000);
    EXPECT_TRUE(entry.contains(QStringLiteral("请核对的行（40000 行）：\n") + r.listed[0] + u'\n'));
    const QString rest = QStringLiteral("……另有 %1 行未在此逐行列出：在 收据开单 和 业主资料 中选到该户时逐行显示要核对什么，共 %2 户：B-%3、")
                             .arg(2 * kHouses - kListedRowsShown)
                             .arg(kHouses - kListedRowsShown / 2)
                             .arg(kListedRowsShown / 2 + 1);
    EXPECT_TRUE(entry.contains(rest)) << entry.right(400).toStdString();
    EXPECT_TRUE(entry.endsWith(QStringLiteral("、B-%1\n").arg(kHouses)));
}

// The entries of this build's upgrades are kept in the database as well:
// with the upgrade log file gone (a restore onto a new installation), what
// the earlier upgrades did is still read from the database.
TEST_F(HouseRepair, TheUpgradeLogsEntriesTravelWithTheDatabase)
{
    makeFolder(OldFolder::MadeBeforeVersion11);
    ASSERT_TRUE(upgradeTo(gDbSchemaVersion));
    const QString log = UpgradeLogText();
    ASSERT_TRUE(log.contains(QStringLiteral(" 数据升级到第 %1 版：\n").arg(gDbSchemaVersion)));
    ASSERT_TRUE(QFile::remove(UpgradeLogPath()));
    SqlConnection c = data();
    const QString evidence = UpgradeLogEvidence(c);
    const QStringList entries = SplitUpgradeLogEntries(evidence);
    ASSERT_EQ(entries.size(), 1) << evidence.toStdString();
    EXPECT_TRUE(log.contains(entries[0])) << entries[0].toStdString();
    EXPECT_EQ(UpgradeLogHeadings(evidence).value(0).version, gDbSchemaVersion);
}

// What a line an earlier upgrade listed marks: the row or house its head
// names (only a name the folder holds: no house is made up from a line's
// words, such as the "升级日志里没有数据升级到第" of a line of many rows), and
// each row of a line covering many rows with its own words.
TEST(EarlierListings, ALineMarksTheRowsAndHousesItNamesEachWithItsOwnWords)
{
    ListedNames names;
    names.addRow(QStringLiteral("4-107 水费"), 572);
    names.addRow(QStringLiteral("4-108 水费"), 582);
    names.addRow(QStringLiteral("6-101 停车费（第 2 行）"), 12);
    names.addRow(QStringLiteral("6-101 停车费（第 2 行，西区车位）"), 12);
    names.houses = {{QStringLiteral("4-107"), 57}, {QStringLiteral("6-101"), 61}};
    const QString upgrade = QStringLiteral("第 17 版升级（2026-06-01）");
    const QString many = QStringLiteral("升级日志里没有数据升级到第 14 版的记录（升级日志文件不在或被换过），无法核对那次升级；可能涉及的行"
                                        "（此行为房屋资料里保存的值，有效收据给出的是另一个值）：4-107 水费（此行为 无 / 5，按有效收据为 无 / 530）、"
                                        "9-999 水费（此行为 无 / 1，按有效收据为 无 / 2）、4-108 水费（此行为 无 / 110，按有效收据为 无 / 120）；未改动，请核对");
    const QString reason = QStringLiteral("升级日志里没有数据升级到第 14 版的记录（升级日志文件不在或被换过），无法核对那次升级");
    struct Case {
        QString line;
        QList<QPair<qint64, QString>> rows, houses;
    };
    const QList<Case> cases = {
        {QStringLiteral("4-107 水费：此行为 无 / 120（按有效收据 SK0153）；未改动，请核对"),
         {{572, upgrade + QStringLiteral("列出：4-107 水费：此行为 无 / 120（按有效收据 SK0153）；未改动，请核对")}},
         {}},
        {QStringLiteral("6-101 停车费（第 2 行，西区车位）：此行缴到 2024-02-29；未改动，请核对"),
         {{12, upgrade + QStringLiteral("列出：6-101 停车费（第 2 行，西区车位）：此行缴到 2024-02-29；未改动，请核对")}},
         {}},
        {QStringLiteral("4-107：最新交费日期 2024-06-05（按有效收据为 2024-07-03），与有效收据不符，未改动，请核对"),
         {},
         {{57, upgrade + QStringLiteral("列出：4-107：最新交费日期 2024-06-05（按有效收据为 2024-07-03），与有效收据不符，未改动，请核对")}}},
        {many,
         {{572, QStringLiteral("4-107 水费（此行为 无 / 5，按有效收据为 无 / 530）：%1列出的多行之一：%2（全文见 帮助 → 升级日志）；未改动，请核对")
                    .arg(upgrade, reason)},
          {582, QStringLiteral("4-108 水费（此行为 无 / 110，按有效收据为 无 / 120）：%1列出的多行之一：%2（全文见 帮助 → 升级日志）；未改动，请核对")
                    .arg(upgrade, reason)}},
         {}},
        {QStringLiteral("无法核对那次升级；可能涉及的行：6-101 停车费（第 2 行）（此行为 2024-01-31 / 0，按有效收据为 2024-02-29 / 0）；未改动，请核对"),
         {{12, QStringLiteral("6-101 停车费（第 2 行）（此行为 2024-01-31 / 0，按有效收据为 2024-02-29 / 0）：%1列出的多行之一：无法核对那次升级"
                              "（全文见 帮助 → 升级日志）；未改动，请核对")
                   .arg(upgrade)}},
         {}},
        {QStringLiteral("9-999 水费：此行为 无 / 1；未改动，请核对"), {}, {}},
        {QStringLiteral("升级日志里没有数据升级到第 14 版的记录：无法核对"), {}, {}},
    };
    for (const Case &c : cases) {
        const LineMarks m = MarksOfListedLine(c.line, names, upgrade);
        EXPECT_EQ(m.rows, c.rows) << c.line.toStdString();
        EXPECT_EQ(m.houses, c.houses) << c.line.toStdString();
    }
}

// An entry of more rows than it shows names the houses of the others as the
// lines say they cover them: a line of many rows names its houses, never a
// word of its own text.
TEST(EarlierListings, TheEntryNamesTheHousesALineCoversNeverAWordOfIt)
{
    UpgradeReport report;
    report.date = QDate(2026, 12, 16);
    report.version = gDbSchemaVersion;
    for (int i = 0; i < kListedRowsShown; ++i)
        report.listed << QStringLiteral("1-%1 水费：请核对").arg(i);
    report.listed << QStringLiteral("升级日志里没有数据升级到第 14 版的记录（…）：4-107 水费（…）、4-108 水费（…）；未改动，请核对");
    report.housesOfListed.insert(kListedRowsShown, {QStringLiteral("4-107"), QStringLiteral("4-108")});
    report.listed << QStringLiteral("5-101：押金余额 0（按有效收据为 50），与有效收据不符，未改动，请核对");
    const QString entry = UpgradeLogEntryText(report);
    EXPECT_TRUE(entry.endsWith(QStringLiteral("……另有 2 行未在此逐行列出：在 收据开单 和 业主资料 中选到该户时逐行显示要核对什么，"
                                              "共 3 户：4-107、4-108、5-101\n")))
        << entry.right(300).toStdString();
}

// A mark of version 18 that holds a whole line of many rows (as that version
// copied the line of the check of 14 that could not be made into each row's
// mark) is cut to the row's own words by the upgrade to 19; a short mark
// stays as it is.
TEST_F(HouseRepair, AMarkOf18HoldingAWholeLineOfManyRowsIsCutToItsRowsWords)
{
    makeFolder(OldFolder::UpgradedByTheEarlierStep14);
    ASSERT_TRUE(upgradeTo(18));
    QStringList covered;
    for (int i = 0; i < 40; ++i)
        covered << QStringLiteral("9-%1 水费（此行为 无 / 1，按有效收据为 无 / 2）").arg(100 + i);
    covered.insert(20, QStringLiteral("4-107 水费（此行为 无 / 5，按有效收据为 无 / 530）"));
    const QString whole = QStringLiteral("升级日志里没有数据升级到第 14 版的记录，无法核对那次升级；可能涉及的行：%1；未改动，请核对")
                              .arg(covered.join(QStringLiteral("、")));
    const QString shortMark = QStringLiteral("4-101 水费：此行为 无 / 540；未改动，请核对");
    {
        SqlConnection c = data();
        c.exec("delete from aa_housechargeitem_listed");
        c.exec("insert into aa_housechargeitem_listed(housechargeitemid,upgradedate,version,listing) values(572,'2026-12-01',18,?),"
               "(512,'2026-12-01',18,?)",
               {whole, shortMark});
    }
    ASSERT_TRUE(upgradeTo(19));
    SqlConnection c = data();
    EXPECT_EQ(c.scalar("select listing from aa_housechargeitem_listed where housechargeitemid=572").toString(),
              QStringLiteral("4-107 水费（此行为 无 / 5，按有效收据为 无 / 530）：第 18 版升级列出的多行之一：升级日志里没有数据升级到第 14 版的记录，"
                             "无法核对那次升级（全文见 帮助 → 升级日志）；未改动，请核对"));
    EXPECT_EQ(c.scalar("select listing from aa_housechargeitem_listed where housechargeitemid=512").toString(), shortMark);
}

// Version 20 stamps the written order of every folder an earlier build left:
// its lines by their keys, the clerk's marks right after the line saved last
// then, the counter above both. Nothing moves: every row of every kept folder
// is decided by the replay of its history after the upgrade as the rule of
// version 18 decided it before; a line saved afterwards is stamped above
// every earlier one, also after the key counter was refreshed back below it
// (刷新主键值).
// The one row whose replay would move (4-106's 物业费, its date set back by
// hand at version 12 between its two receipts, before marks existed: the
// replay takes the first receipt's six months) keeps the earlier rule's
// values and is listed in the upgrade log and marked where it is charged,
// with those values and what the replay gives instead, its 说明 where it has
// one; a folder without such a row lists nothing. The step of 21 that keeps
// the decision of every meter line moves nothing either. (The folders are
// taken to 21 only: the step of 22 then keeps what every row holds where that
// differs from the earlier rule, see heldvalues_test.cpp.)
TEST_F(HouseRepair, TheWrittenOrderKeepsEveryRowOfTheKeptFolders)
{
    const auto decided = [](SqlConnection &c, bool replay) {
        QStringList out;
        const QList<QPair<qint64, qint64>> items = HouseItemsKeepingState(c);
        const auto text = [](const QVariant &v) { return v.isNull() ? QStringLiteral("null") : v.toString(); };
        for (const auto &[house, item] : std::as_const(items))
            for (const DecidedRow &r : DecideHouseItemRows(c, house, item, replay ? kTodaysRule : kRuleBefore20, CurrentHouseStateSettings()))
                out << QStringLiteral("%1:%2|%3|%4|%5")
                           .arg(r.id)
                           .arg(text(r.endDate), text(r.endQty.toDouble()), text(r.qty.toDouble()),
                                text(r.price.toDouble()));
        return out;
    };
    const QString kept = QStringLiteral("：保留此行的 截止日期 2024-06-30、止码 0、数量 3、单价 100；按收据与 业主资料 里修改的先后重算会是 "
                                        "数量 6（此行有旧版程序里手工改过的值，没有记下改在哪张收据之前或之后）；未改动，请核对");
    const QMap<OldFolder, QString> listed = {
        {OldFolder::UpgradedByTheEarlierStep13, QStringLiteral("4-106 物业费") + kept},
        {OldFolder::UpgradedByTheEarlierStep14, QStringLiteral("4-106 物业费（南区车库上）") + kept},
    };
    for (const OldFolder kind :
         {OldFolder::MadeBeforeVersion11, OldFolder::MarkedVersion11WithoutItsTable, OldFolder::UsedAtBrokenVersion11,
          OldFolder::WorkedAtVersion12, OldFolder::UpgradedByTheEarlierStep13, OldFolder::UpgradedByTheEarlierStep14,
          OldFolder::MadeAtVersion13}) {
        SCOPED_TRACE(int(kind));
        TempProgramDir folder;
        MakeOldProgramFolder(folder.path(), kind);
        RegisterProgramConnections(folder.path());
        ASSERT_TRUE(RefreshUpdateDatabase(folder.path()));
        const UpgradeResult at18 = UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, kWrittenOrderVersion - 1);
        ASSERT_TRUE(at18) << at18.failure.reason.toStdString();
        SqlConnection c = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, folder.path()));
        if (kind == OldFolder::UpgradedByTheEarlierStep14)
            c.exec("update aa_housechargeitem set remark='南区车库上' where housechargeitemid=(select h.housechargeitemid "
                   "from aa_housechargeitem h inner join aa_house a on a.houseid=h.houseid inner join aa_chargeitem i "
                   "on i.chargeitemid=h.chargeitemid where a.tablecode='4-106' and i.name='物业费')");
        const QStringList before = decided(c, false);
        ASSERT_FALSE(before.isEmpty());
        const UpgradeResult upgraded = UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, kKeptMeterDecisionVersion);
        ASSERT_TRUE(upgraded);
        // the row listed: in the entry of this upgrade, and marked on the row it names
        const QStringList entries = SplitUpgradeLogEntries(UpgradeLogText());
        const auto entry = std::find_if(entries.cbegin(), entries.cend(), [](const QString &e) {
            return UpgradeLogHeadingOf(e.section(u'\n', 0, 0)).value_or(UpgradeLogHeading{}).version
                   == kKeptMeterDecisionVersion;
        });
        ASSERT_NE(entry, entries.cend()) << UpgradeLogText().toStdString();
        const QString line = listed.value(kind);
        EXPECT_TRUE(entry->contains(line.isEmpty() ? QStringLiteral("请核对的行：无\n")
                                                   : QStringLiteral("请核对的行（1 行）：\n%1\n").arg(line)))
            << entry->toStdString();
        EXPECT_EQ(upgraded.rowsListed, line.isEmpty() ? 0 : 1);
        // a row marked before keeps that mark's lines above this one's
        const QStringList marks = MarksOfVersion(c, kWrittenOrderVersion);
        EXPECT_EQ(marks, line.isEmpty() ? QStringList() : QStringList{QStringLiteral("4-106 物业费=") + line});
        EXPECT_EQ(c.scalar("select count(*) from ss_saledetail where writtenorder is null").toLongLong(), 0);
        const qint64 highest = c.scalar("select max(writtenorder) from ss_saledetail").toLongLong();
        EXPECT_GT(c.scalar("select lastorder from xt_writtenorder").toLongLong(), highest);
        const QStringList after = decided(c, true);
        ASSERT_EQ(after.size(), before.size());
        QStringList moved;
        for (qsizetype i = 0; i < after.size(); ++i)
            if (after[i] != before[i])
                moved << before[i] + QStringLiteral(" → ") + after[i];
        EXPECT_TRUE(moved.isEmpty()) << moved.join(u'\n').toStdString();
        SqlTransaction tx(c);
        // a line written now comes after every line there was, whatever its key
        c.exec("update xt_tablekey set maxkey=0 where tablename='ss_saledetail'");
        c.exec("insert into ss_saledetail(saledetailid,saleid,chargeitemid) values(-5,0,0)");
        EXPECT_GT(c.scalar("select writtenorder from ss_saledetail where saledetailid=-5").toLongLong(), highest);
    }
    SetUpgradeStepHook(kWrittenOrderVersion, {});
    SetUpgradeStepHook(kKeptMeterDecisionVersion, {});
}
