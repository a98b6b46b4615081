// Every command of the main window, run by an administrator: each opens its
// window or does its action, none says "该功能尚未安装！" (the main window's
// answer to a command whose window was left out of a build), and every
// extension point the windows call through is filled in the program.
#include "programwindow.h"

#include "receipts/ui/entry/frm_ss_saleinfo1.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "shell/welcome/frm_xt_warnlist.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace {

const QString kNotInstalled = QStringLiteral("该功能尚未安装！");

// Commands whose action leaves the test process (the main window closes, a
// program or a browser starts, the clock is set over the network): their
// wiring is checked without running them.
const QStringList kNotRunHere{QStringLiteral("B_B_Close1"), QStringLiteral("B_S_Close2"), QStringLiteral("B_T_Jsq"),
                              QStringLiteral("B_M_URL"),    QStringLiteral("B_T_Sxdnsj"), QStringLiteral("B_T_Azml"),
                              QStringLiteral("B_T_Cwrz")};

class EveryCommand : public ProgramWindowTest {};

TEST_F(EveryCommand, OpensItsWindowOrDoesItsAction)
{
    QStringList notInstalled, silent;
    for (const MainCommand &command : MainCommands()) {
        if (kNotRunHere.contains(command.name))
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
        if (child)
            screenshot(child, QStringLiteral("command-") + command.name);
        closeChildren();
    }
    for (const QString &name : kNotRunHere) {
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

} // namespace
