/*
 * Loads system settings from a fixture database into the shared settings that CurrentSettings
 * reads, through LoadSystemSettings and LoadReceiptDefaults. The fixture resets those settings
 * before and after each test. Afterwards it also clears the published operator and the logged-in
 * flag, so no state passes between tests. The tests cover the rules the loader keeps: which row
 * wins, what stops a load, and what is written back.
 */
#include "core/auth/operator.h"
#include "core/config/configini.h"
#include "core/settings/loadsettings.h"
#include "core/settings/systemsettings.h"
#include "core/util/secretstore.h"
#include "testsupport/fixturedb.h"

#include <gtest/gtest.h>

namespace {

class LoadSettingsTest : public ::testing::Test {
protected:
    // Start values, so settings loaded by one test never reach the next.
    void SetUp() override { ReplaceSettings(SystemSettings{}); }
    void TearDown() override
    {
        ReplaceSettings(SystemSettings{});
        PublishOperator({});
        gLoggedIn = false;
    }
    // Each call takes its own connection from the fixture.
    void Exec(const QString &sql, const QList<QVariant> &params = {})
    {
        SqlConnection c = db.data();
        c.exec(sql, params);
    }
    FixtureDb db;
};

TEST_F(LoadSettingsTest, FactoryDatabaseGivesTheFactorySettings)
{
    ASSERT_TRUE(LoadSystemSettings());
    const SystemSettings s = CurrentSettings();
    EXPECT_EQ(s.pageSize, 30);
    EXPECT_EQ(s.softName, QStringLiteral("物业收费管理系统"));
    EXPECT_EQ(s.amtUnit, QStringLiteral("￥"));
    EXPECT_TRUE(s.editBillDate);
    EXPECT_FALSE(s.smsEnabled);
    EXPECT_EQ(s.chargeRemindDays, 7);
    EXPECT_EQ(s.autoAddEndDays, -1);
    EXPECT_EQ(s.pointAmt, 2);
    EXPECT_EQ(s.commaAmt, 1);
    EXPECT_TRUE(s.companyName.contains(QStringLiteral("朔禾")));
    EXPECT_EQ(s.smsSendType, 0);
    EXPECT_TRUE(s.smsAccount.isEmpty());
}

TEST_F(LoadSettingsTest, TheOldestRowOfARepeatedKeyWins)
{
    // Row 1 holds the factory page size. Rows 90 to 92 repeat the key in another letter case or
    // with typeflag 1, and the lowest id wins: 20.
    Exec(QStringLiteral("update xt_accountset set cfgvalues='20' where accountsetid=1"));
    Exec(QStringLiteral("insert into xt_accountset(accountsetid,cfgkey,cfgvalues,typeflag) values(90,'pagesize','50',0)"));
    Exec(QStringLiteral("insert into xt_accountset(accountsetid,cfgkey,cfgvalues,typeflag) values(91,'PageSize','70',0)"));
    Exec(QStringLiteral("insert into xt_accountset(accountsetid,cfgkey,cfgvalues,typeflag) values(92,'pagesize','80',1)"));
    ASSERT_TRUE(LoadSystemSettings());
    EXPECT_EQ(CurrentSettings().pageSize, 20);
}

TEST_F(LoadSettingsTest, UnparsablePageSizeStopsTheLoad)
{
    Exec(QStringLiteral("update xt_userinfo set username='好物业'"));
    Exec(QStringLiteral("insert into xt_accountset(accountsetid,cfgkey,cfgvalues,typeflag) values(90,'point_qty','x',0)"));
    Exec(QStringLiteral("insert into xt_accountset(accountsetid,cfgkey,cfgvalues,typeflag) values(91,'pagesize','a',0)"));
    // The page size 'a' fails the whole load. The settings stay at their start values, and the
    // company name from xt_userinfo is not read.
    EXPECT_FALSE(LoadSystemSettings());
    const SystemSettings s = CurrentSettings();
    EXPECT_EQ(s.pointQty, 0);  // a lower id than the bad row: never visited
    EXPECT_EQ(s.pageSize, 30); // start value
    EXPECT_TRUE(s.companyName.isEmpty());

    Exec(QStringLiteral("delete from xt_accountset where accountsetid=91"));
    // With the bad page size gone, point_qty 'x' falls back to 2 instead of stopping the load.
    EXPECT_TRUE(LoadSystemSettings());
    EXPECT_EQ(CurrentSettings().pointQty, 2); // unparsable: the fallback
    EXPECT_EQ(CurrentSettings().companyName, QStringLiteral("好物业"));
}

TEST_F(LoadSettingsTest, SmsSettingsComeFromTheNewestRow)
{
    Exec(QStringLiteral("insert into sm_smsconfig(smsconfigid,sendtype,defaulttemplet,webname,webpwd,templet3) "
                        "values(5,2,3,'acct','gw-pass-71','模板三')"));
    WriteConfigInt(QStringLiteral("Other"), QStringLiteral("SM_WebType"), 0);
    // The surrounding spaces and the trailing slash are trimmed from the gateway address read from
    // the ini file.
    WriteConfigText(QStringLiteral("Other"), QStringLiteral("SM_GatewayUrl"), QStringLiteral(" https://sms.example:8443/ "));
    ASSERT_TRUE(LoadSystemSettings());
    const SystemSettings s = CurrentSettings();
    EXPECT_EQ(s.smsWebType, 0);
    EXPECT_EQ(s.smsGatewayUrl, QStringLiteral("https://sms.example:8443"));
    EXPECT_EQ(s.smsSendType, 2);
    EXPECT_EQ(s.smsDefaultTemplet, 3);
    EXPECT_EQ(s.smsAccount, QStringLiteral("acct"));
    EXPECT_EQ(s.smsPassword, QStringLiteral("gw-pass-71"));
    // templet3 lands at index 2, so the template list counts from zero.
    EXPECT_EQ(s.smsTemplets.value(2), QStringLiteral("模板三"));
}

// A gateway password typed into the table in clear is used and sealed in
// place (every row); sealed and empty ones stay as they are.
TEST_F(LoadSettingsTest, AClearGatewayPasswordIsSealedInTheDatabase)
{
    // Already sealed, so the load must recognise it and leave it as stored.
    const QString sealed = EncryptSecret(QStringLiteral("already"));
    Exec(QStringLiteral("insert into sm_smsconfig(smsconfigid,webname,webpwd) values"
                        "(5,'old','oldpass1'),(6,'sealed',?),(7,'none',''),(8,'acct','Gw#密码9')"),
         {sealed});
    ASSERT_TRUE(LoadSystemSettings());
    EXPECT_EQ(CurrentSettings().smsPassword, QStringLiteral("Gw#密码9"));
    const auto stored = [this](int id) {
        SqlConnection c = db.data();
        return c.scalar(QStringLiteral("select webpwd from sm_smsconfig where smsconfigid=?"), {id}).toString();
    };
    const QString newest = stored(8);
    EXPECT_TRUE(IsEncryptedSecret(newest)) << newest.toStdString();
    EXPECT_EQ(DecryptSecret(newest), QStringLiteral("Gw#密码9"));
    EXPECT_TRUE(IsEncryptedSecret(stored(5)));
    EXPECT_EQ(DecryptSecret(stored(5)), QStringLiteral("oldpass1"));
    EXPECT_EQ(stored(6), sealed);
    EXPECT_EQ(stored(7), QString());

    ASSERT_TRUE(LoadSystemSettings()); // sealed once: the next load reads it as it is
    EXPECT_EQ(stored(8), newest);
    EXPECT_EQ(CurrentSettings().smsPassword, QStringLiteral("Gw#密码9"));
    // Sealing the rows writes nothing to the error log.
    EXPECT_TRUE(db.errorLogEntries().isEmpty());
}

TEST_F(LoadSettingsTest, ReceiptDefaults)
{
    Exec(QStringLiteral("insert into aa_chargetype(chargetypeid,name,defaultflag,useflag) values(1,'现金',1,0),(2,'微信',1,0),(3,'转账',0,0)"));
    Exec(QStringLiteral("insert into aa_section(sectionid,name,defaultflag,useflag) values(1,'上半年',1,1)"));
    // Staff 1 is the fixture's 管理员 and counts as a cashier along with 2 and 3. Staff 4 is stopped
    // (useflag 1), so 会计乙 is the only active accountant.
    Exec(QStringLiteral("insert into aa_staff(staffid,name,useflag,zg_flag,kj_flag,sk_flag) values"
                        "(2,'主管甲',0,1,0,1),(3,'会计乙',0,0,1,1),(4,'会计丙',1,0,1,0)"));
    LoadReceiptDefaults(QStringLiteral("值班员"));
    SystemSettings s = CurrentSettings();
    EXPECT_EQ(s.defaultPayKind, QStringLiteral("微信")); // ordered by name
    EXPECT_TRUE(s.defaultSection.isEmpty());             // stopped rows do not count
    EXPECT_EQ(s.defaultSupervisor, QStringLiteral("主管甲"));
    EXPECT_EQ(s.defaultAccountant, QStringLiteral("会计乙"));
    EXPECT_EQ(s.defaultCashier, QStringLiteral("值班员")); // three cashiers: the operator

    // Leaves 主管甲 as the one cashier, so that name replaces the operator's.
    Exec(QStringLiteral("update aa_staff set sk_flag=0 where staffid in (1,3)"));
    LoadReceiptDefaults(QStringLiteral("值班员"));
    EXPECT_EQ(CurrentSettings().defaultCashier, QStringLiteral("主管甲"));

    // A later settings load keeps the receipt defaults.
    ASSERT_TRUE(LoadSystemSettings());
    EXPECT_EQ(CurrentSettings().defaultCashier, QStringLiteral("主管甲"));
}

} // namespace
