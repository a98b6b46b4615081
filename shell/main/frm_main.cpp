#include "shell/main/frm_main.h"

#include "core/util/infobox.h"

#include "ui_TFrm_Main.h"

#include "core/auth/operator.h"
#include "core/globals.h"
#include "core/maintenance/keyrefresh.h"
#include "core/net/transfercontrol.h"
#include "core/paths.h"
#include "core/settings/loadsettings.h"
#include "shell/dialogs/askbox.h"
#include "core/timesync/sntp.h"
#include "core/util/fileutil.h"
#include "core/settings/runtimestate.h"
#include "core/settings/systemsettings.h"
#include "shell/dialogs/aboutbox.h"
#include "shell/dialogs/desktopopen.h"
#include "shell/dialogs/waitloading.h"
#include "shell/main/commandtable.h"
#include "shell/main/idlemonitor.h"
#include "shell/main/ribbon.h"
#include "shell/main/statustexts.h"
#include "shell/main/windowregistry.h"
#include "shell/main/windowsizing.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <thread>

namespace {

const QString kWaitRefreshing = QStringLiteral("正在刷新，请稍候......");
const QString kWaitCompacting = QStringLiteral("正在压缩，请稍候......");
const QString kNotInstalled = QStringLiteral("该功能尚未安装！");

// How long the shut-down waits for a tool that is still running (a time
// sync gives up after its own 10 s; a compaction is given this long).
constexpr int kToolExitWaitSeconds = 30;

TFrm_Main *gMainWindow = nullptr;

// The window flags a child window takes when it leaves the maximized state
// (int); without it the frame gets the usual title bar.
const char *const kRestoredFlagsProperty = "restoredWindowFlags";

// Refuses every close of the window it watches: the welcome page stays for as
// long as the program runs, whatever state 层叠 or 平铺 leave it in (the
// main window's end deletes it without closing it).
class CloseRefuser : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Close)
            return QObject::eventFilter(watched, event);
        event->ignore();
        return true;
    }
};

// Keeps a child window's frame and its page one window. Closing the page
// (its 退出, Esc, any close() of it) closes the frame with it, so that no
// empty frame and no dead tab stay behind; a frame that closes (the tab's ×,
// 全部关闭, the page's own close) reports it at once, before its deletion,
// so that its tab goes and its command opens it afresh. The page decides
// first: a close it refuses leaves both as they are.
class ChildCloseLink : public QObject {
public:
    ChildCloseLink(QMdiSubWindow *frame, QWidget *page, std::function<void()> closed)
        : QObject(frame), frame_(frame), page_(page), closed_(std::move(closed))
    {
        frame->installEventFilter(this);
        if (page)
            page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Close || delivering_ || (watched != frame_ && watched != page_))
            return QObject::eventFilter(watched, event);
        // the window itself (and whatever watches it behind this link) first
        delivering_ = true;
        QCoreApplication::sendEvent(watched, event);
        delivering_ = false;
        if (event->isAccepted()) {
            if (watched == page_) {
                if (frame_)
                    frame_->close(); // nothing more while the frame is closing already
            } else {
                closed_();
            }
        }
        return true;
    }

private:
    QPointer<QMdiSubWindow> frame_;
    QPointer<QWidget> page_;
    std::function<void()> closed_;
    bool delivering_ = false;
};

} // namespace

// Dialogs of the shell itself attach to their commands like any other.
void RegisterShellDialogs()
{
    if (!DialogFor(QStringLiteral("B_M_About"))) {
        RegisterDialog(QStringLiteral("B_M_About"), [](QWidget *owner) {
            TFrm_About about(owner);
            about.exec();
            return false;
        });
    }
}

TFrm_Main *MainWindow()
{
    return gMainWindow;
}

void ActivateOrCloseMainTab(int flag, const QString &caption)
{
    if (gMainWindow)
        gMainWindow->ActivateOrCloseMainTab(flag, caption);
}

void ShowBillOpLog(int billId, int logFlag)
{
    if (Extensions().showBillOpLog)
        Extensions().showBillOpLog(billId, logFlag);
    else
        ShowInfoBox(kNotInstalled);
}

TFrm_Main::TFrm_Main(QWidget *parent) : QMainWindow(parent), ui(std::make_unique<Ui::TFrm_Main>())
{
    ui->setupUi(this);
    gMainWindow = this;
    RegisterShellDialogs();

    services_.loadSystemSettings = [] { return LoadSystemSettings(); };
    services_.loadReceiptDefaults = [] { LoadReceiptDefaults(); };
    services_.syncComputerTime = [] { return SyncComputerTime(); };
    services_.refreshKeysOrNameCodes = [](int mode) { return RefreshKeysOrNameCodes(mode); };
    services_.clearTmpFolder = [] { ClearTmpFolder(); };
    services_.terminate = [] { QCoreApplication::quit(); };
    services_.today = [] { return QDate::currentDate(); };
    services_.clockMs = MonotonicMs;

    setWindowIcon(ApplicationIcon());
    ribbon_ = new MainRibbon(this);
    setMenuWidget(ribbon_);
    connect(ribbon_, &MainRibbon::commandTriggered, this, &TFrm_Main::RunCommand);

    ui->mdiArea->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    ui->mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ui->mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(ui->mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *sub) {
        if (sub)
            ActivateOrCloseMainTab(1, sub->windowTitle());
    });

    QTabBar *tabs = ui->cxPageControl1;
    tabs->setShape(QTabBar::RoundedSouth);
    tabs->setDrawBase(true);
    tabs->setExpanding(false);
    tabs->setElideMode(Qt::ElideRight);
    tabs->setStyleSheet(QStringLiteral(
        "QTabBar { background: #dfe9f5; }"
        "QTabBar::tab { padding: 3px 14px; min-width: 60px; border: 1px solid #a9bfd6; border-top: none;"
        "  background: #eaf1f9; color: #1e3a5f; margin-right: 1px; }"
        "QTabBar::tab:selected { background: white; font-weight: bold; }"));
    connect(tabs, &QTabBar::currentChanged, this, &TFrm_Main::onTabChanged);
    // a click on the tab that is current already brings its window forward too
    connect(tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index == ui->cxPageControl1->currentIndex())
            onTabChanged(index);
    });

    static const int stretch[6] = {1, 2, 2, 2, 1, 2};
    QStatusBar *bar = ui->dxRibbonStatusBar1;
    bar->setStyleSheet(QStringLiteral("QStatusBar { background: #dfe9f5; border-top: 1px solid #a9bfd6; }"
                                      "QStatusBar::item { border: none; }"
                                      "QStatusBar QLabel { color: #1e3a5f; padding: 1px 6px;"
                                      "  border-right: 1px solid #b8c9dc; }"));
    for (int i = 0; i < 6; ++i) {
        panels_[i] = new QLabel(bar);
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panels_[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        panels_[i]->installEventFilter(this);
        bar->addWidget(panels_[i], stretch[i]);
    }
    // The date panel keeps its whole text; the others give way.
    panels_[3]->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    panels_[0]->setText(QStringLiteral("就绪"));
    for (int i : {1, 2, 5})
        panels_[i]->setCursor(Qt::PointingHandCursor);

    lockTimer_ = new QTimer(this);
    lockTimer_->setObjectName(QStringLiteral("LockTM"));
    lockTimer_->setInterval(10000);
    connect(lockTimer_, &QTimer::timeout, this, &TFrm_Main::LockTMTimer);
    idle_ = new IdleMonitor(this);

    // The SMS sender and the gateway client change the SMS texts from any
    // thread; the panel follows on this window's thread.
    SetSmsStatusListener([this] { QMetaObject::invokeMethod(this, [this] { RefreshSmsPanel(); }, Qt::QueuedConnection); });
}

TFrm_Main::~TFrm_Main()
{
    // A worker still running synchronises with this window: let it finish.
    workers_.waitForAll();
    SetSmsStatusListener({});
    QCoreApplication::removePostedEvents(this);
    // every child window, also one closed and waiting for its deletion (no
    // longer listed by the area)
    for (QMdiSubWindow *sub : ui->mdiArea->findChildren<QMdiSubWindow *>())
        disconnect(sub, nullptr, this, nullptr);
    disconnect(ui->mdiArea, nullptr, this, nullptr);
    disconnect(ui->cxPageControl1, nullptr, this, nullptr);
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
    if (before)
        before();
    ShowBusy(true, busyText);
    ++toolsRunning_;
    auto result = std::make_shared<QString>();
    workers_.start(
        QString(),
        [this, work = std::move(work), result](const WorkerLink &) {
            try {
                *result = work();
            } catch (...) {
                result->clear();
            }
            --toolsRunning_; // the shut-down may go on
        },
        [this, result, after = std::move(after)] {
            ShowBusy(false, QString());
            if (after)
                after();
            // A tool that ends during the shut-down says nothing: its box
            // would outlive the window. Otherwise the answer is shown once
            // the worker has gone, so no thread waits for its OK.
            if (shutdownStarted_ || result->isEmpty())
                return;
            QTimer::singleShot(0, this, [this, text = *result] {
                if (!shutdownStarted_)
                    ShowMessageText(text);
            });
        });
}

// --- commands -----------------------------------------------------------------------

void TFrm_Main::RunCommand(const QString &name)
{
    const MainCommand *c = FindCommand(name);
    if (!c)
        return;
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
    QWidget *w = factory(ui->mdiArea);
    if (!w)
        return;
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
    const bool lockOff = c.after == CommandAfter::IdleLockOffWhileOpen;
    if (lockOff)
        lockTimer_->stop();
    const bool saved = runner(this);
    switch (c.after) {
    case CommandAfter::Nothing:
        break;
    case CommandAfter::LoadReceiptDefaults:
        if (services_.loadReceiptDefaults)
            services_.loadReceiptDefaults();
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
        {QStringLiteral("B_C_Pp"), [](TFrm_Main *m) { m->tileChildren(); }},
        {QStringLiteral("B_C_Pltb"), [](TFrm_Main *m) { m->arrangeIcons(); }},
        {QStringLiteral("B_C_Qbgb"), [](TFrm_Main *m) { m->closeAllChildren(); }},
        {QStringLiteral("B_C_Qbzxh"), [](TFrm_Main *m) { m->minimizeAllChildren(); }},
        {QStringLiteral("B_M_Zswj"), [](TFrm_Main *m) { m->OpenHelpFile(); }},
        {QStringLiteral("B_M_URL"), [](TFrm_Main *m) { m->openWebSite(); }},
        {QStringLiteral("B_S_ChangeOP"), [](TFrm_Main *m) { m->changeOperator(false); }},
        {QStringLiteral("B_S_Lock"), [](TFrm_Main *m) { m->changeOperator(true); }},
    };
    const auto it = actions.constFind(name);
    if (it != actions.constEnd())
        (*it)(this);
}

void TFrm_Main::changeOperator(bool lockMode)
{
    if (!lockMode && ui->mdiArea->subWindowList().size() >= 2) {
        infoBox(QStringLiteral("请先关闭除【导航窗口】外的所有子窗口！"));
        return;
    }
    if (!Extensions().runLogin) {
        infoBox(kNotInstalled);
        return;
    }
    lockTimer_->stop();
    gLoggedIn = false;
    Extensions().runLogin(this, lockMode ? 3 : 2);
    if (gLoggedIn) {
        ReloadFlag = 1;
        StartStartupLoad(); // switches the idle lock on again at its end
    } else if (!shutdownStarted_) {
        // Cancelled: the previous operator stays, and so does the idle lock.
        lockTimer_->start();
    }
}

void TFrm_Main::queryBalance()
{
    const SystemSettings s = CurrentSettings();
    if (!s.smsEnabled) {
        infoBox(QStringLiteral("请在系统设置中开启短信功能！"));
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
    auto answered = std::make_shared<bool>(false);
    workers_.start(
        QString(),
        [answered](const WorkerLink &) {
            try {
                *answered = Extensions().smsBalanceQuery();
            } catch (...) {
            }
        },
        [this, report, answered] {
            ShowBusy(false, QString());
            RefreshSmsPanel();
            if (!report || shutdownStarted_)
                return;
            const QString text = *answered ? QStringLiteral("查询成功！请在底部状态栏中查看【剩余条数】！")
                                           : CurrentSmsStatus().status;
            QTimer::singleShot(0, this, [this, text] {
                if (!shutdownStarted_)
                    infoBox(text);
            });
        });
}

void TFrm_Main::closeAllChildren()
{
    if (!ask(QStringLiteral("是否确定全部关闭当前子窗口？")))
        return;
    for (QMdiSubWindow *sub : ui->mdiArea->subWindowList()) {
        if (sub->windowTitle() != kWelcomeCaption)
            sub->close();
    }
    // what is left (the welcome page) is the page of the area again
    if (QMdiSubWindow *left = childByCaption(kWelcomeCaption); left && ui->mdiArea->subWindowList().size() == 1)
        ActivateChildWindow(kWelcomeCaption);
}

void TFrm_Main::minimizeAllChildren()
{
    for (QMdiSubWindow *sub : ui->mdiArea->subWindowList()) {
        if (sub->windowTitle() != kWelcomeCaption)
            sub->showMinimized();
    }
    for (int i = 0; i < ui->cxPageControl1->count(); ++i) {
        if (ui->cxPageControl1->tabText(i) == kWelcomeCaption) {
            ui->cxPageControl1->setCurrentIndex(i);
            break;
        }
    }
}

// 平铺: the area's tiles, each window then kept whole inside the area: one
// that cannot be as small as its tile (its page's smallest size) is moved
// up and left until it ends inside the area, above the tab strip, rather
// than running under it.
void TFrm_Main::tileChildren()
{
    QMdiArea *area = ui->mdiArea;
    area->tileSubWindows();
    const QRect inside = area->viewport()->rect();
    for (QMdiSubWindow *sub : area->subWindowList()) {
        if (sub->isMinimized() || sub->isMaximized() || !sub->isVisible())
            continue;
        QRect g = sub->geometry();
        g.setSize(g.size().boundedTo(inside.size()));
        g.moveRight(std::min(g.right(), inside.right()));
        g.moveBottom(std::min(g.bottom(), inside.bottom()));
        g.moveTopLeft(QPoint(std::max(g.left(), inside.left()), std::max(g.top(), inside.top())));
        sub->setGeometry(g);
    }
}

void TFrm_Main::arrangeIcons()
{
    // Minimized windows in a row along the bottom edge of the MDI area.
    int x = 0;
    const int bottom = ui->mdiArea->viewport()->height();
    for (QMdiSubWindow *sub : ui->mdiArea->subWindowList()) {
        if (!sub->isMinimized())
            continue;
        sub->move(x, bottom - sub->height());
        x += sub->width();
    }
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
    StartFirstProgram({QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
                       QStringLiteral("mate-calc"), QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc")});
}

void TFrm_Main::OpenHelpFile()
{
    for (const QString &name : {QStringLiteral("使用说明.CHM"), QStringLiteral("使用说明.doc")}) {
        const QString path = ExePath(name);
        if (QFileInfo::exists(path)) {
            OpenLocalPath(path);
            return;
        }
    }
    infoBox(QStringLiteral("使用说明文件不存在！"));
}

// --- child windows and tabs -----------------------------------------------------

QMdiSubWindow *TFrm_Main::childByCaption(const QString &caption) const
{
    for (QMdiSubWindow *sub : ui->mdiArea->subWindowList()) {
        if (sub->windowTitle() == caption)
            return sub;
    }
    return nullptr;
}

bool TFrm_Main::ActivateChildWindow(const QString &caption)
{
    bool found = false;
    QTabBar *tabs = ui->cxPageControl1;
    if (caption != kWelcomeCaption) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == caption) {
                tabs->setCurrentIndex(i);
                found = true;
                break;
            }
        }
    }
    if (QMdiSubWindow *sub = childByCaption(caption)) {
        bringForward(sub);
        found = true;
    }
    return found;
}

QMdiSubWindow *TFrm_Main::AddChildWindow(QWidget *window)
{
    QMdiSubWindow *sub = ui->mdiArea->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(window->windowTitle());
    sub->setWindowIcon(windowIcon());
    new ChildCloseLink(sub, window, [this, sub] { removeTabOf(sub); });
    connect(sub, &QObject::destroyed, this, [this, sub] { removeTabOf(sub); });
    // Maximized, a child is a page of the tab strip: no frame, no title bar
    // of its own. Restored or minimized it is an ordinary window again.
    // A window may name the flags of its title bar when restored.
    connect(sub, &QMdiSubWindow::windowStateChanged, sub, [sub](Qt::WindowStates, Qt::WindowStates now) {
        const bool frameless = now.testFlag(Qt::WindowMaximized) && !now.testFlag(Qt::WindowMinimized);
        if (sub->windowFlags().testFlag(Qt::FramelessWindowHint) == frameless)
            return;
        const QVariant restored = sub->property(kRestoredFlagsProperty);
        if (frameless || !restored.isValid())
            sub->setWindowFlags(sub->windowFlags() ^ Qt::FramelessWindowHint);
        else
            sub->setWindowFlags(Qt::WindowFlags::fromInt(restored.toInt()));
    });
    sub->resize(gMainClientWidth > 0 ? gMainClientWidth : ui->mdiArea->viewport()->width(),
                gMainClientHeight > 0 ? gMainClientHeight : ui->mdiArea->viewport()->height());
    sub->showMaximized();
    ui->mdiArea->setActiveSubWindow(sub);
    addTabFor(sub);
    return sub;
}

void TFrm_Main::AddChildTab()
{
    addTabFor(ui->mdiArea->currentSubWindow());
}

void TFrm_Main::addTabFor(QMdiSubWindow *sub)
{
    if (!sub)
        return;
    syncingTabs_ = true;
    const int i = ui->cxPageControl1->addTab(sub->windowTitle());
    ui->cxPageControl1->setTabData(i, QVariant::fromValue(reinterpret_cast<quintptr>(sub)));
    ui->cxPageControl1->setCurrentIndex(i);
    syncingTabs_ = false;
    syncTabButtons();
}

void TFrm_Main::ActivateOrCloseMainTab(int flag, const QString &caption)
{
    QTabBar *tabs = ui->cxPageControl1;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) != caption)
            continue;
        syncingTabs_ = true;
        if (flag)
            tabs->setCurrentIndex(i);
        else
            tabs->removeTab(i);
        syncingTabs_ = false;
        syncTabButtons();
        return;
    }
}

// The tab of that child window (found by the window, not by its caption: a
// window of the same caption may have been opened since).
void TFrm_Main::removeTabOf(const QMdiSubWindow *sub)
{
    QTabBar *tabs = ui->cxPageControl1;
    const QVariant key = QVariant::fromValue(reinterpret_cast<quintptr>(sub));
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabData(i) != key)
            continue;
        syncingTabs_ = true;
        tabs->removeTab(i);
        syncingTabs_ = false;
        syncTabButtons();
        return;
    }
}

// The close button sits on the active tab only, and never on the tab of
// the welcome page, which stays open.
void TFrm_Main::syncTabButtons()
{
    QTabBar *tabs = ui->cxPageControl1;
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget *old = tabs->tabButton(i, QTabBar::RightSide);
        const bool wanted = i == tabs->currentIndex() && tabs->tabText(i) != kWelcomeCaption;
        if (wanted && !old) {
            auto *b = new QToolButton(tabs);
            b->setObjectName(QStringLiteral("TabCloseButton"));
            b->setText(QStringLiteral("×"));
            b->setAutoRaise(true);
            b->setFixedSize(16, 16);
            b->setToolTip(QStringLiteral("关闭"));
            connect(b, &QToolButton::clicked, this, &TFrm_Main::closeActiveChild);
            tabs->setTabButton(i, QTabBar::RightSide, b);
        } else if (!wanted && old) {
            tabs->setTabButton(i, QTabBar::RightSide, nullptr);
            old->deleteLater();
        }
    }
}

void TFrm_Main::closeActiveChild()
{
    QMdiSubWindow *sub = ui->mdiArea->currentSubWindow();
    if (sub && sub->windowTitle() != kWelcomeCaption)
        sub->close();
}

void TFrm_Main::onTabChanged(int index)
{
    if (syncingTabs_)
        return;
    syncTabButtons();
    if (index < 0)
        return;
    if (QMdiSubWindow *sub = childByCaption(ui->cxPageControl1->tabText(index)))
        bringForward(sub);
}

// A minimized window comes back maximized, and so does one that lies
// partly outside the area (a tile or a cascade larger than the area) or the
// last one left; any other is shown as it is. It is activated first: the
// area restores the window it leaves, which must not be this one. Drawing
// waits until it is in front.
void TFrm_Main::bringForward(QMdiSubWindow *sub)
{
    QMdiArea *area = ui->mdiArea;
    const bool whole = area->viewport()->rect().contains(sub->geometry());
    const bool maximize = sub->isMinimized() || sub->isMaximized() || !whole || area->subWindowList().size() == 1;
    area->setUpdatesEnabled(false);
    area->setActiveSubWindow(sub);
    if (maximize)
        sub->showMaximized();
    else
        sub->show();
    area->setUpdatesEnabled(true);
}

void TFrm_Main::OpenPrefilledReceipt()
{
    ReceiptWindowOpen = false;
    RunCommand(QStringLiteral("B_Y_NewShd"));
    if (!ReceiptWindowOpen)
        return;
    QMdiSubWindow *sub = ui->mdiArea->currentSubWindow();
    if (!sub || !sub->widget())
        return;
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
    const bool firstLoad = ReloadFlag == 0;
    ShowBusy(true, gWaitTextLoading);
    const MainWindowServices services = services_;
    workers_.start(QString(), [this, firstLoad, services](const WorkerLink &link) {
        bool completed = false;
        try {
            const bool loaded = services.loadSystemSettings ? services.loadSystemSettings() : true;
            if (loaded) {
                if (firstLoad) {
                    if (services.loadReceiptDefaults)
                        services.loadReceiptDefaults();
                    link.ui([this] { OpenWelcomePage(); });
                }
                link.ui([this] {
                    ApplySmsSettings();
                    UpdateCaptionAndStatusBar(); // switches the idle lock on
                });
                completed = true;
            }
        } catch (...) {
        }
        link.ui([this, completed] {
            // A load that stopped early still gives the idle lock back.
            if (!completed && !shutdownStarted_)
                lockTimer_->start();
            ShowBusy(false, QString());
            emit startupLoadFinished();
        });
    });
}

void TFrm_Main::OpenWelcomePage()
{
    if (ActivateChildWindow(kWelcomeCaption))
        return;
    if (!Extensions().createWelcomePage)
        return;
    if (QWidget *w = Extensions().createWelcomePage(ui->mdiArea)) {
        w->setWindowTitle(kWelcomeCaption);
        QMdiSubWindow *sub = AddChildWindow(w);
        // No close of the frame or of the page inside it is taken, and
        // restored (层叠, 平铺, minimized) its title bar has no close button
        // (the style draws that with the system menu).
        auto *refuser = new CloseRefuser(sub);
        sub->installEventFilter(refuser);
        w->installEventFilter(refuser);
        const Qt::WindowFlags restored = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                         Qt::WindowMinMaxButtonsHint;
        sub->setProperty(kRestoredFlagsProperty, int(restored));
    }
}

void TFrm_Main::ApplySmsSettings()
{
    const SmsStateDecision d = DeriveSmsState(CurrentSettings(), gSmsSenderStarted.load());
    gSmsSenderState.store(d.senderState);
    ReplaceSmsStatus(d.texts);
    RefreshSmsPanel();
    if (d.queryBalance && Extensions().smsBalanceQuery)
        startBalanceQuery(false);
}

void TFrm_Main::RefreshSmsPanel()
{
    panels_[1]->setText(SmsPanelText(CurrentSmsStatus()));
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
    runTool(kWaitRefreshing, [sync] { return sync ? sync() : QStringLiteral("刷新失败！"); });
}

void TFrm_Main::StartKeyRefresh()
{
    const int mode = RefreshMode;
    const auto refresh = services_.refreshKeysOrNameCodes;
    runTool(kWaitRefreshing, [refresh, mode] {
        QString result = QStringLiteral("刷新失败！");
        try {
            if (refresh)
                result = refresh(mode);
        } catch (...) {
        }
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
        [compact] {
            try {
                return compact();
            } catch (...) {
                return QStringLiteral("压缩失败！");
            }
        },
        [this] { SetTimersEnabled(false); },
        [this] {
            if (!shutdownStarted_)
                SetTimersEnabled(true);
        });
}

void TFrm_Main::LockTMTimer()
{
    if (busy_ || shutdownStarted_)
        return;
    if (!IdleLockDue(gIdleLockMinutes, idle_->idleSeconds()))
        return;
    RunCommand(QStringLiteral("B_S_Lock"));
}

// --- shut-down -----------------------------------------------------------------------

void TFrm_Main::closeEvent(QCloseEvent *event)
{
    if (shutdownDone_) {
        event->accept();
        return;
    }
    event->ignore(); // the window stays until the shut-down ends the program
    if (shutdownStarted_)
        return;
    lockTimer_->stop();
    const QString updater = UpdaterExePath();
    if (!updater.isEmpty() && QFileInfo::exists(updater) && !gUpdateCancelled.load()) {
        StartShutdown();
        return;
    }
    // While a tool runs the window is disabled behind the busy window: the
    // question then stands on its own, so that it takes the click.
    if (AskYesNo(isEnabled() ? this : nullptr, QStringLiteral("是否确定退出系统？")))
        StartShutdown();
    else
        lockTimer_->start();
}

void TFrm_Main::StartShutdown()
{
    if (shutdownStarted_)
        return;
    shutdownStarted_ = true;
    lockTimer_->stop();
    ShowBusy(true, gWaitTextBackup);
    const MainWindowServices services = services_;
    const auto backupOnExit = Extensions().backupOnExit;
    const std::atomic<int> *tools = &toolsRunning_; // the window outlives its workers
    auto transfer = std::make_shared<TransferControl>();
    transfer->progress = [this, transfer = std::weak_ptr<TransferControl>(transfer),
                          shownAt = qint64(-1)](TransferStage stage, qint64 sent, qint64 total) mutable {
        // The busy window follows the mail and the upload, a few times a
        // second, and offers 跳过 (the backup stays on disk).
        const qint64 now = MonotonicMs();
        if (shownAt >= 0 && now - shownAt < 200 && sent < total)
            return;
        shownAt = now;
        QMetaObject::invokeMethod(
            this,
            [text = TransferProgressText(stage, sent, total), transfer] {
                TFrm_WaitLoading1 &busy = SharedWaitWindow();
                if (!busy.isVisible())
                    return;
                busy.setText(text);
                if (const std::shared_ptr<TransferControl> t = transfer.lock(); t && !t->skipped())
                    busy.setSkipAction([t] { t->skip(); });
            },
            Qt::QueuedConnection);
    };
    workers_.start(QString(), [this, services, backupOnExit, tools, transfer](const WorkerLink &link) {
        const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
        try {
            // A tool still running (a time sync, a compaction) ends first,
            // within its bound; it shows no answer any more.
            if (tools->load() > 0) {
                const qint64 start = services.clockMs();
                while (tools->load() > 0 && services.clockMs() - start < kToolExitWaitSeconds * 1000LL)
                    pause();
            }
            StopSmsSender(15, services.clockMs, pause);
            if (backupOnExit)
                backupOnExit(*transfer);
            if (services.clearTmpFolder)
                services.clearTmpFolder();
        } catch (...) {
        }
        link.ui([this] {
            ShowBusy(false, QString());
            finishShutdown();
        });
    });
}

void TFrm_Main::finishShutdown()
{
    shutdownDone_ = true;
    try {
        if (services_.terminate)
            services_.terminate();
        const QString updater = UpdaterExePath();
        if (!updater.isEmpty() && QFileInfo::exists(updater) && !gUpdateCancelled.load() && Extensions().startUpgrader)
            Extensions().startUpgrader();
    } catch (...) {
    }
    emit shutdownFinished();
}

// --- window events ----------------------------------------------------------------------

void TFrm_Main::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    EnforceMinFormSize(this);
    gMainClientWidth = ui->mdiArea->width();
    gMainClientHeight = ui->mdiArea->height();
}

bool TFrm_Main::eventFilter(QObject *watched, QEvent *event)
{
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
