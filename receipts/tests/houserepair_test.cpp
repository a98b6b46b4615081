// The once-only repair of version 12 on the folders an earlier build left:
// what version 11 creates, made where it is missing, and the house rows that
// the earlier rule emptied when their only receipts were voided, recomputed.
#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/upgrade/upgradedatabase.h"
#include "receipts/houserepair.h"
#include "testsupport/oldfolder.h"
#include "testsupport/qtprinters.h"
#include "testsupport/tempprogramdir.h"

#include <gtest/gtest.h>

namespace {

class HouseRepair : public ::testing::Test {
protected:
    HouseRepair() { RegisterHouseStateRepair(); }
    ~HouseRepair() override { SetUpgradeStepHook(kHouseStateRepairVersion, {}); }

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
        EXPECT_EQ(row(2), "null|50.0|0.0|0.0");
        EXPECT_EQ(row(3), "null|0.0|0.0|0.0");
        EXPECT_EQ(bases(), QStringList{"1:null|null|0"});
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
