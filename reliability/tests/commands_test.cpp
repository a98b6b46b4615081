// Every command of the main window, run by an administrator: each opens its
// window or does its action (a child window closes by its 退出 and opens
// again), none says "该功能尚未安装！" (the main window's
// answer to a command whose window was left out of a build), and every
// extension point the windows call through is filled in the program.
#include "programwindow.h"

#include "receipts/ui/entry/frm_ss_saleinfo1.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "shell/welcome/frm_xt_warnlist.h"

#include "shell/grid/datagrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {

const QString kNotInstalled = QStringLiteral("该功能尚未安装！");

class EveryCommand : public ProgramWindowTest {
protected:
    // Closes the child window as its operator does: its 退出 button, or Esc
    // where it has none; true when its frame and its tab are gone.
    bool exitChild(QWidget *child)
    {
        const QString caption = child->windowTitle();
        WaitFor([&] { return child->isEnabled(); }, 10000); // its loads behind the busy window are done
        QAbstractButton *exit = nullptr;
        for (QAbstractButton *b : child->findChildren<QAbstractButton *>())
            if (b->isVisible() && b->text().startsWith(QStringLiteral("退出")))
                exit = b;
        // as the operator's keys reach it: in the active main window
        main()->activateWindow();
        WaitFor([this] { return QApplication::activeWindow() == main(); }, 2000);
        answerer_->run([&] {
            if (exit)
                QTest::mouseClick(exit, Qt::LeftButton);
            else
                QTest::keyClick(child, Qt::Key_Escape);
        });
        QStringList tabs;
        for (int i = 0; i < main()->tabStrip()->count(); ++i)
            tabs << main()->tabStrip()->tabText(i);
        for (QMdiSubWindow *sub : main()->mdiArea()->subWindowList())
            if (sub->windowTitle() == caption)
                return false;
        return !tabs.contains(caption);
    }
};

TEST_F(EveryCommand, OpensItsWindowOrDoesItsAction)
{
    QStringList notInstalled, silent;
    for (const MainCommand &command : MainCommands()) {
        if (kCommandsNotRunHere.contains(command.name))
            continue;
        SCOPED_TRACE(command.name.toStdString());
        // whatever modal window the command opens is looked at and closed
        QString dialogShown;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                if (dialogShown.isEmpty()) {
                    dialogShown = QString::fromLatin1(modal->metaObject()->className());
                    screenshot(modal, QStringLiteral("command-") + command.name);
                }
                if (auto *d = qobject_cast<QDialog *>(modal))
                    d->reject();
                else
                    modal->close();
            }
        });
        closer.start();
        QStringList messages;
        QWidget *child = nullptr;
        if (command.kind == CommandKind::ChildWindow)
            child = openChild(command.name, &messages);
        else
            messages = answerer_->run([&] { main()->RunCommand(command.name); });
        WaitFor([this] { return !main()->isBusy() && main()->runningWorkers() == 0; });
        closer.stop();
        if (messages.contains(kNotInstalled))
            notInstalled << command.name;
        else if (command.kind == CommandKind::ChildWindow && !child && dialogShown.isEmpty())
            silent << command.name + QStringLiteral(" opened no window: ") + messages.join(u'/');
        else if (command.kind == CommandKind::Dialog && dialogShown.isEmpty() && messages.isEmpty())
            silent << command.name + QStringLiteral(" showed nothing");
        if (child) {
            screenshot(child, QStringLiteral("command-") + command.name);
            // its 退出 closes it whole; the command opens it again
            EXPECT_TRUE(exitChild(child));
            QStringList again;
            QWidget *reopened = openChild(command.name, &again);
            WaitFor([this] { return !main()->isBusy() && main()->runningWorkers() == 0; });
            if (!reopened || !reopened->isVisible())
                silent << command.name + QStringLiteral(" did not open again after its 退出");
        }
        closeChildren();
    }
    for (const QString &name : kCommandsNotRunHere) {
        const MainCommand *c = FindCommand(name);
        ASSERT_NE(c, nullptr) << name.toStdString();
        EXPECT_EQ(c->kind, CommandKind::Action) << name.toStdString();
    }
    EXPECT_EQ(silent.join(u'\n').toStdString(), "");
    QStringList unregistered;
    for (const MainCommand &command : MainCommands())
        if ((command.kind == CommandKind::ChildWindow && !ChildWindowFor(command.name))
            || (command.kind == CommandKind::Dialog && !DialogFor(command.name)))
            unregistered << command.name;
    EXPECT_EQ(notInstalled.join(u' ').toStdString(), "");
    EXPECT_EQ(unregistered.join(u' ').toStdString(), "");
}

// The windows reach other subsystems' windows and routines through these;
// an empty one would answer "该功能尚未安装！" (or do nothing) in the program.
TEST_F(EveryCommand, EveryExtensionPointIsFilled)
{
    const ShellExtensions &x = Extensions();
    const QList<std::pair<const char *, bool>> filled{
        {"backupOnExit", bool(x.backupOnExit)},
        {"compactMainDatabase", bool(x.compactMainDatabase)},
        {"manualBackup", bool(x.manualBackup)},
        {"loadBackupSettings", bool(x.loadBackupSettings)},
        {"startSmsSender", bool(x.startSmsSender)},
        {"smsBalanceQuery", bool(x.smsBalanceQuery)},
        {"runLogin", bool(x.runLogin)},
        {"showBillOpLog", bool(x.showBillOpLog)},
        {"showHouseHistory", bool(x.showHouseHistory)},
        {"createWelcomePage", bool(x.createWelcomePage)},
        {"startUpgrader", bool(x.startUpgrader)},
        {"reminder SMS window", bool(RegisteredReminderSmsWindow())},
        {"receipt entry's batch picker", bool(TFrm_SS_SaleInfo1::BatchPicker())},
    };
    for (const auto &[name, set] : filled)
        EXPECT_TRUE(set) << name;
}

// Every child window of the command table: open, 退出 (Esc where it has no
// 退出 button), open again, and it shows its rows. Then 更换操作员 is not
// refused for a window left behind.
TEST_F(EveryCommand, EveryChildWindowOpensAgainAfterItsExitWithItsRows)
{
    addOneRowOfEach();
    // Windows whose list has nothing to show on this database: the arrears
    // of houses without charge items, the receipt entry and the upgrade log
    // (a text, no list).
    const QStringList noRowsHere{QStringLiteral("B_Y_Yzqfmxtj"), QStringLiteral("B_Y_NewShd"),
                                 QStringLiteral("B_M_Updatelog")};
    int windows = 0;
    QStringList faults;
    for (const MainCommand &command : MainCommands()) {
        if (command.kind != CommandKind::ChildWindow)
            continue;
        SCOPED_TRACE(command.name.toStdString());
        ++windows;
        QStringList messages;
        QWidget *child = openChild(command.name, &messages);
        WaitFor([this] { return !main()->isBusy() && main()->runningWorkers() == 0; });
        if (!child) {
            faults << command.name + QStringLiteral(" opened no window");
            continue;
        }
        if (!exitChild(child))
            faults << command.name + QStringLiteral(": 退出 left its window or tab");
        QWidget *again = openChild(command.name, &messages);
        if (!again) {
            faults << command.name + QStringLiteral(" did not open again");
            continue;
        }
        auto *grid = again->findChild<DataGrid *>(QStringLiteral("cxGrid1"));
        WaitFor([&] { return !main()->isBusy() && again->isEnabled() && (!grid || grid->dataRowCount() > 0); }, 10000);
        if (!again->isVisible())
            faults << command.name + QStringLiteral(" opened again without its page");
        else if (!noRowsHere.contains(command.name) && (!grid || grid->dataRowCount() == 0))
            faults << command.name + QStringLiteral(" shows no rows after it opened again");
        screenshot(main(), QStringLiteral("reopened-") + command.name);
        EXPECT_TRUE(exitChild(again));
    }
    EXPECT_EQ(faults.join(u'\n').toStdString(), "");
    EXPECT_EQ(windows, 11);
    // nothing left but the welcome page: 更换操作员 goes on to the login
    int logins = 0;
    Extensions().runLogin = [&logins](QWidget *, int) { ++logins; };
    EXPECT_EQ(answerer_->run([&] { main()->RunCommand(QStringLiteral("B_S_ChangeOP")); }), QStringList());
    EXPECT_EQ(logins, 1);
}

} // namespace
