// The SMS windows in the program: opened through the main window's
// commands, the status-bar panel and the reminder list as the start-up
// registers them, and messages composed or batched there going out through
// the fake gateway.
#include "smsfixture.h"

#include "core/auth/operator.h"
#include "core/settings/runtimestate.h"
#include "shell/grid/datagrid.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "shell/welcome/frm_xt_warnlist.h"
#include "sms/smssender.h"
#include "sms/ui/frm_clt_sm_query1.h"
#include "sms/ui/frm_clt_sm_send1.h"
#include "sms/ui/frm_sm_cfg.h"
#include "sms/ui/frm_sm_send2.h"
#include "sms/ui/registersms.h"
#include "testsupport/guisupport.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <atomic>

namespace {

// Every right the SMS commands in these tests check, joined by '-' as in OperatorInfo::rights; the
// tests grant subsets of it to bring about each refusal.
const QString kAllSmsRights = QStringLiteral("0101502-0101602-0101603-0101702");

// Writes a PNG under the build directory's screenshots folder, which mkpath creates when needed; a
// failed save records a failure and the test goes on.
void SaveScreenshot(QWidget &w, const QString &name)
{
    const QString out = QStringLiteral(PROPFEE_BINARY_DIR "/screenshots");
    QDir().mkpath(out);
    EXPECT_TRUE(w.grab().toImage().save(out + u'/' + name + QStringLiteral(".png")));
}

// Finds a descendant widget by its object name; when there is none, a failure naming it is
// recorded and nullptr is returned.
template <class W> W *Child(QWidget &window, const char *name)
{
    W *w = window.findChild<W *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

class SmsProgram : public GatewayTest {
protected:
    SmsProgram()
    {
        // The registry is emptied and then filled the way start-up fills it, so RunCommand and the
        // status panel find the SMS windows.
        ResetWindowRegistry();
        RegisterSmsNotices(); // as the start-up does
        RegisterSmsWindows();
        // No per-number rules: every number gets "ok", and a balance request gets the given reply.
        Rules({}, {"ok"}, {"reply:id=1234"});
    }
    ~SmsProgram() override
    {
        // JoinSmsSender runs before the reminder window and the registry are cleared; the base
        // destructor then resets the settings and the flags.
        JoinSmsSender();
        RegisterReminderSmsWindow({});
        ResetWindowRegistry();
    }
    // Replaces the published administrator with a non-administrator, id 2, that holds only the
    // given rights.
    void Clerk(const QString &rights)
    {
        OperatorInfo op;
        op.id = 2;
        op.name = QStringLiteral("收费员");
        op.rights = rights;
        PublishOperator(op);
    }
    std::unique_ptr<TFrm_Main> ShowMain()
    {
        auto main = std::make_unique<TFrm_Main>();
        // The settings load reports success without reading, so the fixture's settings stay; a
        // terminate call does nothing.
        main->services().loadSystemSettings = [] { return true; }; // the fixture's settings stand
        main->services().loadReceiptDefaults = {};
        main->services().terminate = [] {};
        main->resize(1366, 768);
        bool loaded = false;
        QObject::connect(main.get(), &TFrm_Main::startupLoadFinished, [&] { loaded = true; });
        main->show();
        // Waits up to 20 s for both the start-up load signal and an idle main window.
        EXPECT_TRUE(boxes.waitUntil([&] { return loaded && !main->isBusy(); }, 20000));
        // Drops any start-up message so that a test sees only its own boxes.
        boxes.clear();
        return main;
    }
    // Runs the sender on this thread over `seconds` of simulated time.
    void RunSender(int seconds)
    {
        // The flags are set as a started sender would set them, and reset to rest once the loop
        // ends.
        gSmsSenderState = 1;
        gSmsSenderStarted = true;
        std::atomic<qint64> now{7'200'400};
        const qint64 start = now;
        SmsSenderOptions o;
        // The sender reads a simulated clock that moves only when it pauses, so no real time
        // passes.
        o.clockMs = [&] { return now.load(); };
        // Each pause advances the clock by its length and asks the loop to stop once the total
        // reaches the limit: RunSender(15) stops after pauses that add up to 15,000 ms.
        o.pause = [&](int ms) {
            now += ms;
            if (now - start >= qint64(seconds) * 1000)
                gSmsSenderStop = 1;
        };
        o.limits = HttpLimits{1000, 1};
        gSmsSenderStop = 0;
        SmsSenderLoop(o);
        gSmsSenderStop = 0;
        gSmsSenderState = 0;
    }
    // Answers every message box with Yes and records the texts, questions and information texts it
    // showed.
    MessageBoxAnswerer boxes{MessageBoxAnswerer::Answer::Yes};
};

TEST_F(SmsProgram, SettingsFromTheCommandAndTheStatusPanel)
{
    auto main = ShowMain();
    // This clerk lacks the right the settings command checks, so the command shows only the
    // refusal box.
    Clerk(QStringLiteral("0101602-0101702"));
    main->RunCommand(QStringLiteral("B_D_Cspz"));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->"
                                                        "员工资料->短信参数设置中添加【浏览】权限！")});

    Clerk(kAllSmsRights);
    boxes.clear();
    bool opened = false;
    // The callback runs while the modal settings window is open and ends it itself, by the save
    // click here and by reject below.
    auto watch = WhenModalOpens<TFrm_SM_Cfg>([&](TFrm_SM_Cfg *w) {
        opened = true;
        WaitFor([&] { return !w->isBusy(); }, 20000);
        Child<QLineEdit>(*w, "Edit3")->setText(QStringLiteral("acct01"));
        Child<QPlainTextEdit>(*w, "Memo1")->setPlainText(QStringLiteral("<业主姓名>您好，您已交费<总金额>元：<收费明细>。"));
        Child<QPlainTextEdit>(*w, "Memo2")->setPlainText(QStringLiteral("<收费名称><金额>元"));
        SaveScreenshot(*w, QStringLiteral("sms_settings"));
        // A cleared password with SMS on is still saved: the stored password is then empty and the
        // status panel reports the account as not set.
        Child<QLineEdit>(*w, "MaskEdit2")->clear(); // SMS on without a password
        QTest::mouseClick(Child<QPushButton>(*w, "BitBtn4"), Qt::LeftButton);
    });
    main->RunCommand(QStringLiteral("B_D_Cspz"));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_TRUE(main->statusPanel(1)->text().contains(QStringLiteral("短信帐号未设置"))) << main->statusPanel(1)->text().toStdString();
    EXPECT_EQ(CurrentSettings().smsPassword, QString());

    // a click on the SMS panel opens the same window
    opened = false;
    watch = WhenModalOpens<TFrm_SM_Cfg>([&](TFrm_SM_Cfg *w) {
        opened = true;
        WaitFor([&] { return !w->isBusy(); }, 20000);
        static_cast<QDialog *>(w)->reject();
    });
    // Status panel 1 is the SMS panel; clicking it opens the same settings window.
    QTest::mouseClick(main->statusPanel(1), Qt::LeftButton);
    EXPECT_TRUE(opened);
}

TEST_F(SmsProgram, ComposeAndQueryCommands)
{
    Exec(QStringLiteral("insert into aa_phrase(phraseid,name,useflag) values(1,'本小区明日停水，请提前储水。',0)"));
    auto main = ShowMain();
    Clerk(QStringLiteral("0101502"));
    // Both commands are refused for this clerk, one box each, in the order they ran.
    main->RunCommand(QStringLiteral("B_D_Fsdx"));
    main->RunCommand(QStringLiteral("B_D_Dxcx"));
    ASSERT_EQ(boxes.texts().size(), 2);
    EXPECT_TRUE(boxes.texts()[0].contains(QStringLiteral("发送短信中添加【浏览】权限")));
    EXPECT_TRUE(boxes.texts()[1].contains(QStringLiteral("短信查询中添加【浏览】权限")));

    Clerk(kAllSmsRights);
    boxes.clear();
    bool opened = false;
    auto watch = WhenModalOpens<TFrm_Clt_SM_Send1>([&](TFrm_Clt_SM_Send1 *w) {
        opened = true;
        WaitFor([&] { return !w->isBusy(); }, 20000);
        // Two lines, each a number and a name, so two rows are queued.
        Child<QPlainTextEdit>(*w, "RichEdit1")->setPlainText(QStringLiteral("13800138000,王建国\n13900139000,李秀英"));
        Child<QPlainTextEdit>(*w, "RichEdit2")->setPlainText(QStringLiteral("本小区明日停水，请提前储水。"));
        SaveScreenshot(*w, QStringLiteral("sms_compose_program"));
        QTest::mouseClick(Child<QPushButton>(*w, "BitBtn4"), Qt::LeftButton);
        // Waits for the result box and an idle window before closing, so the queue write has
        // finished.
        boxes.waitUntil([&] { return !boxes.texts().isEmpty() && !w->isBusy(); }, 20000);
        static_cast<QDialog *>(w)->reject();
    });
    main->RunCommand(QStringLiteral("B_D_Fsdx"));
    EXPECT_TRUE(opened);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("加入发送队列成功！")});
    EXPECT_EQ(Count(QStringLiteral("sm_sms")), 2);

    main->RunCommand(QStringLiteral("B_D_Dxcx"));
    // The query opens as an MDI subwindow, not a modal dialog, so it is read from the MDI area.
    QMdiSubWindow *sub = main->mdiArea()->currentSubWindow();
    ASSERT_NE(sub, nullptr);
    auto *query = qobject_cast<TFrm_Clt_SM_Query1 *>(sub->widget());
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(sub->windowTitle(), QStringLiteral("短信查询"));
    // Data set active and list load finished, so the row count reflects the database.
    ASSERT_TRUE(WaitFor([&] { return query->FDM_Master1.isActive() && !query->list().isBusy(); }, 20000));
    EXPECT_EQ(query->FDM_Master1.rowCount(), 2);
    SaveScreenshot(*main, QStringLiteral("sms_query_program"));
}

// Three composed numbers, one invalid, give two messages that go out and
// read 发送成功 in the query.
TEST_F(SmsProgram, ComposedMessagesGoOutAndShowAsSent)
{
    {
        // The window lives in its own scope, so it is gone before the sender runs.
        TFrm_Clt_SM_Send1 w;
        w.show();
        ASSERT_TRUE(WaitFor([&] { return !w.isBusy(); }, 20000));
        // "12345" is not a valid number and is skipped; the third line has no name.
        Child<QPlainTextEdit>(w, "RichEdit1")->setPlainText(QStringLiteral("13800138000,王\n12345,坏\n13900139000"));
        Child<QPlainTextEdit>(w, "RichEdit2")->setPlainText(QStringLiteral("明日停水"));
        QTest::mouseClick(Child<QPushButton>(w, "BitBtn4"), Qt::LeftButton);
        ASSERT_TRUE(boxes.waitUntil([&] { return !boxes.texts().isEmpty() && !w.isBusy(); }, 20000));
    }
    ASSERT_EQ(Count(QStringLiteral("sm_sms")), 2);
    // Fifteen simulated seconds are enough for both rows: two send requests, both rows in
    // billstate 1 and two log rows with logflag 2.
    RunSender(15);
    EXPECT_EQ(Requests(QStringLiteral("send")).size(), 2);
    EXPECT_EQ(Count(QStringLiteral("sm_sms"), QStringLiteral("billstate=1")), 2);
    EXPECT_EQ(Count(QStringLiteral("xt_log"), QStringLiteral("logflag=2")), 2);

    TFrm_Clt_SM_Query1 query;
    query.show();
    ASSERT_TRUE(WaitFor([&] { return query.FDM_Master1.isActive() && !query.list().isBusy(); }, 20000));
    ASSERT_EQ(query.FDM_Master1.rowCount(), 2);
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(query.FDM_Master1.value(r, u"by_billstate").toString(), QStringLiteral("发送成功"));
}

// The reminder list's 发送提醒短信 opens the batch window; the charge
// reminders it queues go out and count on their charge items.
TEST_F(SmsProgram, ReminderListQueuesChargeRemindersThatGoOut)
{
    const qint64 house = AddHouse(QStringLiteral("1-2-301"));
    const qint64 item = AddChargeItem(QStringLiteral("WY01"), QStringLiteral("物业费"));
    const qint64 hci = AddHouseChargeItem(house, item);
    Clerk(kAllSmsRights);
    TFrm_XT_WarnList list;
    // Warn type 5 lists house charge items; the one item added here gives one row, which is ticked
    // so that the batch window takes it.
    list.WarnType = 5;
    list.resize(1000, 560);
    list.show();
    ASSERT_TRUE(WaitFor([&] { return list.FDM_Master1.isActive() && !list.isBusy(); }, 20000));
    ASSERT_EQ(list.FDM_Master1.rowCount(), 1);
    list.grid()->setTicked(0, true);

    bool opened = false;
    auto watch = WhenModalOpens<TFrm_SM_Send2>([&](TFrm_SM_Send2 *w) {
        opened = true;
        WaitFor([&] { return !w->isBusy(); }, 20000);
        EXPECT_EQ(w->FDM_Master1.rowCount(), 1);
        SaveScreenshot(*w, QStringLiteral("sms_batch_reminders"));
        // SpeedButton3 queues every row; the Yes answer confirms the question it asks.
        QTest::mouseClick(Child<QToolButton>(*w, "SpeedButton3"), Qt::LeftButton);
        boxes.waitUntil([&] { return !boxes.infoTexts().isEmpty() && !w->isBusy(); }, 20000);
        static_cast<QDialog *>(w)->reject();
    });
    ASSERT_TRUE(RegisteredReminderSmsWindow()); // what the receipt query opens too
    QTest::mouseClick(Child<QToolButton>(list, "SpeedButton1"), Qt::LeftButton);
    EXPECT_TRUE(opened);
    EXPECT_EQ(boxes.infoTexts(), QStringList{QStringLiteral("加入发送队列成功！")});
    // The queued row refers to kind 5 and the house charge item's id, with the charge item's code
    // as its bill code.
    EXPECT_EQ(Count(QStringLiteral("sm_sms"),
                    QStringLiteral("referbilltype=5 and referbillid=%1 and billcode='WY01'").arg(hci)),
              1);

    RunSender(10);
    // A sent reminder counts on its house charge item and writes one log row, logflag 3, for the
    // house.
    EXPECT_EQ(One(QStringLiteral("select sf_smsqty from aa_housechargeitem where housechargeitemid=?"), {hci}).toInt(), 1);
    EXPECT_EQ(Count(QStringLiteral("xt_log"), QStringLiteral("logflag=3 and billid=%1").arg(house)), 1);
}

} // namespace
