#include "testsupport/guisupport.h"

#include "core/auth/operator.h"
#include "core/config/backupsettings.h"
#include "core/config/configini.h"
#include "core/db/commitfence.h"
#include "core/db/sqlconnection.h"
#include "core/session.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/settings/runtimestate.h"
#include "core/net/transfercontrol.h"
#include "core/settings/systemsettings.h"
#include "core/timesync/sntp.h"
#include "shell/dialogs/waitloading.h"
#include "shell/main/commandtable.h"
#include "shell/main/frm_main.h"
#include "shell/main/mainshutdown.h"
#include "shell/main/idlemonitor.h"
#include "shell/main/ribbon.h"
#include "shell/main/statustexts.h"
#include "shell/main/windowregistry.h"
#include "testsupport/tempprogramdir.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QScreen>
#include <QStatusBar>
#include <QShortcut>
#include <QToolButton>
#include <QCloseEvent>
#include <QPointer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Answer = MessageBoxAnswerer::Answer;

void LogIn(bool admin, const QString &rights = {})
{
    OperatorInfo op;
    op.id = 1;
    op.name = QStringLiteral("张三");
    op.administrator = admin;
    op.rights = rights;
    op.idleLockMinutes = 0;
    PublishOperator(op);
}

// A main window whose start-up load reads nothing and whose shut-down
// ends nothing.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReplaceSettings(SystemSettings{});
        ResetWindowRegistry();
        main = std::make_unique<TFrm_Main>();
        main->services().loadSystemSettings = [] { return true; };
        main->services().loadReceiptDefaults = {};
        main->services().terminate = [this] { ++terminated; };
        main->resize(1200, 760);
    }
    void TearDown() override
    {
        main.reset();
        ::ShowBusy(nullptr, false); // an exit leaves its busy window up for the program's end
        ResetWindowRegistry();
        PublishOperator({});
        gLoggedIn = false;
    }

    // Clicks a ribbon button (switching to its tab first, as an operator does).
    void ClickButton(const QString &name)
    {
        QToolButton *b = main->ribbon()->button(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        const int page = RibbonPages().indexOf(FindCommand(name)->page);
        main->ribbon()->setCurrentPage(page);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Shows the window and waits for its first start-up load.
    void ShowAndLoad()
    {
        bool finished = false;
        auto c = QObject::connect(main.get(), &TFrm_Main::startupLoadFinished, [&] { finished = true; });
        main->show();
        MessageBoxAnswerer boxes;
        EXPECT_TRUE(boxes.waitUntil([&] { return finished; }));
        QObject::disconnect(c);
    }

    QStringList TabTexts() const
    {
        QStringList out;
        for (int i = 0; i < main->tabStrip()->count(); ++i)
            out << main->tabStrip()->tabText(i);
        return out;
    }

    void ClickTab(const QString &caption)
    {
        QTabBar *tabs = main->tabStrip();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(TabTexts().indexOf(caption)).center());
    }

    QString ActiveCaption() const
    {
        QMdiSubWindow *sub = main->mdiArea()->currentSubWindow();
        return sub ? sub->windowTitle() : QString();
    }

    // 压缩数据 runs until released (at most 10 s) and answers "压缩成功！".
    static void HoldCompaction(std::atomic<bool> &release, std::atomic<bool> &compacting)
    {
        Extensions().compactMainDatabase = [&release, &compacting](Interruption &) {
            compacting = true;
            for (int i = 0; i < 1000 && !release.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            compacting = false;
            return QStringLiteral("压缩成功！");
        };
    }

    TempProgramDir dir;
    std::unique_ptr<TFrm_Main> main;
    int terminated = 0;
};

// Every command of the ribbon and of the application menu, in order.
TEST_F(MainWindowTest, RibbonShowsEveryCommandInItsPlace)
{
    struct Page {
        const char *title;
        QStringList buttons;
    };
    const QList<Page> pages = {
        {"基础数据", {"系统字典", "阶梯方案", "部门目录", "员工目录", "收费分类", "收费项目", "业主分类", "业主目录", "导入业主", "退出系统"}},
        {"业务", {"收据开单", "批量导入收据", "单据查询", "单据明细统计", "单据汇总统计", "业主欠费明细统计"}},
        {"短信", {"短信参数设置", "发送短信", "短信查询", "余额查询"}},
        {"工具", {"我的设置", "打印配置", "备份配置", "备份日志", "手动备份", "恢复数据", "压缩数据", "刷新主键值",
                  "刷新首拼码", "刷新电脑时间", "安装目录", "错误日志", "计算器"}},
        {"窗口", {"层叠", "平铺", "排列图标", "全部关闭", "全部最小化"}},
        {"帮助", {"在线升级", "升级日志", "使用说明", "官方网站", "关于我们"}},
    };
    QStringList titles;
    for (const Page &p : pages)
        titles << QString::fromUtf8(p.title);
    EXPECT_EQ(main->ribbon()->pageTitles(), titles);

    const QStringList names = {
        "B_B_BaseList", "B_B_StepItemList", "B_B_DepartmentList", "B_B_StaffList", "B_B_ChargeType",
        "B_B_ChargeList", "B_B_GoodsType", "B_B_HouseList", "B_B_Input_Goods", "B_B_Close1", "B_Y_NewShd",
        "B_Y_Input_Bill", "B_Y_BillCx", "B_Y_BillMxTj", "B_Y_BillHzTj", "B_Y_Yzqfmxtj", "B_D_Cspz", "B_D_Fsdx",
        "B_D_Dxcx", "B_D_Yecx", "B_T_Wdsz", "B_T_Dypz", "B_T_Bfpz", "B_T_Bfrz", "B_T_Sdbf", "B_T_Hfsj",
        "B_T_Yssj", "B_T_Sxzjz", "B_T_Sxspm", "B_T_Sxdnsj", "B_T_Azml", "B_T_Cwrz", "B_T_Jsq", "B_C_Cd",
        "B_C_Pp", "B_C_Pltb", "B_C_Qbgb", "B_C_Qbzxh", "B_M_Update", "B_M_Updatelog", "B_M_Zswj", "B_M_URL",
        "B_M_About"};
    int n = 0;
    for (int p = 0; p < pages.size(); ++p) {
        main->ribbon()->setCurrentPage(p);
        for (const QString &caption : pages[p].buttons) {
            QToolButton *b = main->findChild<QToolButton *>(names[n]);
            ASSERT_NE(b, nullptr) << names[n].toStdString();
            EXPECT_EQ(b->text(), caption) << names[n].toStdString();
            EXPECT_TRUE(b->isVisibleTo(main.get())) << names[n].toStdString();
            ++n;
        }
    }
    EXPECT_EQ(n, names.size());

    QStringList menu;
    for (QAction *a : main->ribbon()->applicationMenu()->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text() + u'=' + a->objectName());
    EXPECT_EQ(menu, (QStringList{"公司信息=B_S_ConCfg", "-", "系统设置=B_S_SysSet", "系统日志=B_S_SysLog", "-",
                                 "更改登陆密码=B_S_EditMyPWD", "更换操作员=B_S_ChangeOP", "离开锁定=B_S_Lock", "-",
                                 "退出系统=B_S_Close2"}));
    EXPECT_EQ(main->ribbon()->applicationButton()->text(), QStringLiteral("系统"));
}

// An operator without rights gets each command's own refusal and nothing opens.
TEST_F(MainWindowTest, CommandWithoutItsRightShowsItsRefusal)
{
    LogIn(false, QStringLiteral("0100102"));
    struct Case {
        const char *button;
        const char *module;
        const char *right;
    } cases[] = {
        {"B_B_StepItemList", "阶梯方案", "浏览"},   {"B_B_DepartmentList", "部门目录", "浏览"},
        {"B_B_StaffList", "员工目录", "浏览"},      {"B_B_ChargeType", "收费分类", "浏览"},
        {"B_B_ChargeList", "收费项目", "浏览"},     {"B_B_GoodsType", "业主分类", "浏览"},
        {"B_B_HouseList", "业主目录", "浏览"},      {"B_B_Input_Goods", "导入业主", "新增"},
        {"B_Y_NewShd", "收据开单", "浏览"},         {"B_Y_Input_Bill", "导入收据", "新增"},
        {"B_Y_BillCx", "单据查询", "浏览"},         {"B_Y_BillMxTj", "单据明细统计", "浏览"},
        {"B_Y_BillHzTj", "单据汇总统计", "浏览"},   {"B_Y_Yzqfmxtj", "业主欠费明细统计", "浏览"},
        {"B_D_Cspz", "短信参数设置", "浏览"},       {"B_D_Fsdx", "发送短信", "浏览"},
        {"B_D_Dxcx", "短信查询", "浏览"},           {"B_T_Dypz", "打印配置", "浏览"},
        {"B_T_Sdbf", "备份数据", "新增"},           {"B_T_Hfsj", "数据恢复", "新增"},
        {"B_T_Yssj", "数据压缩", "新增"},
    };
    int opened = 0;
    for (const Case &c : cases) {
        RegisterChildWindow(QString::fromLatin1(c.button), [&opened](QWidget *p) { ++opened; return new QWidget(p); });
        RegisterDialog(QString::fromLatin1(c.button), [&opened](QWidget *) { ++opened; return false; });
    }
    MessageBoxAnswerer boxes;
    for (const Case &c : cases) {
        const QStringList shown = boxes.run([&] { ClickButton(QString::fromLatin1(c.button)); });
        const QString expected = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->")
                                 + QString::fromUtf8(c.module) + QStringLiteral("中添加【") + QString::fromUtf8(c.right)
                                 + QStringLiteral("】权限！");
        ASSERT_EQ(shown.size(), 1) << c.button;
        EXPECT_EQ(shown[0], expected) << c.button;
    }
    EXPECT_EQ(boxes.titles().value(0), QStringLiteral("提示"));

    // Administrator-only commands, whatever rights are granted.
    const QString adminRefusal =
        QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工目录->员工资料中勾选管理员标志！");
    LogIn(false, QStringLiteral("0100102-0100202-0101802-0101903"));
    for (const char *button : {"B_T_Bfpz", "B_T_Bfrz"}) {
        const QStringList shown = boxes.run([&] { ClickButton(QString::fromLatin1(button)); });
        EXPECT_EQ(shown, QStringList{adminRefusal}) << button;
    }
    for (const char *item : {"B_S_ConCfg", "B_S_SysSet", "B_S_SysLog"}) {
        const QStringList shown = boxes.run([&] { main->ribbon()->menuAction(QString::fromLatin1(item))->trigger(); });
        EXPECT_EQ(shown, QStringList{adminRefusal}) << item;
    }
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(main->mdiArea()->subWindowList().isEmpty());

    // The granted right passes.
    const QStringList shown = boxes.run([&] { ClickButton(QStringLiteral("B_B_StepItemList")); });
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(opened, 1);
}

TEST_F(MainWindowTest, ChildWindowOpensOnceWithItsTabAndComesForward)
{
    LogIn(false, QStringLiteral("0100802-0101202"));
    ShowAndLoad();
    int created = 0;
    RegisterChildWindow(QStringLiteral("B_B_HouseList"), [&created](QWidget *p) {
        ++created;
        return new QWidget(p);
    });
    RegisterChildWindow(QStringLiteral("B_Y_BillCx"), [](QWidget *p) { return new QWidget(p); });

    ClickButton(QStringLiteral("B_B_HouseList"));
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("业主目录")});
    EXPECT_EQ(ActiveCaption(), QStringLiteral("业主目录"));

    ClickButton(QStringLiteral("B_Y_BillCx"));
    EXPECT_EQ(TabTexts(), (QStringList{QStringLiteral("业主目录"), QStringLiteral("单据查询")}));
    EXPECT_EQ(ActiveCaption(), QStringLiteral("单据查询"));

    ClickButton(QStringLiteral("B_B_HouseList"));
    EXPECT_EQ(created, 1);
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(ActiveCaption(), QStringLiteral("业主目录"));
    EXPECT_EQ(main->tabStrip()->tabText(main->tabStrip()->currentIndex()), QStringLiteral("业主目录"));

    // A minimized one comes back maximized.
    main->mdiArea()->currentSubWindow()->showMinimized();
    ClickButton(QStringLiteral("B_Y_BillCx"));
    ClickButton(QStringLiteral("B_B_HouseList"));
    EXPECT_TRUE(main->mdiArea()->currentSubWindow()->isMaximized());
    EXPECT_EQ(created, 1);

    // Choosing a tab brings its window forward.
    main->tabStrip()->setCurrentIndex(1);
    EXPECT_EQ(ActiveCaption(), QStringLiteral("单据查询"));

    // The close button on the active tab closes the window and its tab.
    auto *close = qobject_cast<QToolButton *>(main->tabStrip()->tabButton(1, QTabBar::RightSide));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(main->tabStrip()->tabButton(0, QTabBar::RightSide), nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_COMPARE(main->tabStrip()->count(), 1);
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("业主目录")});
}

TEST_F(MainWindowTest, MaximizedChildIsAPageWithoutTitleBarAndFrame)
{
    LogIn(true);
    ShowAndLoad();
    RegisterChildWindow(QStringLiteral("B_B_HouseList"), [](QWidget *p) { return new QWidget(p); });
    ClickButton(QStringLiteral("B_B_HouseList"));
    QMdiSubWindow *sub = main->mdiArea()->currentSubWindow();
    ASSERT_NE(sub, nullptr);
    const QRect area = main->mdiArea()->viewport()->rect();

    // Maximized: the window's contents fill the whole area.
    ASSERT_TRUE(sub->isMaximized());
    EXPECT_TRUE(sub->windowFlags().testFlag(Qt::FramelessWindowHint));
    QTRY_COMPARE(sub->geometry(), area);
    EXPECT_EQ(sub->widget()->geometry(), QRect(QPoint(0, 0), area.size()));

    // Restored it is a framed window with its title bar again; maximized
    // once more, a page.
    sub->showNormal();
    EXPECT_FALSE(sub->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_GT(sub->widget()->geometry().top(), 0);
    sub->showMinimized();
    EXPECT_FALSE(sub->windowFlags().testFlag(Qt::FramelessWindowHint));
    ClickButton(QStringLiteral("B_B_HouseList"));
    ASSERT_TRUE(sub->isMaximized());
    EXPECT_TRUE(sub->windowFlags().testFlag(Qt::FramelessWindowHint));
    QTRY_COMPARE(sub->geometry(), area);
    EXPECT_EQ(sub->widget()->geometry(), QRect(QPoint(0, 0), area.size()));
    EXPECT_TRUE(sub->isVisible());
}

TEST_F(MainWindowTest, WelcomePageStaysAndWindowCommandsSkipIt)
{
    LogIn(true);
    ShowAndLoad();
    Extensions().createWelcomePage = [](QWidget *p) { return new QWidget(p); };
    RegisterChildWindow(QStringLiteral("B_B_HouseList"), [](QWidget *p) { return new QWidget(p); });
    RegisterChildWindow(QStringLiteral("B_Y_BillCx"), [](QWidget *p) { return new QWidget(p); });
    main->OpenWelcomePage();
    ClickButton(QStringLiteral("B_B_HouseList"));
    ClickButton(QStringLiteral("B_Y_BillCx"));
    ASSERT_EQ(TabTexts(), (QStringList{"导航窗口", "业主目录", "单据查询"}));

    // The welcome tab has no close button, not even while it is the active one.
    main->tabStrip()->setCurrentIndex(0);
    EXPECT_EQ(main->tabStrip()->tabButton(0, QTabBar::RightSide), nullptr);
    main->tabStrip()->setCurrentIndex(1);
    EXPECT_NE(main->tabStrip()->tabButton(1, QTabBar::RightSide), nullptr);
    main->tabStrip()->setCurrentIndex(0);
    EXPECT_EQ(main->tabStrip()->tabButton(0, QTabBar::RightSide), nullptr);
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 3);

    // 全部最小化 leaves the welcome page and makes its tab active.
    main->tabStrip()->setCurrentIndex(2);
    ClickButton(QStringLiteral("B_C_Qbzxh"));
    for (QMdiSubWindow *sub : main->mdiArea()->subWindowList())
        EXPECT_EQ(sub->isMinimized(), sub->windowTitle() != QStringLiteral("导航窗口"));
    EXPECT_EQ(main->tabStrip()->currentIndex(), 0);

    // 更换操作员 is refused while a list is open besides the welcome page.
    MessageBoxAnswerer ok;
    EXPECT_EQ(ok.run([&] { main->ribbon()->menuAction(QStringLiteral("B_S_ChangeOP"))->trigger(); }),
              QStringList{QStringLiteral("请先关闭除【导航窗口】外的所有子窗口！")});

    // 全部关闭 asks, then closes all but the welcome page.
    MessageBoxAnswerer no(Answer::No);
    EXPECT_EQ(no.run([&] { ClickButton(QStringLiteral("B_C_Qbgb")); }),
              QStringList{QStringLiteral("是否确定全部关闭当前子窗口？")});
    EXPECT_EQ(no.titles(), QStringList{QStringLiteral("询问")});
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 3);
    MessageBoxAnswerer yes(Answer::Yes);
    yes.run([&] { ClickButton(QStringLiteral("B_C_Qbgb")); });
    QTRY_COMPARE(main->tabStrip()->count(), 1);
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("导航窗口")});
}

// 层叠 and 平铺 give the welcome page a title bar; it has no close button, and
// no way of closing the frame or the page inside it is taken, in any state.
TEST_F(MainWindowTest, TheWelcomePageCannotBeClosedInAnyState)
{
    LogIn(true);
    ShowAndLoad();
    Extensions().createWelcomePage = [](QWidget *p) {
        auto *page = new QWidget(p);
        page->setMinimumSize(480, 320);
        return page;
    };
    RegisterChildWindow(QStringLiteral("B_B_HouseList"), [](QWidget *p) { return new QWidget(p); });
    main->OpenWelcomePage();
    ClickButton(QStringLiteral("B_B_HouseList"));
    QMdiSubWindow *welcome = main->mdiArea()->subWindowList().value(0);
    ASSERT_NE(welcome, nullptr);
    ASSERT_EQ(welcome->windowTitle(), QStringLiteral("导航窗口"));

    const std::function<void()> arrangements[] = {
        [&] { ClickButton(QStringLiteral("B_C_Cd")); },
        [&] { ClickButton(QStringLiteral("B_C_Pp")); },
        [&] { welcome->showMinimized(); },
        [&] { welcome->showMaximized(); },
    };
    for (const auto &arrange : arrangements) {
        arrange();
        EXPECT_FALSE(welcome->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(welcome->windowFlags().testFlag(Qt::WindowSystemMenuHint)); // drawn with a close button
        main->mdiArea()->setActiveSubWindow(welcome);
        EXPECT_FALSE(welcome->close());
        EXPECT_FALSE(welcome->widget()->close());
        QTest::keyClick(welcome, Qt::Key_F4, Qt::ControlModifier);
        main->mdiArea()->closeActiveSubWindow();
        main->mdiArea()->closeAllSubWindows();
        QApplication::processEvents();
        ASSERT_TRUE(main->mdiArea()->subWindowList().contains(welcome));
        EXPECT_TRUE(welcome->isVisible());
        EXPECT_EQ(welcome->widget()->isVisible(), !welcome->isMinimized());
        EXPECT_TRUE(TabTexts().contains(QStringLiteral("导航窗口")));
    }
    ClickButton(QStringLiteral("B_C_Cd"));
    const QString out = QStringLiteral(PROPFEE_BINARY_DIR "/screenshots");
    QDir().mkpath(out);
    EXPECT_TRUE(main->grab().save(out + QStringLiteral("/mainwindow_welcome_cascaded.png")));
}

// 在线升级 opens the update window in mode 1, whatever the mode was before,
// so that a finished download closes the program.
TEST_F(MainWindowTest, OnlineUpdateOpensTheUpdateWindowInModeOne)
{
    LogIn(false);
    gUpdateMode = 0;
    int modeSeen = -1;
    RegisterDialog(QStringLiteral("B_M_Update"), [&modeSeen](QWidget *) {
        modeSeen = gUpdateMode.load();
        return false;
    });
    ClickButton(QStringLiteral("B_M_Update"));
    EXPECT_EQ(modeSeen, 1);
    gUpdateMode = 0;
}

TEST_F(MainWindowTest, ClosingAsksAndNoKeepsTheProgramAndTheIdleLock)
{
    LogIn(true);
    ShowAndLoad();
    main->lockTimer()->start();
    bool tmpCleared = false;
    main->services().clearTmpFolder = [&] { tmpCleared = true; };
    int backups = 0;
    Extensions().backupOnExit = [&](TransferControl &) { ++backups; };

    MessageBoxAnswerer no(Answer::No);
    EXPECT_EQ(no.run([&] { ClickButton(QStringLiteral("B_B_Close1")); }), QStringList{QStringLiteral("是否确定退出系统？")});
    EXPECT_EQ(no.titles(), QStringList{QStringLiteral("询问")});
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->lockTimer()->isActive());
    EXPECT_EQ(terminated, 0);

    MessageBoxAnswerer yes(Answer::Yes);
    EXPECT_EQ(yes.run([&] { main->close(); }), QStringList{QStringLiteral("是否确定退出系统？")});
    ASSERT_TRUE(yes.waitUntil([&] { return terminated == 1; }));
    EXPECT_FALSE(main->lockTimer()->isActive());
    EXPECT_TRUE(tmpCleared);
    EXPECT_EQ(backups, 1);
    EXPECT_TRUE(main->close()); // the shut-down is done: the window may go
}

TEST_F(MainWindowTest, DownloadedUpdateShutsDownWithoutAsking)
{
    const QString updater = dir.file(QStringLiteral("Upgrader"));
    QFile f(updater);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    SetUpdaterExePath(updater);
    gUpdateCancelled = false;
    int upgrades = 0;
    Extensions().startUpgrader = [&] { ++upgrades; };
    MessageBoxAnswerer boxes;
    EXPECT_TRUE(boxes.run([&] { main->close(); }).isEmpty());
    ASSERT_TRUE(boxes.waitUntil([&] { return terminated == 1; }));
    EXPECT_EQ(upgrades, 1);
    SetUpdaterExePath({});
    gUpdateCancelled = true;
}

TEST_F(MainWindowTest, IdleTimerLocksAfterTheConfiguredMinutes)
{
    LogIn(true);
    PublishPersonalSettings({.idleLockMinutes = 1});
    qint64 now = 1'000'000;
    main->idleMonitor()->setClock([&now] { return now; });
    QList<int> modes;
    Extensions().runLogin = [&modes](QWidget *, int mode) { modes << mode; }; // cancelled
    main->lockTimer()->start();

    now += 59'999;
    main->LockTMTimer();
    EXPECT_TRUE(modes.isEmpty());

    // An input starts the idle time anew.
    QTest::keyClick(main.get(), Qt::Key_Shift);
    now += 30'000;
    main->LockTMTimer();
    EXPECT_TRUE(modes.isEmpty());

    now += 30'000;
    bool timerWasOff = false;
    Extensions().runLogin = [&](QWidget *, int mode) {
        modes << mode;
        timerWasOff = !main->lockTimer()->isActive();
    };
    main->LockTMTimer();
    EXPECT_EQ(modes, QList<int>{3});
    EXPECT_TRUE(timerWasOff);
    // A cancelled lock window leaves the idle lock on (the program shuts
    // down from the lock window itself).
    EXPECT_TRUE(main->lockTimer()->isActive());

    // 0 minutes never locks.
    PublishPersonalSettings({.idleLockMinutes = 0});
    now += 3'600'000;
    main->LockTMTimer();
    EXPECT_EQ(modes.size(), 1);
}

TEST_F(MainWindowTest, OperatorChangeReloadsOrGivesTheIdleLockBack)
{
    LogIn(true);
    ShowAndLoad();
    Extensions().runLogin = [](QWidget *, int mode) {
        EXPECT_EQ(mode, 2);
        OperatorInfo op;
        op.name = QStringLiteral("李四");
        PublishOperator(op);
    };
    main->lockTimer()->start();
    bool finished = false;
    QObject::connect(main.get(), &TFrm_Main::startupLoadFinished, [&] { finished = true; });
    main->ribbon()->menuAction(QStringLiteral("B_S_ChangeOP"))->trigger();
    MessageBoxAnswerer boxes;
    ASSERT_TRUE(boxes.waitUntil([&] { return finished; }));
    EXPECT_EQ(main->ReloadFlag, 1);
    EXPECT_EQ(main->statusPanel(4)->text(), QStringLiteral("李四[其他权限]"));
    EXPECT_TRUE(main->lockTimer()->isActive());

    Extensions().runLogin = [](QWidget *, int) {}; // cancelled
    main->ribbon()->menuAction(QStringLiteral("B_S_ChangeOP"))->trigger();
    EXPECT_TRUE(main->lockTimer()->isActive());
}

TEST_F(MainWindowTest, StatusBarShowsDateWeekdayAndLunarDate)
{
    LogIn(true);
    main->services().today = [] { return QDate(2023, 1, 22); };
    SystemSettings s;
    s.softName = QStringLiteral("  ");
    s.smsEnabled = true;
    s.smsAccount = QStringLiteral("acc");
    ReplaceSettings(s);
    bool finished = false;
    QObject::connect(main.get(), &TFrm_Main::startupLoadFinished, [&] { finished = true; });
    main->show(); // the first show starts the start-up load
    MessageBoxAnswerer boxes;
    ASSERT_TRUE(boxes.waitUntil([&] { return finished; }));
    EXPECT_EQ(main->statusPanel(0)->text(), QStringLiteral("就绪"));
    EXPECT_EQ(main->statusPanel(1)->text(), QStringLiteral("短信功能已开启(短信帐号未设置)剩余未知条"));
    EXPECT_TRUE(main->statusPanel(2)->text().startsWith(QStringLiteral("安装目录：")));
    EXPECT_EQ(main->statusPanel(3)->text(), QStringLiteral("今天是：2023-01-22 星期天 癸卯年(兔)  正月初一"));
    EXPECT_EQ(main->statusPanel(4)->text(), QStringLiteral("张三[管理员权限]"));
    EXPECT_TRUE(main->statusPanel(5)->text().startsWith(QStringLiteral("官方网站：")));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("物业收费管理系统22.1"));
    EXPECT_TRUE(main->lockTimer()->isActive());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(gSmsSenderState.load(), 0);
}

// What the last exit's backup could not send is told once, by the first
// load after the next login; the SMS panel names the key that keeps the
// gateway password sealed instead of calling the account not set.
TEST_F(MainWindowTest, TheFirstLoadTellsOnceWhatTheLastExitBackupCouldNotSend)
{
    LogIn(true);
    const QString notice = QStringLiteral("上次退出备份（2026-12-14 18:00:00）的备份文件 /备份/a.zip 未能发出：邮件未发送："
                                          "邮件的授权码/密码无法解密，密钥文件 secret.key 无效（长度为 0 字节，应为 32 字节）");
    WriteConfigText(kBakCfgSection, kUnsentBackupKey, notice);
    SystemSettings s;
    s.smsEnabled = true;
    s.smsAccount = QStringLiteral("acc");
    s.smsPasswordUnreadable = QStringLiteral("密钥文件 secret.key 无效（不是普通文件）");
    ReplaceSettings(s);
    bool finished = false;
    QObject::connect(main.get(), &TFrm_Main::startupLoadFinished, [&] { finished = true; });
    MessageBoxAnswerer boxes;
    main->show();
    ASSERT_TRUE(boxes.waitUntil([&] { return finished && !boxes.texts().isEmpty(); }));
    EXPECT_EQ(boxes.texts(), QStringList{notice});
    EXPECT_EQ(ReadConfigText(kBakCfgSection, kUnsentBackupKey), QString());
    EXPECT_EQ(main->statusPanel(1)->text(),
              QStringLiteral("短信功能已开启(短信密码无法解密：密钥文件 secret.key 无效（不是普通文件）)剩余未知条"));

    // the next start says nothing of it: its whole load is watched by the
    // same answerer, so a notice shown a second time is seen
    main->services().terminate = {};
    main.reset();
    main = std::make_unique<TFrm_Main>();
    main->services().loadSystemSettings = [] { return true; };
    main->services().terminate = [this] { ++terminated; };
    boxes.clear();
    bool reloaded = false;
    QObject::connect(main.get(), &TFrm_Main::startupLoadFinished, [&] { reloaded = true; });
    main->show();
    ASSERT_TRUE(boxes.waitUntil([&] { return reloaded; }));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
}

// A program folder longer than its panel is shortened with "…" in its
// middle (the folder's own name stays at its end), and its tip holds it
// whole: what the panel draws is exactly that shortened text.
TEST_F(MainWindowTest, TheStatusBarShortensTheFolderWithAnEllipsisAndTipsItWhole)
{
    LogIn(true);
    const QString saved = gExeDir;
    gExeDir = dir.path() + QStringLiteral("/物业收费管理系统/第二管理处/收费软件安装目录/2026年度/程序");
    ASSERT_TRUE(QDir().mkpath(gExeDir));
    ShowAndLoad();
    QLabel *panel = main->statusPanel(2);
    const QString whole = QStringLiteral("安装目录：") + QDir::toNativeSeparators(gExeDir);
    gExeDir = saved;
    EXPECT_EQ(panel->toolTip(), whole);
    const QFontMetrics metrics(panel->font());
    const int room = panel->contentsRect().width();
    ASSERT_GT(metrics.horizontalAdvance(whole), room) << "the panel is wide enough for the whole folder";
    const QString shortened = metrics.elidedText(whole, Qt::ElideMiddle, room);
    ASSERT_TRUE(shortened.contains(QStringLiteral("…")));
    EXPECT_TRUE(shortened.startsWith(QStringLiteral("安装目录：")));
    EXPECT_TRUE(shortened.endsWith(QStringLiteral("程序")));
    const QImage drawn = panel->grab().toImage();
    panel->setText(shortened); // drawn as it stands, since it fits
    EXPECT_EQ(panel->grab().toImage(), drawn) << "the panel does not draw " << shortened.toStdString();
    QDir().mkpath(PROPFEE_BINARY_DIR "/screenshots");
    panel->setText(whole);
    main->statusBar()->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/status-bar-folder-shortened.png"));
}

// The start-up worker reads no operator global: the operator the receipt
// defaults fall back to is taken on the UI thread as the load starts, and
// the session's own check sees no read of the session on the worker.
TEST_F(MainWindowTest, StartupLoadHandsTheOperatorToItsWorker)
{
    LogIn(true);
    QString handed;
    main->services().loadReceiptDefaults = [&handed](const QString &operatorName) {
        RequireInterfaceThread("the start-up worker"); // it does run on a worker
        handed = operatorName;
    };
    bool finished = false;
    QObject::connect(main.get(), &TFrm_Main::startupLoadFinished, [&] { finished = true; });
    main->show();
    MessageBoxAnswerer boxes;
    ASSERT_TRUE(boxes.waitUntil([&] { return finished; }));
    EXPECT_EQ(handed, QStringLiteral("张三"));
    EXPECT_EQ(TakeInterfaceThreadViolations(), QStringList{QStringLiteral("the start-up worker")});
}

TEST_F(MainWindowTest, StartupLoadThatStopsEarlyLeavesPanelsEmptyButTheIdleLockOn)
{
    LogIn(true);
    main->services().loadSystemSettings = [] { return false; };
    int defaultsLoaded = 0;
    main->services().loadReceiptDefaults = [&](const QString &) { ++defaultsLoaded; };
    bool finished = false;
    QObject::connect(main.get(), &TFrm_Main::startupLoadFinished, [&] { finished = true; });
    main->show();
    MessageBoxAnswerer boxes;
    ASSERT_TRUE(boxes.waitUntil([&] { return finished; }));
    for (int i = 1; i < 6; ++i)
        EXPECT_TRUE(main->statusPanel(i)->text().isEmpty()) << i;
    EXPECT_EQ(defaultsLoaded, 0);
    EXPECT_TRUE(main->lockTimer()->isActive());
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(MainWindowTest, BalanceQuerySaysSuccessOnlyWhenTheGatewayAnswered)
{
    LogIn(false);
    MessageBoxAnswerer boxes;
    // The query runs on a worker behind the busy window; its box comes later.
    const auto queryBalance = [&] {
        return boxes.run([&] {
            const qsizetype before = boxes.texts().size();
            ClickButton(QStringLiteral("B_D_Yecx"));
            EXPECT_TRUE(boxes.waitUntil([&] { return boxes.texts().size() > before && !main->isBusy(); }));
        });
    };
    EXPECT_EQ(queryBalance(), QStringList{QStringLiteral("请在系统设置中开启短信功能！")});
    SystemSettings s;
    s.smsEnabled = true;
    s.smsAccount = QStringLiteral("acc");
    ReplaceSettings(s);
    EXPECT_EQ(queryBalance(), QStringList{QStringLiteral("请在短信参数设置中设置账号和密码！")});
    // a password stored sealed that the key cannot unseal is named so
    s.smsPasswordUnreadable = QStringLiteral("密钥文件 secret.key 无效（长度为 0 字节，应为 32 字节）");
    ReplaceSettings(s);
    EXPECT_EQ(queryBalance(), QStringList{QStringLiteral("短信密码无法解密：密钥文件 secret.key 无效（长度为 0 字节，应为 32 字节），"
                                                         "请放回原来的 secret.key，或在短信参数设置中重新输入密码！")});
    s.smsPasswordUnreadable.clear();
    s.smsPassword = QStringLiteral("pwd");
    ReplaceSettings(s);

    std::atomic<bool> onUiThread{true};
    Extensions().smsBalanceQuery = [&](Interruption &) {
        onUiThread = QThread::currentThread() == qApp->thread();
        ReplaceSmsStatus({QStringLiteral("短信功能已开启"), QStringLiteral("异常"), QStringLiteral("未知")});
        return false;
    };
    EXPECT_EQ(queryBalance(), QStringList{QStringLiteral("异常")});
    EXPECT_FALSE(onUiThread);
    EXPECT_EQ(main->statusPanel(1)->text(), QStringLiteral("短信功能已开启(异常)剩余未知条"));
    EXPECT_TRUE(main->isEnabled());

    Extensions().smsBalanceQuery = [](Interruption &) {
        ReplaceSmsStatus({QStringLiteral("短信功能已开启"), QStringLiteral("发送中"), QStringLiteral("120")});
        return true;
    };
    EXPECT_EQ(queryBalance(), QStringList{QStringLiteral("查询成功！请在底部状态栏中查看【剩余条数】！")});
    EXPECT_EQ(main->statusPanel(1)->text(), QStringLiteral("短信功能已开启(发送中)剩余120条"));
}

// Applying the settings starts the balance query on a worker; the window is
// busy (disabled) until it ends, and the start-up load's end does not end
// that early.
TEST_F(MainWindowTest, BalanceQueryOfTheSettingsRunsOnAWorkerBehindTheBusyWindow)
{
    LogIn(true);
    SystemSettings s;
    s.smsEnabled = true;
    s.smsAccount = QStringLiteral("acc");
    s.smsPassword = QStringLiteral("pwd");
    ReplaceSettings(s);
    std::atomic<bool> release{false};
    struct Release {
        std::atomic<bool> &flag;
        ~Release() { flag = true; } // never leaves the worker waiting
    } guard{release};
    std::atomic<bool> started{false};
    std::atomic<bool> onUiThread{true};
    Extensions().startSmsSender = [] {}; // a sender exists: the window marks it started
    struct Unmark {
        ~Unmark() { gSmsSenderStarted = false; }
    } unmark;
    Extensions().smsBalanceQuery = [&](Interruption &) {
        onUiThread = QThread::currentThread() == qApp->thread();
        started = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ReplaceSmsStatus({QStringLiteral("短信功能已开启"), QStringLiteral("发送中"), QStringLiteral("88")});
        return true;
    };
    ShowAndLoad();
    MessageBoxAnswerer boxes;
    ASSERT_TRUE(boxes.waitUntil([&] { return started.load(); }));
    EXPECT_FALSE(onUiThread);
    EXPECT_TRUE(main->isBusy());
    EXPECT_FALSE(main->isEnabled());
    EXPECT_EQ(main->statusPanel(1)->text(), QStringLiteral("短信功能已开启(发送中)剩余未知条"));
    release = true;
    ASSERT_TRUE(boxes.waitUntil([&] { return !main->isBusy(); }));
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(main->statusPanel(1)->text(), QStringLiteral("短信功能已开启(发送中)剩余88条"));
    EXPECT_TRUE(boxes.texts().isEmpty()); // the settings' query shows no box
}

TEST_F(MainWindowTest, AboutBoxOpensFromTheHelpTab)
{
    QString title;
    QTimer::singleShot(50, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            title = w->windowTitle();
            w->close();
        }
    });
    ClickButton(QStringLiteral("B_M_About"));
    EXPECT_EQ(title, QStringLiteral("关于我们"));
}

TEST_F(MainWindowTest, BusyWindowCoversTheLoadAndDisablesTheWindow)
{
    main->ShowBusy(true, QStringLiteral("正在加载数据，请稍候......"));
    EXPECT_FALSE(main->isEnabled());
    EXPECT_TRUE(SharedWaitWindow().isVisible());
    EXPECT_EQ(SharedWaitWindow().text(), QStringLiteral("正在加载数据，请稍候......"));
    main->ShowBusy(false, QString());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_FALSE(SharedWaitWindow().isVisible());
}

TEST_F(MainWindowTest, HelpFileMissingIsSaid)
{
    MessageBoxAnswerer boxes;
    EXPECT_EQ(boxes.run([&] { ClickButton(QStringLiteral("B_M_Zswj")); }),
              QStringList{QStringLiteral("使用说明文件不存在！")});
}

// A folder, a file or a program the desktop cannot open is said, with what it
// was (the offscreen desktop opens nothing; no calculator is on the PATH).
TEST_F(MainWindowTest, WhatTheDesktopCannotOpenIsSaid)
{
    TempProgramDir dir;
    QFile help(dir.file(QStringLiteral("使用说明.doc")));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    QTemporaryDir emptyPath;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyPath.path()));
    const struct {
        const char *command;
        QString shown;
    } cases[] = {
        {"B_T_Azml", QDir::toNativeSeparators(dir.path())},
        {"B_T_Cwrz", QDir::toNativeSeparators(dir.file(QStringLiteral("ErrorLog")))},
        {"B_M_Zswj", QDir::toNativeSeparators(dir.file(QStringLiteral("使用说明.doc")))},
        {"B_T_Jsq", QStringLiteral("gnome-calculator、kcalc、galculator、mate-calc、qalculate-gtk、xcalc")},
    };
    for (const auto &c : cases) {
        MessageBoxAnswerer boxes;
        EXPECT_EQ(boxes.run([&] { main->RunCommand(QString::fromLatin1(c.command)); }),
                  QStringList{QStringLiteral("无法打开：") + c.shown})
            << c.command;
    }
    qputenv("PATH", path);
}

TEST_F(MainWindowTest, SmsPanelFollowsTheSenderFromAnyThread)
{
    std::thread([] {
        ReplaceSmsStatus({QStringLiteral("短信功能已开启"), QStringLiteral("发送中"), QStringLiteral("88")});
    }).join();
    QTRY_COMPARE(main->statusPanel(1)->text(), QStringLiteral("短信功能已开启(发送中)剩余88条"));
}

TEST_F(MainWindowTest, UnregisteredWindowSaysSoAndOpensNothing)
{
    LogIn(true);
    MessageBoxAnswerer boxes;
    EXPECT_EQ(boxes.run([&] { ClickButton(QStringLiteral("B_Y_BillMxTj")); }),
              QStringList{QStringLiteral("该功能尚未安装！")});
    EXPECT_TRUE(main->mdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(main->tabStrip()->count(), 0);
}

TEST_F(MainWindowTest, DialogAftermathFollowsTheSavedFlag)
{
    LogIn(true);
    int reloads = 0;
    main->services().loadSystemSettings = [&] { ++reloads; return true; };
    bool saved = false;
    RegisterDialog(QStringLiteral("B_S_SysSet"), [&](QWidget *) { return saved; });
    main->ribbon()->menuAction(QStringLiteral("B_S_SysSet"))->trigger();
    EXPECT_EQ(main->ReloadFlag, 0);
    saved = true;
    bool finished = false;
    QObject::connect(main.get(), &TFrm_Main::startupLoadFinished, [&] { finished = true; });
    main->ribbon()->menuAction(QStringLiteral("B_S_SysSet"))->trigger();
    MessageBoxAnswerer boxes;
    ASSERT_TRUE(boxes.waitUntil([&] { return finished; }));
    EXPECT_EQ(main->ReloadFlag, 1);
    EXPECT_EQ(reloads, 1);

    // The import wizards switch the idle lock off while they are open.
    main->lockTimer()->start();
    bool offWhileOpen = false;
    RegisterDialog(QStringLiteral("B_B_Input_Goods"), [&](QWidget *) {
        offWhileOpen = !main->lockTimer()->isActive();
        return false;
    });
    ClickButton(QStringLiteral("B_B_Input_Goods"));
    EXPECT_TRUE(offWhileOpen);
    EXPECT_TRUE(main->lockTimer()->isActive());
}

TEST_F(MainWindowTest, PrefilledReceiptReloadsAnOpenReceiptWindow)
{
    LogIn(false, QStringLiteral("0101002"));
    ShowAndLoad();
    int reloaded = 0;
    RegisterChildWindow(QStringLiteral("B_Y_NewShd"), [&reloaded](QWidget *p) {
        auto *w = new QWidget(p);
        auto *menu = new QMenu(w);
        menu->setObjectName(QStringLiteral("Pop_CopyData"));
        QObject::connect(menu->addAction(QStringLiteral("复制单据")), &QAction::triggered, [&reloaded] { ++reloaded; });
        return w;
    });
    main->OpenPrefilledReceipt();
    EXPECT_EQ(reloaded, 0); // a new window loads the request itself
    EXPECT_FALSE(main->ReceiptWindowOpen);
    main->OpenPrefilledReceipt();
    EXPECT_EQ(reloaded, 1);
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 1);

    LogIn(false);
    MessageBoxAnswerer boxes;
    const QStringList shown = boxes.run([&] { main->OpenPrefilledReceipt(); });
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("收据开单中添加【浏览】权限！")));
    EXPECT_EQ(reloaded, 1);
}

TEST_F(MainWindowTest, ToolWorkersReportTheirResult)
{
    LogIn(true);
    main->services().syncComputerTime = [] { return QStringLiteral("刷新失败！"); };
    QList<int> modes;
    main->services().refreshKeysOrNameCodes = [&modes](int mode) {
        modes << mode;
        return QString();
    };
    MessageBoxAnswerer boxes;
    ClickButton(QStringLiteral("B_T_Sxdnsj"));
    ASSERT_TRUE(boxes.waitUntil([&] { return boxes.texts().size() == 1 && main->runningWorkers() == 0; }));
    ClickButton(QStringLiteral("B_T_Sxspm"));
    ASSERT_TRUE(boxes.waitUntil([&] { return boxes.texts().size() == 2 && main->runningWorkers() == 0; }));
    ClickButton(QStringLiteral("B_T_Sxzjz"));
    ASSERT_TRUE(boxes.waitUntil([&] { return boxes.texts().size() == 3 && main->runningWorkers() == 0; }));
    EXPECT_EQ(boxes.texts(), (QStringList{"刷新失败！", "刷新成功！", "刷新成功！"}));
    EXPECT_EQ(modes, (QList<int>{1, 0}));
    EXPECT_TRUE(main->isEnabled());

    Extensions().compactMainDatabase = [](Interruption &) { return QStringLiteral("压缩成功！"); };
    main->lockTimer()->start();
    ClickButton(QStringLiteral("B_T_Yssj"));
    ASSERT_TRUE(boxes.waitUntil([&] { return boxes.texts().size() == 4 && main->runningWorkers() == 0; }));
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("压缩成功！"));
    EXPECT_TRUE(main->lockTimer()->isActive());
}

// Today's error log of the program folder, as one text.
QString ErrorLogText(const TempProgramDir &folder)
{
    QFile f(folder.file(QStringLiteral("ErrorLog/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                        + QStringLiteral(".txt")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
}

// A tool that fails by throwing says so with the reason, which the error log
// keeps too; so does a step of the exit that throws (the exit goes on).
TEST_F(MainWindowTest, AToolOrAnExitStepThatThrowsShowsOrLogsWhy)
{
    LogIn(true);
    main->services().syncComputerTime = []() -> QString { throw std::runtime_error("时间服务器没有应答"); };
    main->services().refreshKeysOrNameCodes = [](int) -> QString { throw std::runtime_error("database is locked"); };
    Extensions().compactMainDatabase = [](Interruption &) -> QString { throw std::runtime_error("磁盘已满"); };
    MessageBoxAnswerer boxes;
    ClickButton(QStringLiteral("B_T_Sxdnsj"));
    ASSERT_TRUE(boxes.waitUntil([&] { return boxes.texts().size() == 1 && main->runningWorkers() == 0; }));
    ClickButton(QStringLiteral("B_T_Sxzjz"));
    ASSERT_TRUE(boxes.waitUntil([&] { return boxes.texts().size() == 2 && main->runningWorkers() == 0; }));
    ClickButton(QStringLiteral("B_T_Yssj"));
    ASSERT_TRUE(boxes.waitUntil([&] { return boxes.texts().size() == 3 && main->runningWorkers() == 0; }));
    Extensions().compactMainDatabase = {};
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("操作失败！\r\n原因：时间服务器没有应答"),
                                          QStringLiteral("刷新失败！\r\n原因：database is locked"),
                                          QStringLiteral("压缩失败！\r\n原因：磁盘已满")}));
    const QString log = ErrorLogText(dir);
    for (const char *reason : {"时间服务器没有应答", "database is locked", "磁盘已满"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(reason))) << reason << log.toStdString();
    EXPECT_TRUE(main->isEnabled());

    main->services().clearTmpFolder = [] { throw std::runtime_error("Tmp 文件夹被占用"); };
    MessageBoxAnswerer yes(Answer::Yes);
    yes.run([&] { main->close(); });
    ASSERT_TRUE(yes.waitUntil([&] { return terminated == 1 && main->runningWorkers() == 0; }));
    EXPECT_TRUE(ErrorLogText(dir).contains(kExitStepFailedText + QStringLiteral("Tmp 文件夹被占用")))
        << ErrorLogText(dir).toStdString();
}

// A page of a child window as the program's windows are: a 退出 button and
// Esc close the page itself.
QWidget *PageWithExit(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *exit = new QToolButton(page);
    exit->setObjectName(QStringLiteral("SpBtClose"));
    exit->setText(QStringLiteral("退出"));
    QObject::connect(exit, &QToolButton::clicked, page, &QWidget::close);
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), page);
    QObject::connect(esc, &QShortcut::activated, page, &QWidget::close);
    return page;
}

// However a child window is closed (its 退出, Esc, the tab's ×, 全部关闭),
// the whole window and its tab go: its command opens it afresh and the
// operator can be changed.
TEST_F(MainWindowTest, EveryWayOfClosingAChildTakesItsTabAndItsCommandOpensItAfresh)
{
    LogIn(true);
    ShowAndLoad();
    Extensions().createWelcomePage = [](QWidget *p) { return new QWidget(p); };
    int created = 0;
    RegisterChildWindow(QStringLiteral("B_B_HouseList"), [&created](QWidget *p) {
        ++created;
        return PageWithExit(p);
    });
    int logins = 0;
    Extensions().runLogin = [&logins](QWidget *, int) { ++logins; };
    main->OpenWelcomePage();

    const auto page = [this] { return main->mdiArea()->currentSubWindow()->widget(); };
    const struct {
        const char *way;
        std::function<void()> close;
    } ways[] = {
        {"退出", [&] { QTest::mouseClick(page()->findChild<QToolButton *>(QStringLiteral("SpBtClose")), Qt::LeftButton); }},
        {"Esc", [&] { QTest::keyClick(page(), Qt::Key_Escape); }},
        {"the tab's ×",
         [&] {
             QTabBar *tabs = main->tabStrip();
             QTest::mouseClick(tabs->tabButton(tabs->currentIndex(), QTabBar::RightSide), Qt::LeftButton);
         }},
        {"全部关闭",
         [&] {
             MessageBoxAnswerer yes(Answer::Yes);
             yes.run([&] { ClickButton(QStringLiteral("B_C_Qbgb")); });
         }},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.way);
        ClickButton(QStringLiteral("B_B_HouseList"));
        const int opened = created;
        ASSERT_EQ(TabTexts(), (QStringList{"导航窗口", "业主目录"}));
        QPointer<QMdiSubWindow> sub = main->mdiArea()->currentSubWindow();
        ASSERT_EQ(sub->windowTitle(), QStringLiteral("业主目录"));
        w.close();
        // at once, not only once the frame is deleted
        EXPECT_EQ(TabTexts(), QStringList{"导航窗口"});
        EXPECT_EQ(main->mdiArea()->subWindowList().size(), 1);
        QTRY_VERIFY(sub.isNull());

        // 更换操作员 goes on to the login
        MessageBoxAnswerer ok;
        EXPECT_EQ(ok.run([&] { main->ribbon()->menuAction(QStringLiteral("B_S_ChangeOP"))->trigger(); }),
                  QStringList{});
        EXPECT_EQ(logins, 1 + int(&w - ways));

        // the command opens a new, whole window
        ClickButton(QStringLiteral("B_B_HouseList"));
        EXPECT_EQ(created, opened + 1);
        EXPECT_EQ(TabTexts(), (QStringList{"导航窗口", "业主目录"}));
        ASSERT_EQ(ActiveCaption(), QStringLiteral("业主目录"));
        EXPECT_TRUE(page()->isVisible());
        EXPECT_TRUE(main->mdiArea()->currentSubWindow()->isMaximized());
        main->mdiArea()->currentSubWindow()->close();
        QTRY_COMPARE(main->mdiArea()->subWindowList().size(), 1);
    }
    EXPECT_EQ(TabTexts(), QStringList{"导航窗口"});
}

// A window reopened before the frame of its closed namesake is deleted keeps
// its tab when that frame goes.
TEST_F(MainWindowTest, AClosedWindowsDeletionLeavesTheTabOfItsSuccessor)
{
    LogIn(true);
    ShowAndLoad();
    RegisterChildWindow(QStringLiteral("B_B_HouseList"), [](QWidget *p) { return PageWithExit(p); });
    ClickButton(QStringLiteral("B_B_HouseList"));
    QPointer<QMdiSubWindow> first = main->mdiArea()->currentSubWindow();
    first->widget()->close(); // deleted later
    ClickButton(QStringLiteral("B_B_HouseList"));
    ASSERT_FALSE(first.isNull());
    QTRY_VERIFY(first.isNull());
    EXPECT_EQ(TabTexts(), QStringList{"业主目录"});
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 1);
}

// A page that refuses to close (its own question answered No) keeps its
// window and its tab.
TEST_F(MainWindowTest, APageThatRefusesToCloseKeepsItsWindowAndTab)
{
    class Refusing : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void closeEvent(QCloseEvent *event) override { event->ignore(); }
    };
    LogIn(true);
    ShowAndLoad();
    RegisterChildWindow(QStringLiteral("B_B_HouseList"), [](QWidget *p) { return new Refusing(p); });
    ClickButton(QStringLiteral("B_B_HouseList"));
    QMdiSubWindow *sub = main->mdiArea()->currentSubWindow();
    EXPECT_FALSE(sub->widget()->close());
    EXPECT_FALSE(sub->close());
    QApplication::processEvents();
    EXPECT_EQ(TabTexts(), QStringList{"业主目录"});
    ASSERT_EQ(main->mdiArea()->subWindowList(), QList<QMdiSubWindow *>{sub});
    EXPECT_TRUE(sub->widget()->isVisible());
}

// The main window with the welcome page and three children whose pages
// ask for a minimum size, as the lists' layouts do.
class MainWindowArrangeTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        LogIn(true);
        ShowAndLoad();
        const auto bigPage = [](QWidget *p) {
            QWidget *page = PageWithExit(p);
            page->setMinimumSize(600, 420);
            return page;
        };
        Extensions().createWelcomePage = bigPage;
        for (const char *command : {"B_B_HouseList", "B_Y_BillCx", "B_B_StaffList"})
            RegisterChildWindow(QString::fromLatin1(command), bigPage);
        main->OpenWelcomePage();
        welcome = main->mdiArea()->subWindowList().value(0);
        for (const char *command : {"B_B_HouseList", "B_Y_BillCx", "B_B_StaffList"})
            ClickButton(QString::fromLatin1(command));
        area = main->mdiArea()->viewport()->rect();
    }
    // What the windows may have been through before: nothing, 平铺, 层叠.
    std::vector<std::function<void()>> arrangements()
    {
        return {[] {}, [this] { ClickButton(QStringLiteral("B_C_Pp")); },
                [this] { ClickButton(QStringLiteral("B_C_Cd")); }};
    }
    bool whole(QMdiSubWindow *sub) const { return area.contains(sub->geometry()); }
    static void save(QWidget *w, const QString &name)
    {
        const QString out = QStringLiteral(PROPFEE_BINARY_DIR "/screenshots");
        QDir().mkpath(out);
        w->grab().save(out + u'/' + name + QStringLiteral(".png"));
    }

    QMdiSubWindow *welcome = nullptr;
    QRect area;
};

// 平铺 keeps every window whole inside the area, above the tab strip, even
// when a tile is smaller than the window can be.
TEST_F(MainWindowArrangeTest, TilesStayWholeAboveTheTabStrip)
{
    ClickButton(QStringLiteral("B_C_Pp"));
    QApplication::processEvents();
    for (QMdiSubWindow *sub : main->mdiArea()->subWindowList())
        EXPECT_TRUE(whole(sub)) << sub->windowTitle().toStdString() << " at " << sub->geometry().y() << "+"
                                << sub->geometry().height() << " in " << area.height();
    save(main.get(), QStringLiteral("mainwindow_tiled"));
}

// A minimized child comes back from its tab maximized and filling the area,
// also after 平铺 and 层叠.
TEST_F(MainWindowArrangeTest, AMinimizedChildComesBackFromItsTabWhole)
{
    const std::vector<std::function<void()>> before = arrangements();
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        const auto &arrange = before[i];
        arrange();
        ClickButton(QStringLiteral("B_C_Qbzxh"));
        ClickTab(QStringLiteral("单据查询"));
        QMdiSubWindow *query = main->mdiArea()->currentSubWindow();
        ASSERT_EQ(query->windowTitle(), QStringLiteral("单据查询"));
        EXPECT_TRUE(query->isMaximized());
        QTRY_COMPARE(query->geometry(), area);
        EXPECT_TRUE(query->widget()->isVisible());
    }
    save(main.get(), QStringLiteral("mainwindow_restored_from_tab"));
}

// After 全部最小化 and 全部关闭 the welcome page is there, maximized, and its
// tab brings it forward (also after 平铺 or 层叠 left it a framed window).
TEST_F(MainWindowArrangeTest, TheWelcomePageComesBackAfterMinimizeAllAndCloseAll)
{
    const std::vector<std::function<void()>> before = arrangements();
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        const auto &arrange = before[i];
        for (const char *command : {"B_B_HouseList", "B_Y_BillCx", "B_B_StaffList"})
            ClickButton(QString::fromLatin1(command));
        arrange();
        ClickButton(QStringLiteral("B_C_Qbzxh"));
        MessageBoxAnswerer yes(Answer::Yes);
        yes.run([&] { ClickButton(QStringLiteral("B_C_Qbgb")); });
        QTRY_COMPARE(main->mdiArea()->subWindowList().size(), 1);
        save(main.get(), QStringLiteral("mainwindow_after_close_all"));
        ClickTab(QStringLiteral("导航窗口"));
        EXPECT_EQ(main->mdiArea()->currentSubWindow(), welcome);
        EXPECT_TRUE(welcome->isMaximized());
        QTRY_COMPARE(welcome->geometry(), area);
        EXPECT_TRUE(welcome->widget()->isVisible());
    }
}

// A UDP port of 127.0.0.1 that takes requests and never answers (a silent
// time server).
class SilentUdpPort {
public:
    SilentUdpPort()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr *>(&a), len) == 0
            && ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~SilentUdpPort()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    quint16 port() const { return port_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

// 刷新电脑时间 waits on a silent time server when the window is closed: the
// exit waits for it (it gives up after its own limit) before the exit backup,
// and its "刷新失败！" is not left behind in a box of the gone window.
TEST_F(MainWindowTest, ClosingDuringATimeSyncWaitsForItAndLeavesNoBoxBehind)
{
    LogIn(true);
    ShowAndLoad();
    SilentUdpPort silent;
    ASSERT_NE(silent.port(), 0);
    std::atomic<bool> syncing{false};
    main->services().syncComputerTime = [&syncing, port = silent.port()] {
        syncing = true;
        const QString r = SyncComputerTime(QStringLiteral("127.0.0.1"), port, 2000, [](qint64) { return true; });
        syncing = false;
        return r;
    };
    int backups = 0;
    bool backupBesideTheSync = false;
    Extensions().backupOnExit = [&](TransferControl &) {
        ++backups;
        backupBesideTheSync = syncing.load();
    };
    MessageBoxAnswerer yes(Answer::Yes);
    ClickButton(QStringLiteral("B_T_Sxdnsj"));
    ASSERT_TRUE(yes.waitUntil([&] { return syncing.load(); }));
    EXPECT_EQ(yes.run([&] { main->close(); }), QStringList{QStringLiteral("是否确定退出系统？")});
    ASSERT_TRUE(yes.waitUntil([&] { return terminated == 1 && main->runningWorkers() == 0; }));
    yes.waitUntil([] { return false; }, 300); // whatever would still come
    EXPECT_EQ(backups, 1);
    EXPECT_FALSE(backupBesideTheSync);
    EXPECT_EQ(yes.texts(), QStringList{QStringLiteral("是否确定退出系统？")});
    Extensions().backupOnExit = {};
}

// What a person finds where a button shows: the widget the window stack has
// at the button's centre (QApplication::widgetAt) takes a real click there.
// True when that widget was the button itself.
bool ClickWhereItShows(QAbstractButton *button)
{
    const QPoint centre = button->mapToGlobal(button->rect().center());
    QWidget *top = QApplication::widgetAt(centre);
    if (top)
        QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFromGlobal(centre));
    return top == button;
}

// The exit question as it stands on the screen: its text, whether 是 was on
// top at its place, whether a click there answered it and whether another
// box came while it was open.
struct ExitQuestionSeen {
    QString text;
    bool yesOnTop = false;
    bool answeredByClick = false;
    bool busyWasUp = false;
};

// Closes the main window and answers the exit question with a click at 是's
// place. What is on top there is looked at first, while the busy window is
// up; `whileOpen` runs next, with the question still open.
ExitQuestionSeen CloseAndClickYes(TFrm_Main &main, const std::function<void()> &whileOpen = {})
{
    ExitQuestionSeen seen;
    auto click = WhenModalOpens<QMessageBox>([&](QMessageBox *box) {
        seen.text = box->text();
        seen.busyWasUp = SharedWaitWindow().isUp();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        QAbstractButton *yes = box->button(QMessageBox::Yes);
        // a window manager settles the stack: looked at until 是 is on top there, 5 s at most
        seen.yesOnTop = WaitFor([&] { return QApplication::widgetAt(yes->mapToGlobal(yes->rect().center())) == yes; },
                                5000);
        if (whileOpen)
            whileOpen();
        seen.yesOnTop = ClickWhereItShows(yes) && seen.yesOnTop;
        seen.answeredByClick = !box->isVisible();
        if (box->isVisible())
            box->done(QMessageBox::No); // it took no click
    });
    main.close();
    return seen;
}

// 压缩数据 runs behind the always-on-top busy window when the window is
// closed: the question comes on top of the busy window and takes its click
// where 是 shows; the compaction ends while the question is open and its
// "压缩成功！" is not shown, the exit waits for it before its backup.
TEST_F(MainWindowTest, TheExitQuestionStandsOverACompactionsBusyWindowAndTakesTheClick)
{
    LogIn(true);
    ShowAndLoad();
    std::atomic<bool> release{false}, compacting{false};
    HoldCompaction(release, compacting);
    int backups = 0;
    bool backupBesideTheCompaction = false;
    Extensions().backupOnExit = [&](TransferControl &) {
        ++backups;
        backupBesideTheCompaction = compacting.load();
    };
    QStringList shown; // every information box, from the start
    auto previous = SetInfoBoxHandler([&](const QString &text) { shown << text; });
    ClickButton(QStringLiteral("B_T_Yssj"));
    ASSERT_TRUE(WaitFor([&] { return compacting.load(); }));
    EXPECT_FALSE(main->isEnabled());
    const ExitQuestionSeen seen = CloseAndClickYes(*main, [&] {
        QDir().mkpath(PROPFEE_BINARY_DIR "/screenshots");
        if (QWidget *box = QApplication::activeModalWidget())
            box->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/exit-question-over-compaction.png"));
        if (QGuiApplication::platformName() == QLatin1String("xcb")) // the whole screen as a person sees it
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/exit-question-over-compaction-screen.png"));
        release = true; // the compaction ends while the question is open
        WaitFor([&] { return !compacting.load() && !main->isBusy(); });
        QTest::qWait(50); // its answer would come now
    });
    EXPECT_EQ(seen.text, QStringLiteral("是否确定退出系统？"));
    EXPECT_TRUE(seen.busyWasUp);
    EXPECT_TRUE(seen.yesOnTop);
    EXPECT_TRUE(seen.answeredByClick);
    EXPECT_TRUE(WaitFor([&] { return terminated == 1 && main->runningWorkers() == 0; }));
    QTest::qWait(300); // whatever would still come
    SetInfoBoxHandler(previous);
    EXPECT_EQ(backups, 1);
    EXPECT_FALSE(backupBesideTheCompaction);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
    Extensions().compactMainDatabase = {};
    Extensions().backupOnExit = {};
}

// The same under the start-up balance query's busy window.
TEST_F(MainWindowTest, TheExitQuestionStandsOverTheBalanceQuerysBusyWindowAndTakesTheClick)
{
    LogIn(true);
    SystemSettings s;
    s.smsEnabled = true;
    s.smsAccount = QStringLiteral("acc");
    s.smsPassword = QStringLiteral("pwd");
    ReplaceSettings(s);
    std::atomic<bool> release{false}, querying{false};
    struct Release {
        std::atomic<bool> &flag;
        ~Release() { flag = true; }
    } guard{release};
    Extensions().startSmsSender = [] {}; // a sender exists: the settings start the balance query
    struct Unmark {
        ~Unmark() { gSmsSenderStarted = false; }
    } unmark;
    Extensions().smsBalanceQuery = [&](Interruption &) {
        querying = true;
        for (int i = 0; i < 2000 && !release.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    };
    main->services().clockMs = [looks = qint64(0)]() mutable { return (looks += 100); }; // the sender's stop soon given up
    ShowAndLoad();
    ASSERT_TRUE(WaitFor([&] { return querying.load(); }));
    ASSERT_TRUE(SharedWaitWindow().isVisible());
    const ExitQuestionSeen seen = CloseAndClickYes(*main);
    release = true;
    MessageBoxAnswerer boxes;
    EXPECT_TRUE(seen.busyWasUp);
    EXPECT_TRUE(seen.yesOnTop);
    EXPECT_TRUE(seen.answeredByClick);
    ASSERT_TRUE(boxes.waitUntil([&] { return terminated == 1 && main->runningWorkers() == 0; }));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(" | ").toStdString();
    Extensions().smsBalanceQuery = {};
}

// Every modal window shown while a busy window is up has the busy window
// step back until it closes; a modal dialog's own work shows its busy window
// over the dialog.
TEST(BusyWindowStepsBack, ForAModalWindowShownWhileItIsUp)
{
    QWidget owner;
    owner.show();
    ShowBusy(&owner, true, QStringLiteral("正在压缩，请稍候......"));
    TFrm_WaitLoading1 &busy = SharedWaitWindow();
    ASSERT_TRUE(busy.isVisible());
    bool hiddenWhileOpen = false;
    bool busyDuringOwnWork = false;
    auto watch = WhenModalOpens<QMessageBox>([&](QMessageBox *box) {
        hiddenWhileOpen = !busy.isVisible() && busy.isUp();
        box->done(QMessageBox::Ok);
    });
    QMessageBox question(QMessageBox::Question, QStringLiteral("询问"), QStringLiteral("?"), QMessageBox::Ok);
    question.exec();
    EXPECT_TRUE(hiddenWhileOpen);
    EXPECT_TRUE(busy.isVisible()); // back once it closed
    ShowBusy(&owner, false);
    EXPECT_FALSE(busy.isVisible());

    // a dialog opened before the work: its busy window stands over it
    QDialog editor;
    QTimer::singleShot(0, &editor, [&] {
        ShowBusy(&editor, true, QStringLiteral("正在保存，请稍候......"));
        busyDuringOwnWork = busy.isVisible();
        ShowBusy(&editor, false);
        editor.reject();
    });
    editor.exec();
    EXPECT_TRUE(busyDuringOwnWork);
}

// The busy window's own title (what a task list or a window switcher shows)
// says what it waits for, whatever the wait: the exit, the exit backup and
// its transfers, a compaction, a load.
TEST(BusyWindowTitle, SaysWhatItWaitsFor)
{
    const struct {
        QString text, title;
    } cases[] = {
        {kWaitTextExiting, QStringLiteral("正在退出系统")},
        {kWaitTextStoppingSms, QStringLiteral("正在等待短信发送结束")},
        {kWaitTextToolEnding, QStringLiteral("正在等待当前操作结束")},
        {gWaitTextBackup, QStringLiteral("正在备份数据")},
        {QStringLiteral("正在压缩，请稍候......"), QStringLiteral("正在压缩")},
        {gWaitTextLoading, QStringLiteral("正在加载数据")},
        {TransferProgressText(TransferStage::Upload, 7168, 14336), QStringLiteral("正在上传备份文件")},
        {TransferProgressText(TransferStage::Mail, 0, 0), QStringLiteral("正在发送备份邮件")},
        {TransferProgressText(TransferStage::RemovingPartial, 0, 0), QStringLiteral("正在删除服务器上未传完的文件")},
    };
    QWidget owner;
    owner.show();
    TFrm_WaitLoading1 &busy = SharedWaitWindow();
    for (const auto &c : cases) {
        ShowBusy(&owner, true, c.text);
        EXPECT_EQ(busy.windowTitle(), c.title) << c.text.toStdString();
        EXPECT_EQ(busy.windowHandle() ? busy.windowHandle()->title() : QString(), c.title) << c.text.toStdString();
        ShowBusy(&owner, false);
    }
    // what the exit's busy window says before a connection and while a
    // partial upload is removed
    QDir().mkpath(PROPFEE_BINARY_DIR "/screenshots");
    for (const auto &[text, name] : {std::pair{TransferProgressText(TransferStage::Upload, 0, 0), "connecting"},
                                     std::pair{TransferProgressText(TransferStage::RemovingPartial, 0, 0), "removing-partial-upload"}}) {
        ShowBusy(&owner, true, text);
        busy.grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/exit-busy-window-%1.png").arg(QLatin1String(name)));
        ShowBusy(&owner, false);
    }
}

// The busy window is a window of the program that stands over the window
// it covers, never "always on top" of every program's windows: a window
// manager keeps it above that window (its transient parent) only.
TEST(BusyWindowStacking, StandsOverTheWindowItCoversOnly)
{
    QWidget owner;
    owner.show();
    TFrm_WaitLoading1 &busy = SharedWaitWindow();
    ShowBusy(&owner, true, kWaitTextExiting);
    EXPECT_FALSE(busy.windowFlags() & Qt::WindowStaysOnTopHint);
    ASSERT_NE(busy.windowHandle(), nullptr);
    EXPECT_EQ(busy.windowHandle()->transientParent(), owner.windowHandle());
    ShowBusy(&owner, false);
}

// 否 keeps the program: a tool's answer that came while the question was
// open is shown then.
TEST_F(MainWindowTest, AToolsAnswerHeldByTheExitQuestionIsShownAfterNo)
{
    LogIn(true);
    ShowAndLoad();
    std::atomic<bool> release{false}, compacting{false};
    HoldCompaction(release, compacting);
    QStringList shown;
    auto previous = SetInfoBoxHandler([&](const QString &text) { shown << text; });
    ClickButton(QStringLiteral("B_T_Yssj"));
    ASSERT_TRUE(WaitFor([&] { return compacting.load(); }));
    bool shownDuringQuestion = true;
    auto answer = WhenModalOpens<QMessageBox>([&](QMessageBox *box) {
        release = true;
        WaitFor([&] { return !main->isBusy() && main->runningWorkers() == 0; }, 5000);
        QTest::qWait(50);
        shownDuringQuestion = !shown.isEmpty();
        box->done(QMessageBox::No);
    });
    main->close();
    WaitFor([&] { return !shown.isEmpty(); }, 2000);
    SetInfoBoxHandler(previous);
    EXPECT_FALSE(shownDuringQuestion);
    EXPECT_EQ(shown, QStringList{QStringLiteral("压缩成功！")});
    EXPECT_EQ(terminated, 0);
    Extensions().compactMainDatabase = {};
}

// The exit's busy window says what the exit waits for: the SMS sender while
// it stops it, the backup only while there is one.
TEST_F(MainWindowTest, TheExitsBusyWindowSaysWhatItWaitsFor)
{
    struct Case {
        bool smsRuns;
        bool backupOn;
        QStringList shown, notShown;
    } cases[] = {
        {true, false, {kWaitTextStoppingSms, kWaitTextExiting}, {gWaitTextBackup}},
        {false, true, {gWaitTextBackup}, {kWaitTextStoppingSms}},
        {false, false, {kWaitTextExiting}, {gWaitTextBackup, kWaitTextStoppingSms}},
    };
    LogIn(true);
    for (const Case &c : cases) {
        main.reset();
        SetUp();
        terminated = 0;
        ShowAndLoad();
        gSmsSenderStarted = c.smsRuns;
        gSmsSenderState = c.smsRuns ? 1 : 0;
        gSmsSenderStop = 0;
        // what the busy window has shown so far (the look below, on the
        // interface thread), for the steps of the exit to wait on
        std::atomic<bool> sawSms{false}, sawBackup{false}, sawExiting{false};
        // waits (10 s at most) until the busy window has shown what it says now
        const auto untilSeen = [](const std::atomic<bool> &saw) {
            for (int i = 0; i < 2000 && !saw.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        // a sender that answers the stop once its text has been shown
        std::thread sender([smsRuns = c.smsRuns, &sawSms, &untilSeen] {
            for (int i = 0; smsRuns && i < 500 && gSmsSenderStop.load() != 1; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (smsRuns) {
                untilSeen(sawSms);
                gSmsSenderStop = 2;
            }
        });
        // the backup, or its absence, lasts until the text of the moment has been shown
        Extensions().backupOnExit = [backupOn = c.backupOn, &sawBackup, &sawExiting, &untilSeen](TransferControl &transfer) {
            if (backupOn) // the real one says nothing with the exit backup off
                transfer.progress(TransferStage::Backup, 0, 0);
            untilSeen(backupOn ? sawBackup : sawExiting);
        };
        QStringList seen;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            const QString text = SharedWaitWindow().text();
            if (SharedWaitWindow().isUp() && !text.isEmpty() && (seen.isEmpty() || seen.last() != text)) {
                seen << text;
                sawSms = sawSms || text == kWaitTextStoppingSms;
                sawBackup = sawBackup || text == gWaitTextBackup;
                sawExiting = sawExiting || text == kWaitTextExiting;
            }
        });
        look.start(5);
        MessageBoxAnswerer yes(Answer::Yes);
        yes.run([&] { main->close(); });
        EXPECT_TRUE(yes.waitUntil([&] { return terminated == 1 && main->runningWorkers() == 0; }));
        sender.join();
        for (const QString &text : c.shown)
            EXPECT_TRUE(seen.contains(text)) << text.toStdString() << " in " << seen.join(" | ").toStdString();
        for (const QString &text : c.notShown)
            EXPECT_FALSE(seen.contains(text)) << text.toStdString() << " in " << seen.join(" | ").toStdString();
    }
    gSmsSenderStarted = false;
    gSmsSenderState = 0;
    gSmsSenderStop = 0;
    Extensions().backupOnExit = {};
}

// The exit's busy window follows the exit backup's upload and offers 跳过,
// which ends the transfer; the exit then goes on.
TEST_F(MainWindowTest, TheExitShowsTheTransfersProgressAndItsSkipEndsIt)
{
    LogIn(true);
    ShowAndLoad();
    std::atomic<bool> skipped{false};
    Extensions().backupOnExit = [&](TransferControl &transfer) {
        // an upload that goes on until it is skipped (at most 20 s)
        for (int i = 1; i <= 2000 && !transfer.skipped(); ++i) {
            if (transfer.progress)
                transfer.progress(TransferStage::Upload, qint64(i) * 64 * 1024, 300LL * 1024 * 1024);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        skipped = transfer.skipped();
    };
    MessageBoxAnswerer yes(Answer::Yes);
    yes.run([&] { main->close(); });
    TFrm_WaitLoading1 &busy = SharedWaitWindow();
    auto *skip = busy.findChild<QPushButton *>(QStringLiteral("BtnSkip"));
    ASSERT_NE(skip, nullptr);
    ASSERT_TRUE(yes.waitUntil([&] { return skip->isVisible(); }));
    EXPECT_TRUE(busy.text().startsWith(QStringLiteral("正在上传备份文件，请稍候......\n已发送 "))) << busy.text().toStdString();
    EXPECT_TRUE(busy.text().contains(QStringLiteral(" / 300.0 MB（"))) << busy.text().toStdString();
    QDir().mkpath(PROPFEE_BINARY_DIR "/screenshots");
    busy.grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/exit-upload-busy.png"));
    QTest::mouseClick(skip, Qt::LeftButton);
    ASSERT_TRUE(yes.waitUntil([&] { return terminated == 1; }));
    EXPECT_TRUE(skipped.load());
    EXPECT_FALSE(skip->isVisible());
    Extensions().backupOnExit = {};
}

TEST(TransferProgressText, SaysWhatGoesOutOfWhat)
{
    using S = TransferStage;
    const QString upload = QStringLiteral("正在上传备份文件，请稍候......\n");
    const QString mail = QStringLiteral("正在发送备份邮件，请稍候......\n");
    const struct {
        S stage;
        qint64 sent, total;
        QString text;
    } cases[] = {
        // "已发送": what the server's side acknowledged, never "已上传" (arrived)
        {S::Upload, 13107200, 314572800, upload + QStringLiteral("已发送 12.5 MB / 300.0 MB（4%）")},
        {S::Mail, 1048576, 0, mail + QStringLiteral("已发送 1.0 MB")},
        {S::Upload, 2097152, 2097152, upload + QStringLiteral("已发送 2.0 MB / 2.0 MB\n等待服务器确认收到......")},
        {S::Backup, 0, 0, gWaitTextBackup},
        // below 1 MB in KB: a small backup does not read "0.0 MB"
        {S::Upload, 7168, 14336, upload + QStringLiteral("已发送 7 KB / 14 KB（50%）")},
        {S::Upload, 14336, 14336, upload + QStringLiteral("已发送 14 KB / 14 KB\n等待服务器确认收到......")},
        {S::Upload, 524288, 3 * 1048576, upload + QStringLiteral("已发送 512 KB / 3.0 MB（16%）")},
        // before a byte went out and with no size known: the connection first
        {S::Mail, 0, 0, mail + QStringLiteral("正在连接服务器......")},
        {S::Upload, 0, 0, upload + QStringLiteral("正在连接服务器......")},
        {S::Upload, 0, 14336, upload + QStringLiteral("已发送 0 KB / 14 KB（0%）")},
        // a failed upload's partial file is being removed: no wait for a receipt
        {S::RemovingPartial, 0, 0, QStringLiteral("正在删除服务器上未传完的文件......")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TransferProgressText(c.stage, c.sent, c.total), c.text) << c.sent << " / " << c.total;
}

// The busy window shows every line of the exit's texts whole: no line is
// broken inside a word ("确认"), each stands on a line of its own.
TEST(TransferProgressText, EachLineStandsWholeInTheBusyWindow)
{
    TFrm_WaitLoading1 &busy = SharedWaitWindow();
    QWidget owner;
    owner.show();
    for (const QString &text : {TransferProgressText(TransferStage::Upload, 14336, 14336),
                                TransferProgressText(TransferStage::Upload, 300LL * 1048576, 300LL * 1048576),
                                TransferProgressText(TransferStage::Mail, 524288, 3 * 1048576),
                                TransferProgressText(TransferStage::Mail, 0, 0),
                                TransferProgressText(TransferStage::RemovingPartial, 0, 0)}) {
        ShowBusy(&owner, true, text);
        QLabel *label = nullptr;
        for (QLabel *l : busy.findChildren<QLabel *>())
            if (l->text() == text)
                label = l;
        ASSERT_NE(label, nullptr) << text.toStdString();
        const QFontMetrics metrics(label->font());
        for (const QString &line : text.split(u'\n'))
            EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
        ShowBusy(&owner, false);
    }
}

} // namespace

namespace {

// The shut-down alone, the main window's part played by its hooks; what
// each hook was asked, in order.
struct ShutdownAlone {
    ShutdownAlone()
    {
        ShutdownHooks hooks;
        hooks.setIdleLock = [this](bool on) { seen << (on ? "idle lock on" : "idle lock off"); };
        hooks.confirmExit = [this] {
            seen << "asked";
            if (duringQuestion)
                duringQuestion();
            QCoreApplication::processEvents(); // the question's own loop
            return yes;
        };
        hooks.showMessage = [this](const QString &text) { seen << "message " + text; };
        hooks.showBusy = [this](bool on, const QString &text) { seen << (on ? "busy " + text : "busy off"); };
        hooks.interruptWork = [this] {
            seen << "interrupt";
            interrupted = true;
        };
        // the interrupted work takes a few looks to end
        hooks.otherWorks = [this] {
            if (works)
                return works();
            return !interrupted.load() || ++looksAfterInterrupt < 5 ? 1 : 0;
        };
        hooks.services = [this] {
            MainWindowServices s;
            s.clockMs = [this] { return clockMs ? clockMs() : QDateTime::currentMSecsSinceEpoch(); };
            s.terminate = [this] { ++terminated; };
            return s;
        };
        hooks.finished = [this] { seen << "finished"; };
        shutdown = std::make_unique<MainShutdown>(&window, workers, std::move(hooks));
    }
    bool close()
    {
        QCloseEvent event;
        shutdown->onClose(&event);
        return event.isAccepted();
    }

    QWidget window;
    WindowWorkers workers{&window};
    std::unique_ptr<MainShutdown> shutdown;
    QStringList seen;
    bool yes = false;
    std::function<void()> duringQuestion;
    std::atomic<bool> interrupted{false};
    std::atomic<int> looksAfterInterrupt{0};
    int terminated = 0;
    // when set: how many works still run, and the services' clock
    std::function<int()> works;
    std::function<qint64()> clockMs;
};

} // namespace

// 否 gives the idle lock back and shows the answer that came meanwhile; 是
// ends the interruptible work at once, waits for the rest, keeps its busy
// window on to the end and tells the program to end once.
TEST(MainShutdownAlone, NoKeepsTheProgramAndYesInterruptsWaitsAndEnds)
{
    ShutdownAlone s;
    s.duringQuestion = [&] { s.shutdown->showAnswer(QStringLiteral("压缩成功！")); };
    EXPECT_FALSE(s.close());
    EXPECT_EQ(s.seen, QStringList({"idle lock off", "asked", "idle lock on", "message 压缩成功！"}));

    s.seen.clear();
    s.yes = true;
    EXPECT_FALSE(s.close()); // the window stays until the end
    EXPECT_TRUE(WaitFor([&] { return s.seen.contains("finished"); }));
    EXPECT_EQ(s.seen, QStringList({"idle lock off", "asked", "idle lock off", "interrupt",
                                   "busy " + kWaitTextExiting, "finished"}));
    EXPECT_GE(s.looksAfterInterrupt.load(), 5); // the rest was waited for
    EXPECT_EQ(s.terminated, 1);
    EXPECT_TRUE(s.shutdown->done());
    EXPECT_TRUE(s.close()); // the end's own close goes through
    s.shutdown->showAnswer(QStringLiteral("刷新成功！"));
    QTest::qWait(50);
    EXPECT_FALSE(s.seen.contains("message 刷新成功！"));
}

// Work deaf to the exit, still running when the wait for it ends (each look
// of the shut-down a second later on its clock), is cut off from the
// databases before the exit backup: during the backup that work's write is
// refused while the backup's own goes in, so the backup holds what the
// database keeps, and the shut-down counts the work cut off (the process
// then ends with it). Work that ends within the bound is not cut off.
TEST(MainShutdownAlone, WorkStillRunningAtTheBoundIsCutOffBeforeTheExitBackup)
{
    struct Case {
        const char *name;
        bool deaf;
    } cases[] = {{"work deaf to the exit", true}, {"work that ends within the bound", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.db"));
        SqlConnection::openFile(path, true).execScript("create table t(v text)");
        const auto write = [path](const QString &v) -> QString {
            try {
                SqlConnection::openFile(path).exec("insert into t values(?)", {v});
                return {};
            } catch (const SqlError &e) {
                return e.message();
            }
        };
        ShutdownAlone s;
        std::atomic<qint64> now{0};
        std::atomic<int> looks{0};
        s.works = [&] { return c.deaf || ++looks < 3 ? 1 : 0; };
        s.clockMs = [&now] { return now += 1000; };
        s.yes = true;
        int cutOff = -1;
        QString workWrote = QStringLiteral("not tried"), backupWrote = QStringLiteral("not tried");
        Extensions().backupOnExit = [&](TransferControl &) {
            cutOff = s.shutdown->worksCutOff();
            workWrote = std::async(std::launch::async, write, QStringLiteral("work")).get();
            backupWrote = write(QStringLiteral("backup"));
        };
        EXPECT_FALSE(s.close());
        EXPECT_TRUE(WaitFor([&] { return s.seen.contains("finished"); }));
        Extensions().backupOnExit = {};
        EXPECT_EQ(cutOff, c.deaf ? 1 : 0);
        EXPECT_EQ(s.shutdown->worksCutOff(), c.deaf ? 1 : 0);
        EXPECT_EQ(workWrote, c.deaf ? kCommitsClosedText : QString());
        EXPECT_EQ(backupWrote, QString());
        if (c.deaf) { // waited the whole bound first
            EXPECT_GE(now.load(), kToolExitWaitSeconds * 1000LL);
        }
        EXPECT_EQ(SqlConnection::openFile(path).scalar("select group_concat(v) from t").toString(),
                  c.deaf ? QStringLiteral("backup") : QStringLiteral("work,backup"));
    }
}
