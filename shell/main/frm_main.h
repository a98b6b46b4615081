#pragma once
#include "shell/main/mainservices.h"
#include "shell/window/windowworkers.h"
#include "core/util/interruption.h"

#include <QDate>
#include <QMainWindow>

#include <functional>
#include <memory>

class IdleMonitor;
class MainRibbon;
class MainShutdown;
class MainTabStrip;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTabBar;
class QTimer;
struct MainCommand;

namespace Ui {
class TFrm_Main;
}

// The program's main window: ribbon and application menu, child windows in
// an MDI area with a tab strip at the bottom, a six-panel status bar, the
// start-up load, the idle lock, the tool workers and the shut-down.
//
// The numbered controls of forms/TFrm_Main.ui:
//   cxPageControl1      the child-window area with its tab strip (MainTabStrip)
//   dxRibbonStatusBar1  the status bar (operator, SMS state, balance, date)
class TFrm_Main : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrm_Main(QWidget *parent = nullptr);
    ~TFrm_Main() override;

    MainWindowServices &services() { return services_; }

    // Runs a command of the ribbon, the application menu or the welcome page
    // by its button's name, with its check.
    void RunCommand(const QString &name);

    // Brings an open child window of this caption (and its tab) to the front.
    bool ActivateChildWindow(const QString &caption);
    // Adds the tab of the active child window.
    void AddChildTab();
    // Puts a new child window into the MDI area, shows it and adds its tab.
    QMdiSubWindow *AddChildWindow(QWidget *window);
    // Activates (flag 1) or removes (flag 0) the tab of that caption.
    void ActivateOrCloseMainTab(int flag, const QString &caption);
    // The 收据开单 command; when the receipt window was open already, its
    // item "复制单据" loads the pending pre-fill request.
    void OpenPrefilledReceipt();

    void StartStartupLoad();
    void OpenWelcomePage();
    void ApplySmsSettings();
    void RefreshSmsPanel();
    void UpdateCaptionAndStatusBar();
    void ShowBusy(bool busy, const QString &text);
    void ShowMessageText(const QString &text);

    void StartShutdown();
    void StartTimeSync();
    void StartKeyRefresh();
    void StartCompaction();
    void SetTimersEnabled(bool on);
    void LockTMTimer();
    void OpenHelpFile();

    int ReloadFlag = 0;
    int RefreshMode = 0;
    bool ReceiptWindowOpen = false;

    MainRibbon *ribbon() const { return ribbon_; }
    QMdiArea *mdiArea() const;
    QTabBar *tabStrip() const;
    QLabel *statusPanel(int i) const;
    QTimer *lockTimer() const { return lockTimer_; }
    IdleMonitor *idleMonitor() const { return idle_; }
    bool isBusy() const { return busy_; }
    // Number of workers of this window still running.
    int runningWorkers() const { return workers_.running(); }
    // A tool (of the 工具 tab, or a command of another subsystem such as
    // 手动备份): `work` runs on a worker of this window (which waits for its
    // workers before it goes away) behind the busy window, `before` and
    // `after` on this thread around it; its answer is shown once the worker
    // has ended, unless the exit has begun (while the exit question is open
    // it waits for the answer, and is shown after 否). The shut-down waits
    // for running tools within its bound.
    void runTool(const QString &busyText, std::function<QString()> work, std::function<void()> before = {},
                 std::function<void()> after = {});

signals:
    void startupLoadFinished();
    void shutdownFinished();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openChildCommand(const MainCommand &c);
    void runDialogCommand(const MainCommand &c);
    void runAction(const QString &name);
    void infoBox(const QString &text);
    bool ask(const QString &text);

    void changeOperator(bool lockMode);
    void queryBalance();
    // The gateway balance query on a worker behind the busy window; with
    // `report` the outcome is also shown in a message box.
    void startBalanceQuery(bool report);
    void closeAllChildren();
    void openFolder(const QString &path);
    void openWebSite();
    void startCalculator();

    std::unique_ptr<Ui::TFrm_Main> ui;
    MainWindowServices services_;
    MainRibbon *ribbon_ = nullptr;
    QLabel *panels_[6] = {};
    QTimer *lockTimer_ = nullptr;
    IdleMonitor *idle_ = nullptr;
    bool shown_ = false;
    bool busy_ = false;
    int busyCount_ = 0;
    MainTabStrip *tabStrip_ = nullptr; // the child windows and their tabs
    MainShutdown *shutdown_ = nullptr; // the close request and the shut-down
    // Ends the window's interruptible work (a compaction, a gateway request)
    // when the exit begins.
    std::shared_ptr<Interruption> interruption_ = std::make_shared<Interruption>();
    WindowWorkers workers_{this};
};

// For child windows that keep their tab in step themselves (activation: 1,
// close: 0); the main window also does it on its own.
void ActivateOrCloseMainTab(int flag, const QString &caption);

// The operation log of one bill (modal), through its registered window.
void ShowBillOpLog(int billId, int logFlag);

// Registers the shell's own dialogs (关于我们) unless a window is registered.
void RegisterShellDialogs();

// The shown main window, for windows that need it (welcome page, receipt query).
TFrm_Main *MainWindow();
