#include "mainwin_support.h"

#include "core/auth/operator.h"
#include "core/settings/runtimestate.h"
#include "core/settings/systemsettings.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "testsupport/fixturedb.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

// The start-up load against a program folder made by the creation step.
TEST(MainWindowWithDatabase, StartupLoadReadsSettingsAndSmsState)
{
    FixtureDb db;
    ResetWindowRegistry();
    ReplaceSettings(SystemSettings{});
    OperatorInfo op;
    op.name = QStringLiteral("管理员");
    op.administrator = true;
    PublishOperator(op);
    {
        SqlConnection c = db.data();
        c.exec(QStringLiteral("update xt_accountset set cfgvalues='阳光物业收费' where cfgkey='softname'"));
        c.exec(QStringLiteral("update xt_accountset set cfgvalues='1' where cfgkey='smstate'"));
        c.exec(QStringLiteral("update sm_smsconfig set webname='acct', webpwd='pwd'"));
        c.exec(QStringLiteral("insert into aa_chargetype(chargetypeid,name,defaultflag,useflag) values(1,'现金',1,0)"));
    }
    TFrm_Main main;
    main.services().terminate = [] {};
    bool loaded = false;
    QObject::connect(&main, &TFrm_Main::startupLoadFinished, [&] { loaded = true; });
    main.show();
    MessageBoxAnswerer boxes;
    ASSERT_TRUE(boxes.waitUntil([&] { return loaded; }));
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(main.windowTitle(), QStringLiteral("阳光物业收费"));
    EXPECT_EQ(main.statusPanel(1)->text(), QStringLiteral("短信功能已开启(发送中)剩余未知条"));
    EXPECT_EQ(gSmsSenderState.load(), 1);
    EXPECT_EQ(CurrentSettings().defaultPayKind, QStringLiteral("现金"));
    EXPECT_EQ(CurrentSettings().defaultCashier, QStringLiteral("管理员"));
    EXPECT_TRUE(db.errorLogEntries().isEmpty());

    gSmsSenderState = 0;
    ReplaceSettings(SystemSettings{});
    PublishOperator({});
    gLoggedIn = false;
}

} // namespace
