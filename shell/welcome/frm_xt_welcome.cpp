/*
 * Builds and runs the welcome page. The constructor starts a single background count of the
 * reminders. The counts come back on the UI thread, where RenderPage fills the page, writes it to
 * the Navigator folder and shows it in the WelcomeBrowser. The busy indicator stays up for the
 * whole build and is hidden in the final step. Link clicks in the browser come back to
 * DispatchLink, which runs a main-window command, opens a modal reminder list, reloads the page or
 * hands the address to the desktop.
 */
#include "shell/welcome/frm_xt_welcome.h"

#include "core/settings/systemsettings.h"
#include "shell/dialogs/activityindicator.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "shell/main/windowsizing.h"
#include "shell/welcome/frm_xt_warnlist.h"
#include "charging/reminderrules.h"
#include "shell/welcome/welcomebrowser.h"
#include "shell/welcome/welcomelinks.h"
#include "shell/welcome/welcomepage.h"
#include "ui_TFrm_XT_Welcome.h"

#include <QDesktopServices>

TFrm_XT_Welcome::TFrm_XT_Welcome(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TFrm_XT_Welcome>())
{
    ui->setupUi(this);
    ui->AID_Tree->setColor(QColor(0x2f, 0x6f, 0xb5));
    // The spinner lets clicks pass through to the page view beneath it while it spins.
    ui->AID_Tree->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->AID_Tree->hide();
    // The main window's client size is taken only when both sides are known, so the page fills it
    // from the start.
    if (gMainClientWidth > 0 && gMainClientHeight > 0)
        resize(gMainClientWidth, gMainClientHeight);
    setMinimumSize(835, 500);
    // The default looks the main window up at each call, so a click does nothing while there is
    // none.
    RunMainCommand = [](const QString &command) {
        if (TFrm_Main *main = MainWindow())
            main->RunCommand(command);
    };
    connect(ui->CppWebBrowser1, &QTextBrowser::anchorClicked, this, &TFrm_XT_Welcome::DispatchLink);
    StartBuildPage();
}

TFrm_XT_Welcome::~TFrm_XT_Welcome()
{
    // Waits for the count worker before the widgets its callbacks touch are destroyed.
    workers_.cancelAndWait();
}

WelcomeBrowser *TFrm_XT_Welcome::browser() const
{
    return ui->CppWebBrowser1;
}

ActivityIndicator *TFrm_XT_Welcome::busyIndicator() const
{
    return ui->AID_Tree;
}

void TFrm_XT_Welcome::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize s = ui->AID_Tree->size();
    ui->AID_Tree->move((width() - s.width()) / 2, (height() - s.height()) / 2);
}

// The build runs once, from the constructor: the counts on a worker, the
// page written and shown on the UI thread.
void TFrm_XT_Welcome::StartBuildPage()
{
    building_ = true;
    counts_ = {};
    // The date and settings are read here on the UI thread and copied into the worker, which only
    // uses its copies.
    const QDate today = ReminderToday();
    const SystemSettings settings = CurrentSettings();
    ShowBusy(true);
    workers_.load<ReminderCounts>(
        QString(), [today, settings](ReminderCounts &counts) { counts = CountReminders(today, settings); },
        [this](ReminderCounts &counts) {
            counts_ = counts;
            // RenderPage runs in the UI-thread step; a WorkerFailure it throws is handed to the
            // workers, and the last step below still ends the build.
            RenderPage();
        },
        [this] {
            ShowBusy(false);
            building_ = false;
            emit buildFinished();
        });
}

void TFrm_XT_Welcome::RenderPage()
{
    const QString page = BuildWelcomePage(counts_, CurrentSettings());
    QString unwritten;
    try {
        WriteWelcomePage(page);
    } catch (const std::exception &e) {
        unwritten = QString::fromUtf8(e.what());
    }
    // Written to disk: the page is loaded from its file, so relative pictures and style sheets
    // resolve in the Navigator folder.
    if (unwritten.isEmpty()) {
        ui->CppWebBrowser1->setSource(QUrl::fromLocalFile(WelcomePagePath()));
        return;
    }
    // today's figures all the same, with whatever pictures the folder holds
    const QUrl base = QUrl::fromLocalFile(WelcomePagePath());
    // The base URL points relative picture names at the Navigator folder; it is set again after
    // setHtml so it also holds for the document setHtml leaves.
    ui->CppWebBrowser1->document()->setBaseUrl(base);
    ui->CppWebBrowser1->setHtml(page);
    ui->CppWebBrowser1->document()->setBaseUrl(base);
    // The page is already on screen before the throw, so the write failure reaches the workers
    // with today's figures shown.
    throw WorkerFailure(unwritten);
}

void TFrm_XT_Welcome::ShowBusy(bool on)
{
    if (on) {
        ui->AID_Tree->show();
        ui->AID_Tree->raise();
        ui->AID_Tree->start();
    } else {
        ui->AID_Tree->stop();
        ui->AID_Tree->hide();
    }
}

void TFrm_XT_Welcome::DispatchLink(const QUrl &address)
{
    const WelcomeLinkAction action = ResolveWelcomeLink(address, QUrl::fromLocalFile(WelcomePagePath()));
    switch (action.kind) {
    case WelcomeLinkAction::Command:
        if (RunMainCommand)
            RunMainCommand(action.command);
        break;
    case WelcomeLinkAction::Reminder:
        OpenReminderList(action.reminderKind);
        break;
    case WelcomeLinkAction::Page:
        ui->CppWebBrowser1->reload();
        break;
    case WelcomeLinkAction::Outside:
        QDesktopServices::openUrl(address);
        break;
    case WelcomeLinkAction::None:
        break;
    }
}

void TFrm_XT_Welcome::OpenReminderList(int kind)
{
    // The list is owned on the stack and modal: exec returns once it closes, and it is destroyed
    // on leaving.
    TFrm_XT_WarnList list(this);
    list.WarnType = kind;
    list.exec();
}

void RegisterWelcomePage()
{
    // Each call of the factory makes a new welcome page owned by the given parent.
    Extensions().createWelcomePage = [](QWidget *parent) -> QWidget * { return new TFrm_XT_Welcome(parent); };
}
