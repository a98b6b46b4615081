/*
 * Drives the real main window against the fake gateway. Start-up reads the balance into status
 * panel 1, and the balance command B_D_Yecx queries again, then answers in a message box both on
 * success and when the account is refused. Rules sets the fake's balance reply before each step. A
 * screenshot of the SMS ribbon page is saved along the way.
 */
#include "smsfixture.h"

#include "core/settings/runtimestate.h"
#include "shell/main/commandtable.h"
#include "shell/main/frm_main.h"
#include "shell/main/ribbon.h"
#include "shell/main/windowregistry.h"
#include "sms/smssender.h"
#include "sms/ui/registersms.h"
#include "testsupport/guisupport.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The queue as an office sees it, for the picture.
QWidget *SampleQueue(QWidget *parent)
{
    // A fixed 4×4 table of literal rows, installed as the welcome page so the screenshot has
    // content; nothing in it is read from the database.
    auto *w = new QWidget(parent);
    auto *layout = new QVBoxLayout(w);
    auto *grid = new QTableWidget(4, 4, w);
    grid->setHorizontalHeaderLabels({"手机号码", "联系人", "短信内容", "状态"});
    const char *rows[][4] = {
        {"13800138000", "王建国", "王建国您好，您已交费100元：物业费100。单号SK202403050001", "发送成功"},
        {"13900139000", "李秀英", "李秀英您好，物业费将于2024-03-31到期，请及时交费。", "发送队列中"},
        {"13700137000", "张伟", "张伟您好，祝您生日快乐！", "发送队列中"},
        {"13600136000", "刘芳", "刘芳您好，您的合同将于2025-12-31到期。", "发送失败"},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            grid->setItem(r, c, new QTableWidgetItem(QString::fromUtf8(rows[r][c])));
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->resizeColumnsToContents();
    layout->addWidget(grid);
    return w;
}

class SmsMainWindow : public GatewayTest {
protected:
    // The registry is reset on both ends so windows from other tests cannot leak in. The
    // destructor joins the sender first, because showing the window starts it.
    SmsMainWindow() { ResetWindowRegistry(); }
    ~SmsMainWindow() override
    {
        JoinSmsSender();
        ResetWindowRegistry();
    }
};

TEST_F(SmsMainWindow, BalanceCommandAndStatusPanelAgainstTheGateway)
{
    // The start-up balance query gets id=1234, which is the 1234 the panel shows after loading.
    Rules({}, {"ok"}, {"reply:id=1234&sum=5000"});
    RegisterSmsNotices(); // as the program does at start-up
    Extensions().createWelcomePage = SampleQueue;

    TFrm_Main main;
    // The stubs keep the fixture's settings and a fixed date. A terminate that does nothing keeps
    // a start-up failure from ending the test process.
    main.services().loadSystemSettings = [] { return true; }; // the fixture's settings stand
    main.services().loadReceiptDefaults = {};
    main.services().terminate = [] {};
    main.services().today = [] { return QDate(2024, 3, 5); };
    main.resize(1366, 768);
    bool loaded = false;
    QObject::connect(&main, &TFrm_Main::startupLoadFinished, [&] { loaded = true; });
    // Answers each message box and records its text; waitUntil gives up after 20 s.
    MessageBoxAnswerer boxes;
    main.show();
    ASSERT_TRUE(boxes.waitUntil([&] { return loaded && !main.isBusy(); }, 20000));
    EXPECT_TRUE(SmsSenderRunning()); // started when the window was first shown
    EXPECT_EQ(main.statusPanel(1)->text(), QStringLiteral("短信功能已开启(发送中)剩余1234条"));
    // Start-up queries the balance exactly once.
    EXPECT_EQ(Requests(QStringLiteral("balance")).size(), 1);

    // A different balance (1233) shows the command queries again instead of reusing the start-up
    // value.
    Rules({}, {"ok"}, {"reply:id=1233"});
    main.RunCommand(QStringLiteral("B_D_Yecx"));
    ASSERT_TRUE(boxes.waitUntil([&] { return !boxes.texts().isEmpty() && !main.isBusy(); }, 20000));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("查询成功！请在底部状态栏中查看【剩余条数】！")});
    EXPECT_EQ(main.statusPanel(1)->text(), QStringLiteral("短信功能已开启(发送中)剩余1233条"));

    Rules({}, {"ok"}, {"reply:id=1234&sum=5000"});
    boxes.clear();
    main.RunCommand(QStringLiteral("B_D_Yecx"));
    ASSERT_TRUE(boxes.waitUntil([&] { return !boxes.texts().isEmpty() && !main.isBusy(); }, 20000));
    main.ribbon()->setCurrentPage(int(RibbonPages().indexOf(QStringLiteral("短信"))));
    // The condition never holds, so this just waits 100 ms for the window to repaint before it is
    // grabbed.
    WaitFor([] { return false; }, 100); // the panel and the picture settle
    const QString out = QStringLiteral(PROPFEE_BINARY_DIR "/screenshots");
    QDir().mkpath(out);
    ASSERT_TRUE(main.grab().toImage().save(out + QStringLiteral("/sms_mainwindow_balance.png")));
    EXPECT_EQ(main.statusPanel(1)->text(), QStringLiteral("短信功能已开启(发送中)剩余1234条"));

    // a gateway that refuses the account says so instead of success
    Rules({}, {"ok"}, {"reply:id=-1&x&errid=6010"});
    boxes.clear();
    main.RunCommand(QStringLiteral("B_D_Yecx"));
    ASSERT_TRUE(boxes.waitUntil([&] { return !boxes.texts().isEmpty() && !main.isBusy(); }, 20000));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("用户密码不正确")});
    // A refusal with errid 6010 puts that code's text in the panel and makes the balance unknown.
    EXPECT_EQ(main.statusPanel(1)->text(), QStringLiteral("短信功能已开启(用户密码不正确)剩余未知条"));
    // Joined before the window goes out of scope.
    JoinSmsSender();
}

} // namespace
