/*
 * Pins the program's shared globals. The view strings must match text for text, the connection
 * names must share one braced GUID that a new InitGlobalDefaults call replaces, and the version
 * text and fixed defaults must keep their values. Only the second test changes anything, by
 * calling InitGlobalDefaults twice.
 */
#include "core/db/joinviews.h"
#include "core/globals.h"

#include <gtest/gtest.h>

TEST(Globals, JoinViewsAreExact)
{
    // Exact equality: any change of join order, alias, bracket or spacing fails here.
    EXPECT_EQ(gChargeItemViewFrom,
              "(((aa_chargeitem a left join aa_chargeitemtype b on a.chargeitemtypeid=b.chargeitemtypeid) left join "
              "aa_calcformula c on a.calcformulaid=c.calcformulaid) left join aa_step d on a.stepid=d.stepid) ");
    EXPECT_TRUE(gChargeItemViewFrom.endsWith(' ')); // text appended directly stays separated
    EXPECT_EQ(gChargeItemViewFields,
              "a.*,b.levelcode,b.name as by_chargeitemtype,c.name as by_calcformula,d.name as by_step");
    EXPECT_EQ(gHouseViewFrom, "(aa_house a left join aa_housetype b on a.housetypeid=b.housetypeid)");
    EXPECT_EQ(gHouseViewFields, "a.*,format(a.birthday,'mm-dd') as by_birthday,b.levelcode,b.name as by_housetype");
    EXPECT_EQ(gSaleDetailViewFrom,
              "((ss_saledetail a left join aa_chargeitem b on a.chargeitemid=b.chargeitemid) left join aa_calcformula "
              "c on b.calcformulaid=c.calcformulaid)");
    EXPECT_EQ(gSaleDetailViewFields,
              "a.*,b.tablecode as by_chargeitemno,b.name as by_chargeitemname,b.chargeflag as by_chargeflag,"
              "b.cycleflag as by_cycleflag,b.gtflag as by_gtflag,b.gtrate as by_gtrate,b.dfrate as by_dfrate,"
              "b.stepid as by_stepid,c.name as by_calcformula");
    EXPECT_EQ(gSaleViewFrom, "(ss_sale a left join aa_house b on a.houseid=b.houseid)");
    EXPECT_EQ(gSaleViewFields,
              "a.*,b.tablecode as by_houseno,b.name as by_housename,b.marea as by_marea,b.units as by_units,"
              "b.floors as by_floors,b.housestatus_name as by_housestatus,b.yjamt as by_yjamt");
}

TEST(Globals, ConnectionNamesShareOneGuidPerRun)
{
    InitGlobalDefaults();
    const QString db = gDbConnDefName;
    ASSERT_TRUE(db.endsWith("_Pool_Clt_DBName_22.1"));
    // A braced GUID is 38 characters (36 plus the two braces), so left(38) cuts the shared prefix
    // off each _Pool_Clt_… suffix.
    const QString guid = db.left(38);
    EXPECT_TRUE(guid.startsWith('{') && guid.endsWith('}'));
    EXPECT_EQ(gGridCfgConnDefName, guid + "_Pool_Clt_GridCfg_22.1");
    EXPECT_EQ(gUpdateCfgConnDefName, guid + "_Pool_Clt_UpdateCfg_22.1");
    // Each call draws a new GUID, so the prefix now differs from the one taken above.
    InitGlobalDefaults();
    EXPECT_NE(gDbConnDefName.left(38), guid);
}

TEST(Globals, VersionAndDefaults)
{
    EXPECT_EQ(VersionText(), "22.1");
    // The title is the product name with the version text appended directly, with no space between
    // them.
    EXPECT_EQ(AppTitle(), gProductName + "22.1");
    EXPECT_EQ(gDbSchemaVersion, 22);
    EXPECT_EQ(gAmtColor, 0xFFFF8C1Au);
    EXPECT_EQ(gWaitTextLoading, QStringLiteral("正在加载数据，请稍候......"));
    EXPECT_EQ(gEmptyGridText, QStringLiteral("提示：当前没有可显示的数据！"));
}
