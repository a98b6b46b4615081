#include "testsupport/guisupport.h"

#include "core/auth/operator.h"
#include "core/settings/runtimestate.h"
#include "core/settings/systemsettings.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "shell/window/windowworkers.h"
#include "testsupport/fixturedb.h"

#include <QLabel>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// The start-up load against a program folder made by the creation step,
// with SMS switched on and an account set; the program then closes. Without
// a sender the panel says that nothing sends and the exit does not wait;
// with one it reads 发送中 and the exit waits for the sender's answer.
TEST(MainWindowWithDatabase, StartupLoadReadsSettingsAndSmsStateAndTheExitStopsOnlyAStartedSender)
{
    for (const bool withSender : {false, true}) {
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
        std::thread sender;
        const auto joining = qScopeGuard([&sender] {
            gSmsSenderStop = 1;
            if (sender.joinable())
                sender.join();
            gSmsSenderStop = 0;
        });
        if (withSender) {
            Extensions().startSmsSender = [&sender] {
                sender = std::thread([] {
                    SmsSenderRun run;
                    while (run.keepRunning())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                });
            };
        }
        TFrm_Main main;
        main.services().terminate = [] {};
        int clockLooks = 0;
        // a tenth of a second per look: a wait that is never answered ends soon
        main.services().clockMs = [&clockLooks] { return qint64(++clockLooks) * 100; };
        bool loaded = false, ended = false;
        QObject::connect(&main, &TFrm_Main::startupLoadFinished, [&] { loaded = true; });
        QObject::connect(&main, &TFrm_Main::shutdownFinished, [&] { ended = true; });
        main.show();
        MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::Yes);
        ASSERT_TRUE(boxes.waitUntil([&] { return loaded; }));
        EXPECT_TRUE(boxes.texts().isEmpty());
        EXPECT_EQ(main.windowTitle(), QStringLiteral("阳光物业收费"));
        EXPECT_EQ(main.statusPanel(1)->text(), withSender ? QStringLiteral("短信功能已开启(发送中)剩余未知条")
                                                          : QStringLiteral("短信功能已开启(短信发送尚未安装)剩余未知条"));
        EXPECT_EQ(gSmsSenderState.load(), withSender ? 1 : 0);
        EXPECT_EQ(CurrentSettings().defaultPayKind, QStringLiteral("现金"));
        EXPECT_EQ(CurrentSettings().defaultCashier, QStringLiteral("管理员"));

        // The start's own work (the balance query among it) done first: the
        // exit waits for work still running by the same clock, and the
        // looks counted below are the sender's alone.
        ASSERT_TRUE(boxes.waitUntil([] { return WindowWorkers::runningEverywhere() == 0; }));
        gSmsSenderState = 1; // as a balance query that the gateway answered leaves it
        EXPECT_EQ(boxes.run([&] { main.close(); }), QStringList{QStringLiteral("是否确定退出系统？")});
        ASSERT_TRUE(boxes.waitUntil([&] { return ended; }));
        if (withSender) {
            EXPECT_EQ(gSmsSenderStop.load(), 2); // asked and answered
            EXPECT_GE(clockLooks, 1);
        } else {
            EXPECT_EQ(gSmsSenderStop.load(), 0); // nobody to ask
            EXPECT_EQ(clockLooks, 0);
        }
        EXPECT_TRUE(db.errorLogEntries().isEmpty());

        gSmsSenderState = 0;
        gSmsSenderStop = 0;
        gSmsSenderStarted = false;
        ResetWindowRegistry();
        ReplaceSettings(SystemSettings{});
        PublishOperator({});
        gLoggedIn = false;
    }
}

} // namespace
