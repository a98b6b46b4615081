/*
 * Implements the main window: it wires the ribbon, the bottom tab strip, a six-panel status bar,
 * the idle-lock timer and a MainShutdown, and dispatches every button name through the command
 * table to a child window, a dialog or an action. Slow work (start-up load, tools, SMS balance
 * query) runs on the window's WindowWorkers, and results come back to the window thread through a
 * completion or link.ui callback. ShowBusy counts overlapping busy steps. The destructor waits for
 * running work up to the exit's bound and otherwise ends the process through services_.endProcess.
 */
#include "shell/main/frm_main.h"

#include "core/util/infobox.h"

#include "ui_TFrm_Main.h"

#include "core/config/backupsettings.h"
#include "core/config/exitbackupmark.h"
#include "core/auth/operator.h"
#include "core/globals.h"
#include "core/maintenance/keyrefresh.h"
#include "core/paths.h"
#include "core/settings/loadsettings.h"
#include "shell/dialogs/askbox.h"
#include "core/timesync/sntp.h"
#include "core/util/exceptionlog.h"
#include "core/util/fileutil.h"
#include "core/settings/runtimestate.h"
#include "core/settings/systemsettings.h"
#include "core/startup/processend.h"
#include "shell/dialogs/aboutbox.h"
#include "shell/dialogs/desktopopen.h"
#include "shell/dialogs/elidedlabel.h"
#include "shell/dialogs/waitloading.h"
#include "shell/main/commandtable.h"
#include "shell/main/idlemonitor.h"
#include "shell/main/mainshutdown.h"
#include "shell/main/maintabstrip.h"
#include "shell/main/ribbon.h"
#include "shell/main/statustexts.h"
#include "shell/main/windowregistry.h"
#include "shell/main/windowsizing.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// Busy texts: the time sync and the key refresh share the first; the compaction uses the second.
const QString kWaitRefreshing = QStringLiteral("正在刷新，请稍候......");
const QString kWaitCompacting = QStringLiteral("正在压缩，请稍候......");

// Inside a catch block: what a tool shows when it failed, its failure text
// and on the next line the reason, which the error log keeps too.
QString ToolFailureText(const QString &failedText)
{
    // The runTool, key refresh and compaction catch-all handlers use this, so a thrown tool
    // answers with its failure text and a logged reason.
    return failedText + QStringLiteral("\r\n原因：") + LogCurrentException(kWindowWorkFailureCode, failedText);
}

// Shown whenever a registry lookup or an Extensions() hook used here is empty.
const QString kNotInstalled = QStringLiteral("该功能尚未安装！");

// Set by the constructor; the destructor clears it only while it still points at that window. Read
// by MainWindow() and the free ActivateOrCloseMainTab.
TFrm_Main *gMainWindow = nullptr;

} // namespace

// Dialogs of the shell itself attach to their commands like any other.
void RegisterShellDialogs()
{
    // An earlier registration under the same name is kept. The runner returns false, so
    // runDialogCommand treats the dialog as not saved.
    if (!DialogFor(QStringLiteral("B_M_About"))) {
        RegisterDialog(QStringLiteral("B_M_About"), [](QWidget *owner) {
            TFrm_About about(owner);
            about.exec();
            return false;
        });
    }
}

// nullptr before the main window is constructed and after it is destroyed.
TFrm_Main *MainWindow()
{
    return gMainWindow;
}

// Without a main window the call is a no-op.
void ActivateOrCloseMainTab(int flag, const QString &caption)
{
    if (gMainWindow)
        gMainWindow->ActivateOrCloseMainTab(flag, caption);
}

// Without a registered hook, the not-installed notice is shown instead.
void ShowBillOpLog(int billId, int logFlag)
{
    if (Extensions().showBillOpLog)
        Extensions().showBillOpLog(billId, logFlag);
    else
        ShowInfoBox(kNotInstalled);
}

TFrm_Main::TFrm_Main(QWidget *parent) : QMainWindow(parent), ui(std::make_unique<Ui::TFrm_Main>())
{
    // Must come before anything below touches ui->mdiArea, ui->cxPageControl1 or the status bar.
    ui->setupUi(this);
    gMainWindow = this;
    RegisterShellDialogs();

    // Default services wrap the core functions. services() hands out a reference, so they can be
    // replaced before the window is shown; workers copy them when they start.
    services_.loadSystemSettings = [] { return LoadSystemSettings(); };
    services_.loadReceiptDefaults = [](const QString &operatorName) { LoadReceiptDefaults(operatorName); };
    services_.syncComputerTime = [] { return SyncComputerTime(); };
    services_.refreshKeysOrNameCodes = [](int mode) { return RefreshKeysOrNameCodes(mode); };
    services_.clearTmpFolder = [] { ClearTmpFolder(); };
    // quit() does nothing outside the application's loop (a window test);
    // the program's run ends its loop without closing the windows instead.
    services_.terminate = [] { QCoreApplication::quit(); };
    services_.today = [] { return QDate::currentDate(); };
    services_.clockMs = MonotonicMs;
    // Called only from the destructor, with the number of works still running or cut off and the
    // seconds since the shut-down began.
    services_.endProcess = [](int works, int waitedSeconds) {
        EndProcessNow(ProcessEndLogText(works, waitedSeconds));
    };

    setWindowIcon(ApplicationIcon());
    ribbon_ = new MainRibbon(this);
    setMenuWidget(ribbon_);
    // Ribbon clicks arrive as button object names and take the same path as every other command.
    connect(ribbon_, &MainRibbon::commandTriggered, this, &TFrm_Main::RunCommand);

    tabStrip_ = new MainTabStrip(ui->mdiArea, ui->cxPageControl1, this);
    ShutdownHooks hooks;
    // The shut-down switches the idle lock through this hook, which maps to SetTimersEnabled.
    hooks.setIdleLock = [this](bool on) { SetTimersEnabled(on); };
    // While work runs the window is disabled behind the busy window: the
    // question then stands on its own (the busy window steps back while it
    // is open), so that it takes the click.
    hooks.confirmExit = [this] { return AskYesNo(isEnabled() ? this : nullptr, QStringLiteral("是否确定退出系统？")); };
    hooks.showMessage = [this](const QString &text) { ShowMessageText(text); };
    hooks.showBusy = [this](bool on, const QString &text) { ShowBusy(on, text); };
    // Captures the shared Interruption by value; the compaction and the balance query hold the
    // same object, so interrupt() reaches them.
    hooks.interruptWork = [stop = interruption_] { stop->interrupt(); };
    // the shut-down's own worker is one of them
    hooks.otherWorks = [] { return WindowWorkers::runningEverywhere() - 1; };
    // Returns a copy of the services as they are when the shut-down asks.
    hooks.services = [this] { return services_; };
    hooks.finished = [this] { emit shutdownFinished(); };
    shutdown_ = new MainShutdown(this, workers_, std::move(hooks));

    // Stretch per panel. Code here fills 0 with the ready text, 1 with the SMS state, 2 with the
    // install folder, 3 with the date, 4 with the operator and 5 with the web site.
    static const int stretch[6] = {1, 2, 2, 2, 1, 2};
    QStatusBar *bar = ui->dxRibbonStatusBar1;
    bar->setStyleSheet(QStringLiteral("QStatusBar { background: #dfe9f5; border-top: 1px solid #a9bfd6; }"
                                      "QStatusBar::item { border: none; }"
                                      "QStatusBar QLabel { color: #1e3a5f; padding: 1px 6px;"
                                      "  border-right: 1px solid #b8c9dc; }"));
    for (int i = 0; i < 6; ++i) {
        // The date panel keeps its whole text; the others give way, shortened
        // with "…" (the folder in its middle, so that its last part stays).
        panels_[i] = i == 3 ? new QLabel(bar) : new ElidedLabel(bar, i == 2 ? Qt::ElideMiddle : Qt::ElideRight);
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // An Ignored horizontal policy lets a panel shrink below its text width, so the elided
        // labels can shorten.
        panels_[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The window filters clicks on its own panels; see eventFilter.
        panels_[i]->installEventFilter(this);
        bar->addWidget(panels_[i], stretch[i]);
    }
    // The date panel alone takes its preferred width, so its text is never cut.
    panels_[3]->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    panels_[0]->setText(QStringLiteral("就绪"));
    // These three are the panels that eventFilter turns into commands.
    for (int i : {1, 2, 5})
        panels_[i]->setCursor(Qt::PointingHandCursor);

    lockTimer_ = new QTimer(this);
    lockTimer_->setObjectName(QStringLiteral("LockTM"));
    // 10000 ms: every 10 seconds LockTMTimer asks whether the idle lock is due.
    lockTimer_->setInterval(10000);
    connect(lockTimer_, &QTimer::timeout, this, &TFrm_Main::LockTMTimer);
    idle_ = new IdleMonitor(this);

    // The SMS sender and the gateway client change the SMS texts from any
    // thread; the panel follows on this window's thread.
    SetSmsStatusListener([post = workers_.progressPoster(), this] { post([this] { RefreshSmsPanel(); }); });
}

TFrm_Main::~TFrm_Main()
{
    // Work still running, of this window or of another (the shut-down's last
    // step, a tool that does not answer an interruption), may synchronise
    // with the windows: it is waited for until the exit's bound, never
    // longer. What runs on past it ends with the process, at once and
    // without taking a window or an object from under it (EndProcessNow,
    // which leaves nothing behind); so does work the exit cut off from the
    // databases, even when it has ended since: what it did after the cut is
    // not kept.
    QDeadlineTimer until = shutdown_->started() ? shutdown_->workDeadline()
                                                : QDeadlineTimer(kToolExitWaitSeconds * 1000LL);
    // The wait never drops below kExitEndGraceMs, even when the shut-down's deadline has almost
    // passed.
    if (until.remainingTime() < kExitEndGraceMs)
        until = QDeadlineTimer(kExitEndGraceMs);
    const bool allEnded = WindowWorkers::waitForEveryWindow(until);
    const int cutOff = shutdown_->worksCutOff();
    // Ends the process if work is still running or any work was cut off. The reported count is the
    // larger of the two, e.g. 1 running and 2 cut off reports 2.
    if ((!allEnded || cutOff > 0) && services_.endProcess)
        services_.endProcess(std::max(WindowWorkers::runningEverywhere(), cutOff),
                             int(shutdown_->msSinceStart() / 1000));
    // After the wait: the listener is removed and posted events are dropped, so no queued panel
    // refresh reaches a destroyed window.
    workers_.waitForAll();
    SetSmsStatusListener({});
    QCoreApplication::removePostedEvents(this);
    tabStrip_->detach();
    if (gMainWindow == this)
        gMainWindow = nullptr;
}

QMdiArea *TFrm_Main::mdiArea() const
{
    return ui->mdiArea;
}

QTabBar *TFrm_Main::tabStrip() const
{
    return ui->cxPageControl1;
}

QLabel *TFrm_Main::statusPanel(int i) const
{
    // An index outside 0..5 gives nullptr.
    return i >= 0 && i < 6 ? panels_[i] : nullptr;
}

// --- messages and threads ---------------------------------------------------------

void TFrm_Main::infoBox(const QString &text)
{
    ShowInfoBox(text);
}

bool TFrm_Main::ask(const QString &text)
{
    return AskYesNo(this, text);
}

void TFrm_Main::runTool(const QString &busyText, std::function<QString()> work, std::function<void()> before,
                        std::function<void()> after)
{
    // `before` runs on the window thread before the busy window appears.
    if (before)
        before();
    ShowBusy(true, busyText);
    // toolStarted and the toolEnded on the worker thread form a pair, so the shut-down knows
    // whether a tool is still running.
    shutdown_->toolStarted();
    // Shared by the worker, which writes it, and the completion, which reads it after the worker
    // has ended.
    auto result = std::make_shared<QString>();
    MainShutdown *shutdown = shutdown_;
    workers_.start(
        QString(),
        [shutdown, work = std::move(work), result](const WorkerLink &) {
            // A tool that throws says so, with the reason, like any failure.
            try {
                *result = work();
            } catch (...) {
                *result = ToolFailureText(kWindowWorkFailedText);
            }
            // Reached after a thrown tool too, because the catch above takes every exception.
            shutdown->toolEnded(); // the shut-down may go on
        },
        [this, result, after = std::move(after)] {
            // Order: busy off, then `after`, then the answer through the shut-down, which may hold
            // it back while the exit is in progress.
            ShowBusy(false, QString());
            if (after)
                after();
            shutdown_->showAnswer(*result);
        });
}

// --- commands -----------------------------------------------------------------------

void TFrm_Main::RunCommand(const QString &name)
{
    const MainCommand *c = FindCommand(name);
    // Names missing from the table are ignored without a message.
    if (!c)
        return;
    // The check comes before any window is looked up, so a refused command creates nothing.
    if (!PassesCheck(*c)) {
        infoBox(RefusalText(*c));
        return;
    }
    switch (c->kind) {
    case CommandKind::ChildWindow:
        openChildCommand(*c);
        break;
    case CommandKind::Dialog:
        runDialogCommand(*c);
        break;
    case CommandKind::Action:
        runAction(c->name);
        break;
    }
}

void TFrm_Main::openChildCommand(const MainCommand &c)
{
    // A second click activates the open window by its caption. Only on this path is
    // ReceiptWindowOpen set, which OpenPrefilledReceipt relies on.
    if (ActivateChildWindow(c.windowCaption)) {
        if (c.name == QLatin1String("B_Y_NewShd"))
            ReceiptWindowOpen = true;
        return;
    }
    const ChildWindowFactory factory = ChildWindowFor(c.name);
    if (!factory) {
        infoBox(kNotInstalled);
        return;
    }
    // A factory that returns nullptr leaves nothing to add.
    QWidget *w = factory(ui->mdiArea);
    if (!w)
        return;
    // A title set by the factory is kept; otherwise the table's caption becomes the caption that
    // later activation searches for.
    if (w->windowTitle().isEmpty())
        w->setWindowTitle(c.windowCaption);
    AddChildWindow(w);
}

void TFrm_Main::runDialogCommand(const MainCommand &c)
{
    const DialogRunner runner = DialogFor(c.name);
    if (!runner) {
        infoBox(kNotInstalled);
        return;
    }
    if (c.name == QLatin1String("B_M_Update"))
        gUpdateMode = 1; // opened by the command: a finished download closes the program
    // Import wizards run with the idle-lock timer stopped; their after-step starts it again.
    const bool lockOff = c.after == CommandAfter::IdleLockOffWhileOpen;
    if (lockOff)
        lockTimer_->stop();
    // `saved` is the runner's return value; only the *IfSaved after-steps look at it.
    const bool saved = runner(this);
    switch (c.after) {
    case CommandAfter::Nothing:
        break;
    case CommandAfter::LoadReceiptDefaults:
        if (services_.loadReceiptDefaults)
            services_.loadReceiptDefaults(CurrentOperator().name);
        break;
    case CommandAfter::ApplySmsSettingsIfSaved:
        if (saved)
            ApplySmsSettings();
        break;
    case CommandAfter::LoadBackupSettingsIfSaved:
        if (saved && Extensions().loadBackupSettings)
            Extensions().loadBackupSettings();
        break;
    case CommandAfter::ReloadIfSaved:
        if (saved) {
            // ReloadFlag 1 makes StartStartupLoad skip its first-load steps (welcome page, receipt
            // defaults, backup notices).
            ReloadFlag = 1;
            StartStartupLoad();
        }
        break;
    case CommandAfter::IdleLockOffWhileOpen:
        lockTimer_->start();
        break;
    }
}

void TFrm_Main::runAction(const QString &name)
{
    using Handler = std::function<void(TFrm_Main *)>;
    // Built once, on the first call. Handlers take the window as a parameter and capture nothing.
    static const QHash<QString, Handler> actions = {
        {QStringLiteral("B_B_Close1"), [](TFrm_Main *m) { m->close(); }},
        {QStringLiteral("B_S_Close2"), [](TFrm_Main *m) { m->close(); }},
        {QStringLiteral("B_D_Yecx"), [](TFrm_Main *m) { m->queryBalance(); }},
        {QStringLiteral("B_T_Sdbf"),
         [](TFrm_Main *m) {
             if (Extensions().manualBackup)
                 Extensions().manualBackup(m);
             else
                 m->infoBox(kNotInstalled);
         }},
        {QStringLiteral("B_T_Yssj"), [](TFrm_Main *m) { m->StartCompaction(); }},
        {QStringLiteral("B_T_Sxzjz"),
         [](TFrm_Main *m) {
             // RefreshMode is read by StartKeyRefresh and passed to refreshKeysOrNameCodes: 0 for
             // this button, 1 for the next.
             m->RefreshMode = 0;
             m->StartKeyRefresh();
         }},
        {QStringLiteral("B_T_Sxspm"),
         [](TFrm_Main *m) {
             m->RefreshMode = 1;
             m->StartKeyRefresh();
         }},
        {QStringLiteral("B_T_Sxdnsj"), [](TFrm_Main *m) { m->StartTimeSync(); }},
        {QStringLiteral("B_T_Azml"), [](TFrm_Main *m) { m->openFolder(gExeDir); }},
        {QStringLiteral("B_T_Cwrz"), [](TFrm_Main *m) { m->openFolder(ExePath(QStringLiteral("ErrorLog"))); }},
        {QStringLiteral("B_T_Jsq"), [](TFrm_Main *m) { m->startCalculator(); }},
        {QStringLiteral("B_C_Cd"), [](TFrm_Main *m) { m->ui->mdiArea->cascadeSubWindows(); }},
        {QStringLiteral("B_C_Pp"), [](TFrm_Main *m) { m->tabStrip_->tile(); }},
        {QStringLiteral("B_C_Pltb"), [](TFrm_Main *m) { m->tabStrip_->arrangeIcons(); }},
        {QStringLiteral("B_C_Qbgb"), [](TFrm_Main *m) { m->closeAllChildren(); }},
        {QStringLiteral("B_C_Qbzxh"), [](TFrm_Main *m) { m->tabStrip_->minimizeAll(); }},
        {QStringLiteral("B_M_Zswj"), [](TFrm_Main *m) { m->OpenHelpFile(); }},
        {QStringLiteral("B_M_URL"), [](TFrm_Main *m) { m->openWebSite(); }},
        {QStringLiteral("B_S_ChangeOP"), [](TFrm_Main *m) { m->changeOperator(false); }},
        {QStringLiteral("B_S_Lock"), [](TFrm_Main *m) { m->changeOperator(true); }},
    };
    // An Action name missing from this hash does nothing.
    const auto it = actions.constFind(name);
    if (it != actions.constEnd())
        (*it)(this);
}

void TFrm_Main::changeOperator(bool lockMode)
{
    // The welcome page counts as one subwindow, so with one window open the change goes ahead.
    // Lock mode skips this test.
    if (!lockMode && ui->mdiArea->subWindowList().size() >= 2) {
        infoBox(QStringLiteral("请先关闭除【导航窗口】外的所有子窗口！"));
        return;
    }
    if (!Extensions().runLogin) {
        infoBox(kNotInstalled);
        return;
    }
    // Stopped so the idle lock cannot fire while the login window is open.
    lockTimer_->stop();
    // Cleared first, so a true from the previous login cannot count as this login's success.
    gLoggedIn = false;
    // Mode 3 for locking, 2 for changing the operator.
    Extensions().runLogin(this, lockMode ? 3 : 2);
    if (gLoggedIn) {
        ReloadFlag = 1;
        StartStartupLoad(); // switches the idle lock on again at its end
    } else if (!shutdown_->started()) {
        // Cancelled: the previous operator stays, and so does the idle lock.
        lockTimer_->start();
    }
}

void TFrm_Main::queryBalance()
{
    // Checks in order: SMS enabled, password readable, account and password set, query hook
    // installed; the first failure is shown and ends the call.
    const SystemSettings s = CurrentSettings();
    if (!s.smsEnabled) {
        infoBox(QStringLiteral("请在系统设置中开启短信功能！"));
        return;
    }
    if (const QString unreadable = SmsPasswordUnreadableText(s); !unreadable.isEmpty()) {
        infoBox(unreadable + QStringLiteral("，请放回原来的 secret.key，或在短信参数设置中重新输入密码！"));
        return;
    }
    if (s.smsAccount.isEmpty() || s.smsPassword.isEmpty()) {
        infoBox(QStringLiteral("请在短信参数设置中设置账号和密码！"));
        return;
    }
    if (!Extensions().smsBalanceQuery) {
        infoBox(kNotInstalled);
        return;
    }
    startBalanceQuery(true);
}

void TFrm_Main::startBalanceQuery(bool report)
{
    // The gateway may take its whole time-out: never on this thread.
    ShowBusy(true, gWaitTextLoading);
    // Stays false if the query throws; the completion then reports the current SMS status text
    // instead.
    auto answered = std::make_shared<bool>(false);
    workers_.start(
        QString(),
        [answered, stop = interruption_](const WorkerLink &) {
            try {
                *answered = Extensions().smsBalanceQuery(*stop);
            } catch (...) {
                LogCurrentException(kWindowWorkFailureCode, QStringLiteral("查询短信余额失败："));
            }
        },
        [this, report, answered] {
            ShowBusy(false, QString());
            // The query may have changed the SMS status texts, so the panel is refreshed even
            // without `report`.
            RefreshSmsPanel();
            if (report)
                shutdown_->showAnswer(*answered ? QStringLiteral("查询成功！请在底部状态栏中查看【剩余条数】！")
                                                : CurrentSmsStatus().status);
        });
}

void TFrm_Main::closeAllChildren()
{
    if (ask(QStringLiteral("是否确定全部关闭当前子窗口？")))
        tabStrip_->closeAll();
}

void TFrm_Main::openFolder(const QString &path)
{
    OpenLocalPath(path);
}

void TFrm_Main::openWebSite()
{
    OpenAddress(QUrl(gOfficialUrl));
}

void TFrm_Main::startCalculator()
{
    // Candidate calculator programs, passed in this order.
    StartFirstProgram({QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
                       QStringLiteral("mate-calc"), QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc")});
}

void TFrm_Main::OpenHelpFile()
{
    const QString path = HelpFilePath();
    if (path.isEmpty())
        infoBox(QStringLiteral("使用说明文件不存在！"));
    else
        OpenLocalPath(path);
}

// --- child windows and tabs -----------------------------------------------------

bool TFrm_Main::ActivateChildWindow(const QString &caption)
{
    return tabStrip_->activate(caption);
}

QMdiSubWindow *TFrm_Main::AddChildWindow(QWidget *window)
{
    return tabStrip_->addWindow(window, windowIcon());
}

void TFrm_Main::AddChildTab()
{
    tabStrip_->addTabFor(nullptr);
}

void TFrm_Main::ActivateOrCloseMainTab(int flag, const QString &caption)
{
    tabStrip_->activateOrClose(flag, caption);
}

void TFrm_Main::OpenPrefilledReceipt()
{
    // Cleared first, so only an activation during this RunCommand marks the receipt window as
    // open.
    ReceiptWindowOpen = false;
    RunCommand(QStringLiteral("B_Y_NewShd"));
    if (!ReceiptWindowOpen)
        return;
    QMdiSubWindow *sub = ui->mdiArea->currentSubWindow();
    if (!sub || !sub->widget())
        return;
    // The first action with this text, in any menu named Pop_CopyData of the active window's
    // widget, is triggered, and the search stops there.
    for (QMenu *menu : sub->widget()->findChildren<QMenu *>(QStringLiteral("Pop_CopyData"))) {
        for (QAction *a : menu->actions()) {
            if (a->text() == QStringLiteral("复制单据")) {
                a->trigger();
                return;
            }
        }
    }
}

// --- start-up load, status bar, SMS state ---------------------------------------------

void TFrm_Main::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Show events repeat (e.g. after a minimise), but the start-up load and the SMS sender start
    // only once.
    if (shown_)
        return;
    shown_ = true;
    StartStartupLoad();
    if (Extensions().startSmsSender) {
        gSmsSenderStarted = true; // before the thread runs: the shut-down then waits for it
        Extensions().startSmsSender();
    }
}

void TFrm_Main::StartStartupLoad()
{
    // True only until a reload sets ReloadFlag to 1; nothing here sets it back to 0.
    const bool firstLoad = ReloadFlag == 0;
    ShowBusy(true, gWaitTextLoading);
    // Services and operator name are copied on the window thread; the worker reaches window state
    // only through link.ui.
    const MainWindowServices services = services_;
    const QString operatorName = CurrentOperator().name; // the worker reads no operator global
    workers_.start(QString(), [this, firstLoad, services, operatorName](const WorkerLink &link) {
        bool completed = false;
        try {
            // A missing settings loader counts as a successful load.
            const bool loaded = services.loadSystemSettings ? services.loadSystemSettings() : true;
            if (loaded) {
                if (firstLoad) {
                    if (services.loadReceiptDefaults)
                        services.loadReceiptDefaults(operatorName);
                    link.ui([this] { OpenWelcomePage(); });
                    // what the last exit's backup could not send, and an exit
                    // backup a run before this one did not record, told once
                    const QString missed = TakeMissedExitBackupsAndMarkThisRun();
                    QStringList told{TakeUnsentBackupNotice(), missed};
                    // Empty notices are dropped: with both empty nothing is shown; with one
                    // non-empty it is shown alone, and two are joined by a line break.
                    told.removeAll(QString());
                    if (!told.isEmpty())
                        link.ui([this, text = told.join(u'\n')] { shutdown_->showAnswer(text); });
                }
                link.ui([this] {
                    ApplySmsSettings();
                    UpdateCaptionAndStatusBar(); // switches the idle lock on
                });
                completed = true;
            }
        } catch (...) {
            LogCurrentException(kWindowWorkFailureCode, QStringLiteral("加载系统设置失败："));
        }
        // Queued after the try block, so it runs even when the load threw, and the busy step
        // opened above always ends.
        link.ui([this, completed] {
            // A load that stopped early still gives the idle lock back.
            if (!completed && !shutdown_->started())
                lockTimer_->start();
            ShowBusy(false, QString());
            emit startupLoadFinished();
        });
    });
}

void TFrm_Main::OpenWelcomePage()
{
    // An open welcome page is only activated, never created twice.
    if (ActivateChildWindow(kWelcomeCaption))
        return;
    if (!Extensions().createWelcomePage)
        return;
    if (QWidget *w = Extensions().createWelcomePage(ui->mdiArea)) {
        w->setWindowTitle(kWelcomeCaption);
        // keepOpen takes the subwindow returned by AddChildWindow.
        tabStrip_->keepOpen(AddChildWindow(w));
    }
}

void TFrm_Main::ApplySmsSettings()
{
    // The decision depends on the current settings and whether the sender thread was started.
    const SmsStateDecision d = DeriveSmsState(CurrentSettings(), gSmsSenderStarted.load());
    gSmsSenderState.store(d.senderState);
    ReplaceSmsStatus(d.texts);
    RefreshSmsPanel();
    // Started with report false: the outcome only updates the panel, with no message box.
    if (d.queryBalance && Extensions().smsBalanceQuery)
        startBalanceQuery(false);
}

void TFrm_Main::RefreshSmsPanel()
{
    panels_[1]->setText(SmsPanelText(CurrentSmsStatus()));
    // The tooltip repeats the whole text because the label may elide it.
    panels_[1]->setToolTip(panels_[1]->text());
}

void TFrm_Main::UpdateCaptionAndStatusBar()
{
    setWindowTitle(MainWindowCaption(CurrentSettings().softName, gProductName, VersionText()));
    panels_[2]->setText(InstallDirPanelText(QDir::toNativeSeparators(gExeDir)));
    panels_[3]->setText(TodayPanelText(services_.today()));
    panels_[4]->setText(OperatorPanelText(gOperatorName, gOperatorRole));
    panels_[5]->setText(WebsitePanelText(gOfficialUrl));
    for (int i = 1; i < 6; ++i)
        panels_[i]->setToolTip(panels_[i]->text());
    lockTimer_->start();
}

void TFrm_Main::ShowBusy(bool busy, const QString &text)
{
    // Busy steps may overlap (a balance query started by the start-up load):
    // the window stays busy until the last one ends.
    busyCount_ = busy ? busyCount_ + 1 : std::max(0, busyCount_ - 1);
    busy_ = busyCount_ > 0;
    // Every busy-on is passed through (it may change the text); busy-off passes only when the
    // count reaches zero.
    if (busy || !busy_)
        ::ShowBusy(this, busy, text);
}

void TFrm_Main::ShowMessageText(const QString &text)
{
    infoBox(text);
}

// --- tools ---------------------------------------------------------------------------

void TFrm_Main::SetTimersEnabled(bool on)
{
    if (on)
        lockTimer_->start();
    else
        lockTimer_->stop();
}

void TFrm_Main::StartTimeSync()
{
    const auto sync = services_.syncComputerTime;
    // Without a sync service, the tool answers with the failure text.
    runTool(kWaitRefreshing, [sync] { return sync ? sync() : QStringLiteral("刷新失败！"); });
}

void TFrm_Main::StartKeyRefresh()
{
    // Read on the window thread when the tool starts; the worker uses this copy.
    const int mode = RefreshMode;
    const auto refresh = services_.refreshKeysOrNameCodes;
    runTool(kWaitRefreshing, [refresh, mode] {
        QString result = QStringLiteral("刷新失败！");
        try {
            if (refresh)
                result = refresh(mode);
        } catch (...) {
            result = ToolFailureText(QStringLiteral("刷新失败！"));
        }
        // An empty result from the refresh means success.
        return result.isEmpty() ? QStringLiteral("刷新成功！") : result;
    });
}

void TFrm_Main::StartCompaction()
{
    if (!Extensions().compactMainDatabase) {
        infoBox(kNotInstalled);
        return;
    }
    const auto compact = Extensions().compactMainDatabase;
    runTool(
        kWaitCompacting,
        [compact, stop = interruption_] {
            try {
                // The compaction receives the shared Interruption, so the exit can stop it.
                return compact(*stop);
            } catch (...) {
                return ToolFailureText(QStringLiteral("压缩失败！"));
            }
        },
        [this] { SetTimersEnabled(false); },
        [this] {
            // Timers stay off if the exit began during the compaction.
            if (!shutdown_->started())
                SetTimersEnabled(true);
        });
}

void TFrm_Main::LockTMTimer()
{
    // No lock while busy or shutting down, so the lock never interrupts a tool or the exit.
    if (busy_ || shutdown_->started())
        return;
    // The operator's idle-lock minutes and the monitor's idle seconds decide whether the lock is
    // due.
    if (!IdleLockDue(CurrentOperator().personal.idleLockMinutes, idle_->idleSeconds()))
        return;
    // Locks through the same command path as the lock button.
    RunCommand(QStringLiteral("B_S_Lock"));
}

// --- shut-down -----------------------------------------------------------------------

void TFrm_Main::closeEvent(QCloseEvent *event)
{
    // The shut-down object decides whether the close is accepted or ignored.
    shutdown_->onClose(event);
}

void TFrm_Main::StartShutdown()
{
    shutdown_->start();
}

// --- window events ----------------------------------------------------------------------

void TFrm_Main::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The size limit is applied first; then the MDI area's new size is stored in the globals.
    EnforceMinFormSize(this);
    gMainClientWidth = ui->mdiArea->width();
    gMainClientHeight = ui->mdiArea->height();
}

bool TFrm_Main::eventFilter(QObject *watched, QEvent *event)
{
    // A release on panel 1, 2 or 5 runs that panel's command; the event still goes on to the base
    // filter.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == panels_[1])
            RunCommand(QStringLiteral("B_D_Cspz"));
        else if (watched == panels_[2])
            RunCommand(QStringLiteral("B_T_Azml"));
        else if (watched == panels_[5])
            RunCommand(QStringLiteral("B_M_URL"));
    }
    return QMainWindow::eventFilter(watched, event);
}
