#pragma once
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;
class Interruption;
class TransferControl;

// Windows of other subsystems attach to the main window's commands here, at
// start-up, so that the shell never includes a window library. A command
// whose window has not been registered tells the operator so and opens
// nothing.

// Creates a child window (owned by `parent`, the main window's MDI area
// host) and returns it unshown; its window title is the command's fixed
// caption.
using ChildWindowFactory = std::function<QWidget *(QWidget *parent)>;

// Creates, shows modally and destroys a dialog owned by `owner`; returns the
// dialog's saved flag (true when it reports a saved change; false otherwise
// and for dialogs that report nothing).
using DialogRunner = std::function<bool(QWidget *owner)>;

void RegisterChildWindow(const QString &commandName, ChildWindowFactory factory);
void RegisterDialog(const QString &commandName, DialogRunner runner);
ChildWindowFactory ChildWindowFor(const QString &commandName);
DialogRunner DialogFor(const QString &commandName);

// Named extension points filled by the subsystems that own them. Each is
// empty until its owner registers it; the main window checks before calling.
struct ShellExtensions {
    // Backup of kind 0 when backup on exit is configured (backup subsystem);
    // its mail and upload report to the control and end when it is skipped.
    std::function<void(TransferControl &transfer)> backupOnExit;
    // Compacts the main database: "压缩成功！" or "压缩失败！"; the
    // interruption (the exit) ends it at once with the data as it was.
    std::function<QString(Interruption &stop)> compactMainDatabase;
    // The manual backup of the 手动备份 command (runs its own worker).
    std::function<void(QWidget *owner)> manualBackup;
    // Re-reads config.ini [Bak_Cfg] after the backup settings were saved.
    std::function<void()> loadBackupSettings;
    // Starts the SMS queue sender thread (the main window sets
    // gSmsSenderStarted first). The thread holds an SmsSenderRun for its
    // loop, serves the queue while gSmsSenderState is 1 and leaves the loop
    // when a stop is requested; the SmsSenderRun then answers with 2.
    std::function<void()> startSmsSender;
    // Balance query at the gateway: updates the SMS status texts and state;
    // returns true when the gateway answered. The interruption (the exit)
    // ends the request at once.
    std::function<bool(Interruption &stop)> smsBalanceQuery;
    // Shows the login window in mode 2 (operator change) or 3 (lock) owned
    // by `owner`; a successful login publishes the new operator.
    std::function<void(QWidget *owner, int mode)> runLogin;
    // The operation log of one bill (modal).
    std::function<void(int billId, int logFlag)> showBillOpLog;
    // The receipts of one house (modal), for the receipt entry's 业主历史收据:
    // the condition over the receipt view ("a.houseid=?") with its values,
    // and the window's caption ("<门牌号>历史收据").
    std::function<void(QWidget *owner, const QString &condition, const QList<QVariant> &params,
                       const QString &caption)>
        showHouseHistory;
    // Creates the welcome page (caption "导航窗口").
    ChildWindowFactory createWelcomePage;
    // Starts the downloaded updater program after the shut-down.
    std::function<void()> startUpgrader;
};

ShellExtensions &Extensions();

// Forgets every registered window and extension (tests start afresh).
void ResetWindowRegistry();
