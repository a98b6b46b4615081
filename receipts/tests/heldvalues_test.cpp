// The step of version 22 on the folders earlier builds left: after the
// upgrade the replay of every row's history gives what the row holds, and a
// receipt change afterwards starts from there.
#include "receipt_fixture.h"

#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/upgrade/upgradedatabase.h"
#include "receipts/lineamount.h"
#include "receipts/receiptstate.h"
#include "receipts/upgrade/earlierrules.h"
#include "receipts/upgrade/heldvalues.h"
#include "receipts/upgrade/keptmeterdecisions.h"
#include "receipts/upgrade/upgradesteps.h"
#include "receipts/upgrade/writtenorder.h"
#include "testsupport/folderat14.h"
#include "testsupport/folderat20.h"
#include "testsupport/oldfolder.h"
#include "testsupport/tempprogramdir.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <iostream>

#include <gtest/gtest.h>

namespace {

// "house item (row): held → replayed" of every row whose history, replayed
// as the next receipt change of its item replays it, would not give what the
// row holds (paid-up date, reading, quantity, price, the reading its next
// line starts from).
QStringList RowsThatWouldMove(SqlConnection &c)
{
    const QList<QPair<qint64, qint64>> items = HouseItemsKeepingState(c);
    const auto text = [](const QVariant &date, const QVariant &reading, const QVariant &qty, const QVariant &price,
                         const QVariant &met) {
        return QStringLiteral("%1|%2|%3|%4|起%5")
            .arg(DateOrNull(date).isNull() ? QStringLiteral("无") : date.toString())
            .arg(NumberOrZero(reading).toDouble())
            .arg(NumberOrZero(qty).toDouble())
            .arg(NumberOrZero(price).toDouble())
            .arg(NumberOrZero(met).toDouble());
    };
    QStringList out;
    for (const auto &[house, item] : std::as_const(items))
        for (const DecidedRow &r : DecideHouseItemRows(c, house, item, kTodaysRule, CurrentHouseStateSettings())) {
            const QString held = text(r.held.endDate, r.held.endQty, r.held.qty, r.held.price, r.heldReadingMet);
            const QString replayed = text(r.endDate, r.endQty, r.qty, r.price, r.readingMet);
            if (held != replayed)
                out << QStringLiteral("%1 %2 (%3): %4 → %5")
                           .arg(c.scalar("select tablecode from aa_house where houseid=?", {house}).toString(),
                                c.scalar("select name from aa_chargeitem where chargeitemid=?", {item}).toString())
                           .arg(r.id)
                           .arg(held, replayed);
        }
    return out;
}

class HeldValues : public ::testing::Test {
protected:
    HeldValues() { RegisterHouseStateRepair(); }
    ~HeldValues() override
    {
        for (const int v : {12, 13, 14, 16, 17, 19, kWrittenOrderVersion, kKeptMeterDecisionVersion, kRowsAsHeldVersion})
            SetUpgradeStepHook(v, {});
    }
    void makeFolder(const std::function<void(const QString &)> &make)
    {
        make(dir.path());
        RegisterProgramConnections(dir.path());
        ASSERT_TRUE(RefreshUpdateDatabase(dir.path()));
    }
    SqlConnection data() const { return SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, dir.path())); }
    UpgradeResult upgradeTo(int version) { return UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, version); }

    TempProgramDir dir;
};

} // namespace

namespace {

// A kept folder of an earlier build and where its upgrade starts.
struct KeptFolder {
    const char *name;
    std::function<void(const QString &)> make;
    int from; // 0: where it stands; 20: first taken to 20 as the previous build did
};

QList<KeptFolder> KeptFolders()
{
    const auto old = [](OldFolder kind) { return [kind](const QString &f) { MakeOldProgramFolder(f, kind); }; };
    return {
        {"made before 11", old(OldFolder::MadeBeforeVersion11), 0},
        {"marked 11", old(OldFolder::MarkedVersion11WithoutItsTable), 0},
        {"broken 11", old(OldFolder::UsedAtBrokenVersion11), 0},
        {"worked at 12", old(OldFolder::WorkedAtVersion12), 0},
        {"earlier step 13", old(OldFolder::UpgradedByTheEarlierStep13), 0},
        {"earlier step 14", old(OldFolder::UpgradedByTheEarlierStep14), 0},
        {"made at 13", old(OldFolder::MadeAtVersion13), 0},
        {"at 14", MakeFolderAtVersion14, 0},
        {"at 14, its new meter given up",
         [](const QString &f) {
             MakeFolderAtVersion14(f);
             SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, f))
                 .exec("delete from aa_housechargeitem where housechargeitemid=4");
         },
         0},
        {"filled by the build of 20", MakeFolderThePreviousBuildFilled, 0},
        {"earlier step 13, at 20", old(OldFolder::UpgradedByTheEarlierStep13), kWrittenOrderVersion},
        {"worked at 12, at 20", old(OldFolder::WorkedAtVersion12), kWrittenOrderVersion},
    };
}

// Makes the kept folder in `folder` with the program's connections on it,
// taken to where its upgrade starts (and then to `thenTo` where set).
void UpgradedKeptFolder(const KeptFolder &k, const QString &folder, int thenTo = 0)
{
    k.make(folder);
    RegisterProgramConnections(folder);
    ASSERT_TRUE(RefreshUpdateDatabase(folder));
    if (k.from != 0) {
        ASSERT_TRUE(UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, k.from));
    }
    if (thenTo != 0) {
        const UpgradeResult r = UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, thenTo);
        ASSERT_TRUE(r) << r.failure.reason.toStdString();
    }
}

} // namespace

// Every kept folder of the earlier builds, upgraded from where it stands and
// from version 20 as the previous build left it: afterwards every row's
// history, replayed, gives what the row holds. Before the step of 22, 4-103's
// 水费 (read 600→610, another meter's 0→8 kept, then set back to 610 by hand
// before the marks existed) would go to 8, and 2-104's new meter's 3 (typed
// after its receipts) to the receipts' 220.
TEST_F(HeldValues, EveryRowOfEveryKeptFolderReplaysToWhatItHolds)
{
    for (const KeptFolder &k : KeptFolders()) {
        SCOPED_TRACE(k.name);
        TempProgramDir folder;
        ASSERT_NO_FATAL_FAILURE(UpgradedKeptFolder(k, folder.path()));
        SqlConnection c = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, folder.path()));
        const UpgradeResult upgraded = UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, gDbSchemaVersion);
        ASSERT_TRUE(upgraded) << upgraded.failure.reason.toStdString();
        const QStringList moved = RowsThatWouldMove(c);
        EXPECT_TRUE(moved.isEmpty()) << moved.join(u'\n').toStdString();
        std::cout << k.name << ": " << upgraded.rowsListed << " rows listed, of them by 22:\n"
                  << MarksOfVersion(c, kRowsAsHeldVersion).join(u'\n').toStdString() << std::endl;
    }
}

namespace {

// "row:paid-up|reading|quantity|price|起 the reading met|read" of every row
// the folder keeps a state of, as a receipt change replays it: item by item
// (DecideHouseItemRows), or every item at once (DecideEveryHouseItem).
QString DecidedText(const DecidedRow &r)
{
    return QStringLiteral("%1:%2|%3|%4|%5|起%6|%7")
        .arg(r.id)
        .arg(DateOrNull(r.endDate).toString())
        .arg(NumberOrZero(r.endQty).toDouble())
        .arg(NumberOrZero(r.qty).toDouble())
        .arg(NumberOrZero(r.price).toDouble())
        .arg(NumberOrZero(r.readingMet).toDouble())
        .arg(r.charged ? 1 : 0);
}

QStringList DecidedItemByItem(SqlConnection &c)
{
    QStringList out;
    for (const auto &[house, item] : HouseItemsKeepingState(c))
        for (const DecidedRow &r : DecideHouseItemRows(c, house, item, kTodaysRule, CurrentHouseStateSettings()))
            out << DecidedText(r);
    return out;
}

QStringList DecidedAtOnce(SqlConnection &c, const RowRule &rule = kTodaysRule)
{
    QStringList out;
    DecideEveryHouseItem(c, rule, CurrentHouseStateSettings(), [&](qint64, qint64, const QList<DecidedRow> &rows) {
        for (const DecidedRow &r : rows)
            out << DecidedText(r);
    });
    return out;
}

// "line:place" of every meter line of a replayed history, as the step of 21
// decides it: item by item (MeterPlacesOfHouseItem), or every item at once
// (MeterPlacesOfEveryHouseItem).
QStringList PlacesText(const QHash<qint64, int> &places)
{
    QStringList out;
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        out << QStringLiteral("%1:%2").arg(it.key()).arg(it.value());
    return out;
}

QStringList MeterPlacesItemByItem(SqlConnection &c, qint64 guessedBelow)
{
    QStringList out;
    for (const auto &[house, item] : HouseItemsKeepingState(c))
        if (c.scalar("select chargeflag from aa_chargeitem where chargeitemid=?", {item}).toInt() == ChargeKind::Metered)
            out << PlacesText(MeterPlacesOfHouseItem(c, house, item, CurrentHouseStateSettings(), guessedBelow));
    out.sort();
    return out;
}

QStringList MeterPlacesAtOnce(SqlConnection &c, qint64 guessedBelow)
{
    QStringList out;
    MeterPlacesOfEveryHouseItem(c, CurrentHouseStateSettings(), guessedBelow,
                                [&](const QHash<qint64, int> &places) { out << PlacesText(places); });
    out.sort();
    return out;
}

} // namespace

// Every row of a folder decided at once (the steps of 20 and 22) is decided
// as a receipt change of its item decides it, the kept decision of each meter
// line included (and the decisions the step of 21 keeps, at once as item by
// item): on every kept folder after the upgrade, and again after the
// decisions are turned about (a line that moved its meter kept as a back
// payment, a back payment as moving it), which moves rows of some folders.
TEST_F(HeldValues, EveryRowDecidedAtOnceIsDecidedAsItsItemAlone)
{
    int turnedRowsMoved = 0;
    qsizetype placesDecided = 0;
    for (const KeptFolder &k : KeptFolders()) {
        SCOPED_TRACE(k.name);
        TempProgramDir folder;
        ASSERT_NO_FATAL_FAILURE(UpgradedKeptFolder(k, folder.path(), gDbSchemaVersion));
        SqlConnection c = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, folder.path()));
        const QStringList kept = DecidedItemByItem(c);
        EXPECT_EQ(DecidedAtOnce(c), kept);
        // the step of 21's decisions too, every item at once as item by item
        const qint64 guessedBelow = FirstPlaceAfterTheStampedLines(c);
        const QStringList places = MeterPlacesItemByItem(c, guessedBelow);
        placesDecided += places.size();
        EXPECT_EQ(MeterPlacesAtOnce(c, guessedBelow), places);
        c.exec("update ss_saledetail set meterplace=case when meterplace=0 then 1 else 0 end where meterplace is not null");
        const QStringList turned = DecidedItemByItem(c);
        EXPECT_EQ(DecidedAtOnce(c), turned);
        for (qsizetype i = 0; i < turned.size() && i < kept.size(); ++i)
            turnedRowsMoved += turned[i] != kept[i] ? 1 : 0;
    }
    EXPECT_GT(turnedRowsMoved, 0); // the decisions decide something on the kept folders
    EXPECT_GT(placesDecided, 0);
}

namespace {

// Sets how many items' lines every-item reads take at once for as long as
// it lives.
struct ItemsPerReadSet {
    explicit ItemsPerReadSet(qsizetype items) { SetItemsPerRead(items); }
    ~ItemsPerReadSet() { SetItemsPerRead(0); }
};

// Every row decided at once, and every meter line's place, by every rule the
// steps read with (before 20, and as now): sorted, by row.
QStringList EverythingDecidedAtOnce(SqlConnection &c)
{
    QStringList out;
    for (const RowRule *rule : {&kRuleBefore20, &kTodaysRule})
        DecideEveryHouseItem(c, *rule, CurrentHouseStateSettings(), [&](qint64 house, qint64 item, const QList<DecidedRow> &rows) {
            for (const DecidedRow &r : rows)
                out << QStringLiteral("%1 %2 %3 %4").arg(rule == &kTodaysRule).arg(house).arg(item).arg(DecidedText(r));
        });
    out << MeterPlacesAtOnce(c, FirstPlaceAfterTheStampedLines(c));
    out.sort();
    return out;
}

// Every row of every table, sorted (what an upgrade left), but the staff's
// (their time of making is the folder's).
QStringList EveryRow(SqlConnection &c)
{
    QStringList tables, out;
    {
        SqlQuery q = c.query("select name from sqlite_master where type='table' and name<>'aa_staff' order by name");
        while (q.next())
            tables << q.textValue(0);
    }
    for (const QString &t : std::as_const(tables)) {
        SqlQuery q = c.query(QStringLiteral("select * from \"%1\"").arg(t));
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.columnCount(); ++i)
                cells << (q.isNull(i) ? QStringLiteral("∅") : q.value(i).toString());
            out << t + u'|' + cells.join(u'|');
        }
    }
    out.sort();
    return out;
}

} // namespace

// The steps of 20, 21 and 22 read every item's lines range of houses by range
// (ItemsPerRead), writing between the ranges: every kept folder upgraded with
// ranges of one item ends exactly as with one range (every row of every
// table), and decides every row and meter line as the item alone does.
TEST_F(HeldValues, AnUpgradeReadingItsLinesItemByItemEndsAsReadingThemAtOnce)
{
    for (const KeptFolder &k : KeptFolders()) {
        SCOPED_TRACE(k.name);
        QStringList ended[2];
        for (const qsizetype items : {1, 1 << 30}) {
            TempProgramDir folder;
            ASSERT_NO_FATAL_FAILURE(UpgradedKeptFolder(k, folder.path()));
            const ItemsPerReadSet set(items);
            const UpgradeResult upgraded = UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, gDbSchemaVersion);
            ASSERT_TRUE(upgraded) << upgraded.failure.reason.toStdString();
            SqlConnection c = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, folder.path()));
            ended[items == 1 ? 0 : 1] = EveryRow(c);
            if (items == 1) {
                EXPECT_EQ(DecidedAtOnce(c), DecidedItemByItem(c));
                const qint64 guessedBelow = FirstPlaceAfterTheStampedLines(c);
                EXPECT_EQ(MeterPlacesAtOnce(c, guessedBelow), MeterPlacesItemByItem(c, guessedBelow));
            }
        }
        const QSet<QString> inRanges(ended[0].cbegin(), ended[0].cend()), atOnce(ended[1].cbegin(), ended[1].cend());
        EXPECT_EQ(QSet<QString>(inRanges).subtract(atOnce).values(), QStringList());
        EXPECT_EQ(QSet<QString>(atOnce).subtract(inRanges).values(), QStringList());
        EXPECT_EQ(ended[0].size(), ended[1].size());
    }
}

// The step of 20 decides every row by the rule before it and by the replay
// after its stamps in one read of the lines: what it gets of each item is
// what each rule decides alone, the one before the change, the other after
// it, on every kept folder; a change that adds a row is refused.
TEST_F(HeldValues, RowsDecidedAcrossAChangeAreDecidedAsBeforeAndAfterIt)
{
    int movedByTheChange = 0; // folders whose rows the rule before decides otherwise after the change
    for (const KeptFolder &k : KeptFolders()) {
        SCOPED_TRACE(k.name);
        TempProgramDir folder;
        ASSERT_NO_FATAL_FAILURE(UpgradedKeptFolder(k, folder.path(), gDbSchemaVersion));
        SqlConnection c = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, folder.path()));
        const QStringList before = DecidedAtOnce(c, kRuleBefore20);
        const auto change = [&] { // the kept bases and the lines' stamps
            c.exec("update aa_housechargeitem_base set endqty=ifnull(endqty,0)+7,enddate=null,known=1");
            c.exec("update ss_saledetail set newmeter=1-ifnull(newmeter,0),writtenorder=-writtenorder");
        };
        QStringList gotBefore, gotAfter;
        DecideEveryHouseItemAcrossAChange(c, kRuleBefore20, kTodaysRule, CurrentHouseStateSettings(), change,
                                          [&](qint64, qint64, const QList<DecidedRow> &was, const QList<DecidedRow> &is) {
                                              for (const DecidedRow &r : was)
                                                  gotBefore << DecidedText(r);
                                              for (const DecidedRow &r : is)
                                                  gotAfter << DecidedText(r);
                                          });
        EXPECT_EQ(gotBefore, before);
        EXPECT_EQ(gotAfter, DecidedAtOnce(c));
        movedByTheChange += DecidedAtOnce(c, kRuleBefore20) != before ? 1 : 0;
        const auto addARow = [&] {
            c.exec("insert into aa_housechargeitem(houseid,chargeitemid,startdate) "
                   "select houseid,chargeitemid,startdate from aa_housechargeitem limit 1");
        };
        EXPECT_THROW(DecideEveryHouseItemAcrossAChange(c, kRuleBefore20, kTodaysRule, CurrentHouseStateSettings(), addARow,
                                                       [](qint64, qint64, const QList<DecidedRow> &, const QList<DecidedRow> &) {}),
                     SqlError);
    }
    EXPECT_GT(movedByTheChange, 0);
}

// An upgrade that runs the steps of 21 and 22 both does their work in one
// read of every item (the meter lines' decisions kept, then every row kept
// as the replay with them decides it): every kept folder ends exactly as when
// 21 and 22 run one by one (every row of every table, the rows listed).
TEST_F(HeldValues, TheStepsOf21And22InOneUpgradeEndAsOneByOne)
{
    const auto without = [](QStringList rows) {
        rows.removeIf([](const QString &r) { return r.startsWith("xt_upgradelog|") || r.startsWith("xt_accountset|"); });
        return rows;
    };
    for (const KeptFolder &k : KeptFolders()) {
        SCOPED_TRACE(k.name);
        QStringList ended[2];
        int listed[2] = {-1, -1};
        for (const bool oneByOne : {true, false}) {
            TempProgramDir folder;
            ASSERT_NO_FATAL_FAILURE(UpgradedKeptFolder(k, folder.path(), kWrittenOrderVersion));
            if (oneByOne) {
                const UpgradeResult at21 = UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, kKeptMeterDecisionVersion);
                ASSERT_TRUE(at21) << at21.failure.reason.toStdString();
            }
            const UpgradeResult at22 = UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, kRowsAsHeldVersion);
            ASSERT_TRUE(at22) << at22.failure.reason.toStdString();
            listed[oneByOne ? 0 : 1] = at22.rowsListed;
            SqlConnection c = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, folder.path()));
            ended[oneByOne ? 0 : 1] = without(EveryRow(c));
        }
        EXPECT_EQ(ended[1], ended[0]);
        EXPECT_EQ(listed[1], listed[0]);
        EXPECT_GT(ended[0].filter(QRegularExpression("^ss_saledetail\\|")).size(), 0);
    }
}

// A line belongs to the item of its receipt's house as a number (none or a
// text with no number 0, a text its leading number, a fraction its whole
// part): read in ranges of houses, such lines reach their items as where the
// houses are those numbers, also where a fraction below 0 falls in the range
// before its item's (-2.5 of house -2), and where a row of no house puts the
// items out of house order (read in one range then).
TEST_F(HeldValues, LinesOfHousesNotWholeNumbersReachTheirItemsInEveryRange)
{
    TempProgramDir folder;
    ASSERT_NO_FATAL_FAILURE(UpgradedKeptFolder(KeptFolders()[4], folder.path())); // earlier step 13
    ASSERT_TRUE(UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, gDbSchemaVersion));
    SqlConnection c = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, folder.path()));
    QList<qint64> houses; // with receipts and rows that keep a state, most receipts first
    {
        SqlQuery q = c.query("select b.houseid from ss_sale b where exists (select 1 from aa_housechargeitem h "
                             "inner join aa_chargeitem i on i.chargeitemid=h.chargeitemid where h.houseid=b.houseid "
                             "and i.chargeflag in (0,1,4)) group by b.houseid having count(*)>=3 order by count(*) desc,1");
        while (q.next())
            houses << q.intValue(0);
    }
    ASSERT_GE(houses.size(), 4);
    const auto move = [&](qint64 house, const QVariant &rows, const QList<QVariant> &sales) {
        c.exec("update aa_housechargeitem set houseid=? where houseid=?", {rows, house});
        QList<qint64> saleIds;
        {
            SqlQuery q = c.query("select saleid from ss_sale where houseid=? order by saleid", {house});
            while (q.next())
                saleIds << q.intValue(0);
        }
        for (qsizetype i = 0; i < saleIds.size(); ++i)
            c.exec("update ss_sale set houseid=? where saleid=?", {sales[i % sales.size()], saleIds[i]});
    };
    // the receipts of four houses moved to houses not whole numbers; the rows
    // of the first to house 0 (or to none)
    const auto houseNumbersNotWhole = [&](const QVariant &firstHouseRows) {
        move(houses[0], firstHouseRows, {-0.5, QVariant(), QStringLiteral("无"), 0});
        move(houses[1], -2, {-2.5, -2});
        move(houses[2], -3, {-3});
        move(houses[3], houses[3], {QStringLiteral("%1号").arg(houses[3]), houses[3] + 0.5, houses[3]});
    };
    const QString decidedAsNumbers = [&] {
        SqlTransaction tx(c);
        houseNumbersNotWhole(0);
        c.exec("update ss_sale set houseid=ifnull(cast(houseid as integer),0) where typeof(houseid)<>'integer'");
        const QString decided = EverythingDecidedAtOnce(c).join(u'\n');
        tx.rollback();
        return decided;
    }();
    for (const bool rowOfNoHouse : {false, true}) {
        SCOPED_TRACE(rowOfNoHouse ? "a row of no house" : "rows of whole houses");
        SqlTransaction tx(c);
        houseNumbersNotWhole(rowOfNoHouse ? QVariant() : QVariant(0));
        for (const qsizetype items : {1, 2, 3, 1 << 30}) {
            SCOPED_TRACE(items);
            const ItemsPerReadSet set(items);
            const QStringList decided = EverythingDecidedAtOnce(c);
            EXPECT_EQ(decided.join(u'\n'), decidedAsNumbers);
        }
        tx.rollback();
    }
}

namespace {

// The meter lines no other line of their house's item ended where they
// start, as the step of 20 found them before (walking the house's receipts
// for every line).
QStringList NewMetersAsBefore(SqlConnection &c)
{
    QStringList out;
    SqlQuery q = c.query(
        "select a.saledetailid from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid inner join aa_chargeitem c "
        "on c.chargeitemid=a.chargeitemid where c.chargeflag=1 and not exists (select 1 from ss_sale ob cross join "
        "ss_saledetail o on o.saleid=ob.saleid where ob.houseid=b.houseid and o.chargeitemid=a.chargeitemid "
        "and o.saledetailid<>a.saledetailid and o.endqty=a.startqty) order by 1");
    while (q.next())
        out << q.textValue(0);
    return out;
}

} // namespace

// The step of 20 confirms as new meters the meter lines no other line of
// their house's item ended where they start, reading the lines' ends once:
// the same lines as walking the house's receipts for every line, on every
// kept folder and on one whose receipts hold what the columns can: no house,
// a text or a fraction for a house, no reading, a text reading, a line
// ending where it starts, a voided receipt.
TEST_F(HeldValues, TheStepOf20ConfirmsTheNewMetersItConfirmedBefore)
{
    qsizetype confirmed = 0;
    for (const bool odd : {false, true})
        for (const KeptFolder &k : KeptFolders()) {
            if (k.from != 0)
                continue;
            SCOPED_TRACE(std::string(k.name) + (odd ? ", odd values" : ""));
            TempProgramDir folder;
            ASSERT_NO_FATAL_FAILURE(UpgradedKeptFolder(k, folder.path(), kWrittenOrderVersion - 1));
            SqlConnection c = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, folder.path()));
            if (StoredDatabaseVersion(c) >= kWrittenOrderVersion)
                continue; // made at 20: its build confirmed its new meters itself
            if (odd) {
                const QList<QVariant> houses{QVariant(), QStringLiteral("无"), 2.5, -1};
                const QList<QVariant> readings{QVariant(), QStringLiteral("x"), 0, 10, 10.0, QString()};
                qint64 sale = c.scalar("select ifnull(max(saleid),0)+1 from ss_sale").toLongLong();
                int n = 0;
                SqlQuery items = c.query("select chargeitemid from aa_chargeitem where chargeflag=1");
                while (items.next())
                    for (const QVariant &house : houses) {
                        c.exec("insert into ss_sale(saleid,billcode,billdate,op_name,houseid,billstate,billsource,"
                               "billtype,totalamt) values(?,?,?,'管理员',?,?,0,0,0)",
                               {sale, QStringLiteral("ODD%1").arg(sale), "2024-05-01", house, n % 3 == 0 ? 1 : 0});
                        for (const QVariant &from : readings)
                            c.exec("insert into ss_saledetail(saleid,chargeitemid,startqty,endqty,qty,price) "
                                   "values(?,?,?,?,1,1)",
                                   {sale, items.intValue(0), from, readings[(n++) % readings.size()]});
                        ++sale;
                    }
                c.exec("update ss_saledetail set endqty=startqty where saledetailid in "
                       "(select saledetailid from ss_saledetail order by saledetailid limit 3)");
            }
            const QStringList before = NewMetersAsBefore(c);
            ASSERT_TRUE(UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, kWrittenOrderVersion));
            QStringList confirmedNow;
            SqlQuery q = c.query("select saledetailid from ss_saledetail where newmeter=1 order by 1");
            while (q.next())
                confirmedNow << q.textValue(0);
            EXPECT_EQ(confirmedNow, before);
            confirmed += confirmedNow.size();
        }
    EXPECT_GT(confirmed, 0);
}

namespace {

// The house row of `item` at house `code` (held once).
qint64 RowOf(SqlConnection &c, const char *code, const char *item)
{
    return c.scalar("select h.housechargeitemid from aa_housechargeitem h inner join aa_house a on a.houseid=h.houseid "
                    "inner join aa_chargeitem i on i.chargeitemid=h.chargeitemid where a.tablecode=? and i.name=?",
                    {QString::fromUtf8(code), QString::fromUtf8(item)})
        .toLongLong();
}

// "endqty|起 the reading the next line meets" of a meter row.
QString MeterOf(SqlConnection &c, qint64 rowId)
{
    const qint64 house = c.scalar("select houseid from aa_housechargeitem where housechargeitemid=?", {rowId}).toLongLong();
    const qint64 item =
        c.scalar("select chargeitemid from aa_housechargeitem where housechargeitemid=?", {rowId}).toLongLong();
    for (const DecidedRow &r : DecideHouseItemRows(c, house, item, kTodaysRule, CurrentHouseStateSettings()))
        if (r.id == rowId)
            return QStringLiteral("%1|起%2").arg(r.held.endQty.toDouble()).arg(r.readingMet.toDouble());
    return {};
}

} // namespace

// Through the save engine on the upgraded folders, receipts of the rows whose
// held reading no receipt gives:
//  - 4-103 (earlier step 13) holds the 610 the clerk typed back; a receipt
//    610→620 saved and voided leaves it at 610 (not the other meter's 8, from
//    which the next reading 630 would charge 622 units), and the next line
//    starts there: 610→630 is 20 units;
//  - 2-104 (worked at 12) holds the new meter's 3 typed after its receipts
//    (they give 220): the clerk reads 3→230 and saves; the row stands at 230
//    and the next receipt starts there (not at 220, billing 220→230 twice).
TEST_F(HeldValues, AfterTheUpgradeReceiptsGoOnFromWhatTheRowHeld)
{
    RegisterHouseStateRecompute();
    const OperatorSnapshot op{2, QStringLiteral("收款员"), {}, {}};
    using Line = ReceiptFixture::Line;
    {
        SCOPED_TRACE("4-103");
        makeFolder([](const QString &f) { MakeOldProgramFolder(f, OldFolder::UpgradedByTheEarlierStep13); });
        ASSERT_TRUE(upgradeTo(gDbSchemaVersion));
        SqlConnection c = data();
        const qint64 row = RowOf(c, "4-103", "水费");
        const qint64 house = c.scalar("select houseid from aa_housechargeitem where housechargeitemid=?", {row}).toLongLong();
        ASSERT_EQ(MeterOf(c, row), "610|起610");
        const SaveReply saved =
            ReceiptFixture::SaveReceipt(op, house, "2024-08-01", {Line{kOfficeWater, {}, {}, 610, 620, 10, 7, row}});
        ASSERT_TRUE(saved.ok()) << saved.msg.toStdString();
        EXPECT_EQ(MeterOf(c, row), "620|起620");
        ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Void, saved.key, op), QString());
        EXPECT_EQ(MeterOf(c, row), "610|起610");
        ASSERT_TRUE(
            ReceiptFixture::SaveReceipt(op, house, "2024-08-02", {Line{kOfficeWater, {}, {}, 610, 630, 20, 7, row}}).ok());
        EXPECT_EQ(MeterOf(c, row), "630|起630");
    }
    {
        SCOPED_TRACE("2-104");
        TempProgramDir other;
        MakeOldProgramFolder(other.path(), OldFolder::WorkedAtVersion12);
        RegisterProgramConnections(other.path());
        ASSERT_TRUE(RefreshUpdateDatabase(other.path()));
        ASSERT_TRUE(upgradeTo(gDbSchemaVersion));
        SqlConnection c = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, other.path()));
        const qint64 row = RowOf(c, "2-104", "水费");
        const qint64 house = c.scalar("select houseid from aa_housechargeitem where housechargeitemid=?", {row}).toLongLong();
        ASSERT_EQ(MeterOf(c, row), "3|起3");
        ASSERT_TRUE(
            ReceiptFixture::SaveReceipt(op, house, "2024-08-01", {Line{kOfficeWater, {}, {}, 3, 230, 227, 7, row}}).ok());
        EXPECT_EQ(MeterOf(c, row), "230|起230");
    }
    SetUpdateHouseChargeItemStateHandler({});
}

// A folder the previous build took to 20 whose operation log shows the receipt
// of 3-101's latest 物业费 line deleted and made again under the same key
// (【删除】单据, then 【新增】单据), its line standing by its key just before a
// change of 截止日期 kept from before the written order: the order cannot be
// proved (the log does not record the house editor's saves), so the row is
// listed with the change and the receipt, and nothing moves. Without the
// delete in the log nothing is listed.
TEST_F(HeldValues, AReceiptTheLogShowsMadeAgainAfterAChangeByHandIsListed)
{
    for (const bool remade : {true, false}) {
        SCOPED_TRACE(remade ? "made again" : "made once");
        TempProgramDir folder;
        MakeOldProgramFolder(folder.path(), OldFolder::WorkedAtVersion12);
        RegisterProgramConnections(folder.path());
        ASSERT_TRUE(RefreshUpdateDatabase(folder.path()));
        ASSERT_TRUE(upgradeTo(kWrittenOrderVersion));
        SqlConnection c = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, folder.path()));
        const qint64 row = RowOf(c, "3-101", "物业费");
        qint64 saleId = 0, order = 0;
        QString code;
        {
            SqlQuery q = c.query("select b.saleid,b.billcode,a.writtenorder from ss_saledetail a inner join ss_sale b "
                                 "on b.saleid=a.saleid inner join aa_housechargeitem h on h.houseid=b.houseid and "
                                 "h.chargeitemid=a.chargeitemid where h.housechargeitemid=? and b.billstate=0 "
                                 "order by a.writtenorder desc limit 1",
                                 {row});
            ASSERT_TRUE(q.next());
            saleId = q.intValue(0);
            code = q.textValue(1);
            order = q.intValue(2);
        }
        ASSERT_EQ(order % 2, 0);
        c.exec("insert into aa_housechargeitem_hand(housechargeitemid,writtenorder,field,value) "
               "select housechargeitemid,?,0,enddate from aa_housechargeitem where housechargeitemid=?",
               {order + 1, row});
        c.exec("delete from xt_log where billid=?", {saleId});
        const auto log = [&](qint64 id, const char *what, const char *when) {
            c.exec("insert into xt_log(logid,op_name,opdate,opcontent,billcode,billid,logflag) values(?,'收款员',?,?,?,?,0)",
                   {id, QString::fromUtf8(when), QString::fromUtf8(what), code, saleId});
        };
        log(900001, "【新增】单据", "2024-06-02 09:00:00");
        if (remade)
            log(900002, "【删除】单据", "2024-07-01 09:00:00");
        log(900003, "【新增】单据", "2024-07-02 09:00:00");
        const QString before = c.scalar("select enddate from aa_housechargeitem where housechargeitemid=?", {row}).toString();
        const UpgradeResult upgraded = upgradeTo(gDbSchemaVersion);
        ASSERT_TRUE(upgraded);
        EXPECT_EQ(c.scalar("select enddate from aa_housechargeitem where housechargeitemid=?", {row}).toString(), before);
        const QString mark =
            c.scalar("select listing from aa_housechargeitem_listed where housechargeitemid=? and version=?",
                     {row, kRowsAsHeldVersion})
                .toString()
                .section(u'\n', -1);
        if (!remade) {
            EXPECT_TRUE(mark.isEmpty()) << mark.toStdString();
            continue;
        }
        EXPECT_EQ(mark, QStringLiteral("3-101 物业费：业主资料 里手工改过的 截止日期 %1 按旧版程序的记录排在收据 %2（2024-07-01 删除，"
                                       "2024-07-02 新增） 之后；系统日志显示该收据删除后又以同一主键重开，无法确定手工修改在重开之前还是之后"
                                       "（重开后开的月份可能被再次收取）；未改动，请核对此行实际缴到哪一天、读数实际到多少")
                            .arg(before, code));
    }
}

// A meter read 100→200, then a slip 120→130 saved and voided by the build of
// 14 (no line ends at 120: the step of 20 takes such a line for a new meter),
// upgraded from where it stands and from version 20 as the previous build
// left it. 取消作废 of the slip afterwards through the save engine puts back
// what the void took out of this meter and no more: the slip, started below
// the meter's 200 and never confirmed as a new meter by a clerk, is a back
// payment (its kept decision 0), and the row stays at 2024-06-30 / 200 (not
// 130, from which 130..200 would be charged again without a question);
// voided again, it stays there too.
TEST_F(HeldValues, AMeterSlipVoidedBeforeTheUpgradeComesBackAsABackPayment)
{
    RegisterHouseStateRecompute();
    const OperatorSnapshot op{2, QStringLiteral("收款员"), {}, {}};
    for (const int from : {0, kWrittenOrderVersion}) {
        SCOPED_TRACE(from);
        TempProgramDir folder;
        MakeFolderAtVersion14(folder.path());
        AddAVoidedMeterSlipAt14(folder.path());
        RegisterProgramConnections(folder.path());
        ASSERT_TRUE(RefreshUpdateDatabase(folder.path()));
        if (from != 0) {
            ASSERT_TRUE(upgradeTo(from));
        }
        ASSERT_TRUE(upgradeTo(gDbSchemaVersion));
        SqlConnection c = SqlConnection::openFile(DatabaseFilePath(DatabaseKind::Data, folder.path()));
        const auto row = [&] {
            return c.scalar("select enddate||'|'||endqty from aa_housechargeitem where housechargeitemid=?", {kSlipRow})
                       .toString() +
                   u'|' + MeterOf(c, kSlipRow);
        };
        ASSERT_EQ(row(), "2024-06-30|200.0|200|起200");
        EXPECT_EQ(c.scalar("select meterplace from ss_saledetail where saleid=?", {kSlipVoidedReceipt}).toInt(), 0);
        ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Unvoid, kSlipVoidedReceipt, op), QString());
        EXPECT_EQ(row(), "2024-06-30|200.0|200|起200");
        ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Void, kSlipVoidedReceipt, op), QString());
        EXPECT_EQ(row(), "2024-06-30|200.0|200|起200");
    }
    SetUpdateHouseChargeItemStateHandler({});
}

// A folder the build of version 20 filled through its own save engine,
// house editor, void and 取消作废: after the upgrade (in one call, as the login
// makes it) every row holds what it held, nothing is listed, and the
// receipts go on from it: 取消作废 of 1-101's voided 5→20 leaves the meter at
// 32, the void of its April receipt (20→32, 物业费 April) takes the meter to
// 20 and the months to March, the restored 1-103 receipt keeps 620.
TEST_F(HeldValues, AFolderThePreviousBuildFilledKeepsEveryRowAndGoesOnFromIt)
{
    RegisterHouseStateRecompute();
    const OperatorSnapshot op{2, QStringLiteral("收款员"), {}, {}};
    makeFolder(MakeFolderThePreviousBuildFilled);
    SqlConnection c = data();
    const auto rows = [&] {
        QStringList out;
        SqlQuery q = c.query("select housechargeitemid,startdate,enddate,startqty,endqty,qty,price from aa_housechargeitem "
                             "order by 1");
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < 7; ++i)
                cells << q.value(i).toString();
            out << cells.join(u'|');
        }
        return out;
    };
    const auto row = [&](qint64 id) {
        return c.scalar("select enddate||'|'||endqty from aa_housechargeitem where housechargeitemid=?", {id}).toString();
    };
    const QStringList held = rows();
    ASSERT_EQ(held.size(), 9);
    const UpgradeResult r = upgradeTo(gDbSchemaVersion);
    ASSERT_TRUE(r) << r.failure.reason.toStdString();
    EXPECT_EQ(r.rowsListed, 0);
    EXPECT_EQ(rows(), held);
    EXPECT_EQ(c.scalar("select count(*) from aa_housechargeitem_listed").toInt(), 0);
    ASSERT_EQ(row(kAt20WaterOf101), "2024-04-30|32.0");
    ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Unvoid, kAt20VoidedMeterReceipt, op), QString());
    EXPECT_EQ(row(kAt20WaterOf101), "2024-04-30|32.0");
    const qint64 april = c.scalar("select saleid from ss_sale where houseid=101 and billdate='2024-04-02'").toLongLong();
    ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Void, april, op), QString());
    EXPECT_EQ(row(kAt20WaterOf101), "2024-03-31|20.0");
    EXPECT_EQ(row(11), "2024-03-31|0.0");
    ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Void, kAt20RestoredReceipt, op), QString());
    EXPECT_EQ(row(31), "2024-01-31|610.0");
    ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Unvoid, kAt20RestoredReceipt, op), QString());
    EXPECT_EQ(row(31), "2024-02-29|620.0");
    SetUpdateHouseChargeItemStateHandler({});
}
