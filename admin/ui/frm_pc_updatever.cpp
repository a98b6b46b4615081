/*
 * Checks for a newer build when first shown and, on request, downloads the updater; both run on
 * WindowWorkers, which deliver results back to the window. CheckResult decides whether BitBtn1
 * downloads or checks again. Cancellation runs through the shared atomic gUpdateCancelled, which
 * is read by the worker, the progress deliveries and downloading(); together with handedOver_ it
 * blocks Esc and closing during a download.
 */
#include "admin/ui/frm_pc_updatever.h"

#include "ui_TFrm_PC_UpdateVer.h"

#include "admin/onlineupdate.h"
#include "admin/ui/footerlinks.h"
#include "admin/ui/textemphasis.h"
#include "core/db/datamodule.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/settings/runtimestate.h"
#include "core/util/infobox.h"
#include "shell/main/frm_main.h"
#include "shell/main/ribbon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QStyle>
#include <QTimer>

namespace {

const QString kWaitCheckingVersion = QStringLiteral("正在检测新版本，请稍候......");

QString UpdaterPath()
{
    return gExeDir + QStringLiteral("/QelUpgrader.exe");
}

} // namespace

TFrm_PC_UpdateVer::TFrm_PC_UpdateVer(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TFrm_PC_UpdateVer>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(size());
    // It stays cancelled until BeginDownload clears it, so downloading() is false and the window
    // can close while it is only checking.
    gUpdateCancelled = true;
    ui->Image1->setPixmap(ApplicationIcon().pixmap(40, 40));
    ui->Image2->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
    ui->Image3->setPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(16, 16));
    SetUpFooterLinks(ui->Label18, ui->LB_OfficialURL);
    ui->PB_Progress->hide();
    ui->LB_Progress->hide();
    OpenLinksInWebBrowser(ui->LB_Content);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFrm_PC_UpdateVer::onUpgradeOrCheck);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFrm_PC_UpdateVer::onCancel);
    // Stops pending worker results once the dialog has finished; the destructor also waits for
    // them.
    connect(this, &QDialog::finished, this, [this] { workers_.cancel(); });
}

TFrm_PC_UpdateVer::~TFrm_PC_UpdateVer()
{
    workers_.cancelAndWait();
}

void TFrm_PC_UpdateVer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (shownOnce_)
        return;
    // Only the first show checks; later show events, such as after a restore, do not.
    shownOnce_ = true;
    StartCheck();
}

bool TFrm_PC_UpdateVer::downloading() const
{
    return !gUpdateCancelled.load() && !handedOver_;
}

void TFrm_PC_UpdateVer::closeEvent(QCloseEvent *event)
{
    if (downloading()) { // Alt+F4 and the like during a download
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFrm_PC_UpdateVer::reject()
{
    if (!downloading())
        QDialog::reject();
}

void TFrm_PC_UpdateVer::StartCheck()
{
    // Cleared first, so a click during the check starts another check rather than a download based
    // on an old result.
    CheckResult = 0;
    const QString url = Clt_DM1 ? Clt_DM1->UpdateCheckUrl : QString();
    struct Check {
        int result = 0;
        UpdateInfo info;
    };
    workers_.run<Check>(
        kWaitCheckingVersion,
        [url] {
            Check c;
            c.result = CheckForUpdate(url, kUpdateBuildNo, c.info);
            return c;
        },
        [this](const Check &c) { ShowCheckResult(c.result, c.info); });
}

void TFrm_PC_UpdateVer::ShowCheckResult(int result, const UpdateInfo &info)
{
    CheckResult = result;
    const UpdateDisplay d = UpdateDisplayFor(result, info);
    ui->LB_Msg->setText(d.message);
    ui->LB_OldVer->setText(d.oldVersion);
    ui->LB_NewVer->setText(d.newVersion);
    ui->LB_Title->setText(d.title);
    ui->LB_Content->setPlainText(d.content);
    ui->BitBtn1->setText(d.button);
    ui->BitBtn1->setEnabled(d.buttonEnabled);
    QTextDocument *document = ui->LB_Content->document();
    LinkWebAddresses(document);
    EmphasiseUpdateNotes(document);
    ui->LB_Content->moveCursor(QTextCursor::Start);
}

void TFrm_PC_UpdateVer::onUpgradeOrCheck()
{
    if (CheckResult == UpdateNewerExists)
        BeginDownload();
    else
        StartCheck();
}

void TFrm_PC_UpdateVer::onCancel()
{
    // Set before close, so closeEvent lets the close through and the download worker stops.
    gUpdateCancelled = true;
    close();
}

void TFrm_PC_UpdateVer::BeginDownload()
{
    downloadClock_.start();
    // Cleared before SetDownloadState(0), which does nothing while the flag is set.
    gUpdateCancelled = false;
    SetDownloadState(0);
    const QString url = Clt_DM1 ? Clt_DM1->UpdaterDownloadUrl : QString();
    const QString exe = UpdaterPath();
    const QString key = UpdatePublicKey();
    workers_.start(QString(), [this, url, exe, key](const WorkerLink &link) {
        // Starts at -1 so the first report, even one of 0 bytes, is shown; repeats of the same
        // count post nothing.
        qint64 shown = -1;
        const DownloadProgress progress = [this, &link, &shown](qint64 length, qint64 received) {
            if (received == shown)
                return;
            shown = received;
            link.post([this, length, received] { // dropped once the window has closed
                // Checked again on the window's side, because a cancel may come after the report
                // was posted.
                if (!gUpdateCancelled.load())
                    ShowProgress(length, received);
            });
        };
        bool cancelled = false;
        const QString text =
            DownloadUpdater(url, exe, key, progress, [] { return gUpdateCancelled.load(); }, &cancelled);
        if (cancelled)
            return; // the window is gone or going: nothing more is shown
        link.ui([&] {
            SetDownloadState(1);
            // A non-empty text is the download's error and is shown in a box; an empty one means
            // the updater is ready.
            if (!text.isEmpty())
                ShowInfoBox(text);
            else
                FinishDownload();
        });
    });
}

void TFrm_PC_UpdateVer::SetDownloadState(int phase)
{
    if (gUpdateCancelled.load())
        return;
    ui->LB_Progress->clear();
    if (phase == 0) {
        ui->LB_Progress->show();
        ui->PB_Progress->setRange(0, 100);
        ui->PB_Progress->setValue(0);
        ui->PB_Progress->show();
        ui->BitBtn1->setEnabled(false);
        ui->BitBtn1->setText(QStringLiteral("正在下载(&U)"));
        return;
    }
    ui->LB_Progress->hide();
    ui->PB_Progress->hide();
    ui->BitBtn1->setText(QStringLiteral("开始升级(&U)"));
}

void TFrm_PC_UpdateVer::ShowProgress(qint64 length, qint64 received)
{
    ui->LB_Progress->setText(UpdateProgressText(length, received, downloadClock_.elapsed()));
    if (length > 0) { // the bar counts kilobytes, so that any length fits
        // For 5,000,000 bytes the range is 0 to 4883, and 2,500,000 bytes received shows 2441. The
        // +1 keeps the maximum above 0 for lengths under 1024, which would otherwise give a busy
        // bar.
        ui->PB_Progress->setRange(0, int(length / 1024) + 1);
        ui->PB_Progress->setValue(int(received / 1024));
    } else {
        ui->PB_Progress->setRange(0, 0); // unknown length: busy bar
    }
}

// The updater is saved and checked: this window and the main window close,
// and the exit (without its question) starts the updater at its end.
void TFrm_PC_UpdateVer::FinishDownload()
{
    SetUpdaterExePath(UpdaterPath());
    // Set before accept, so downloading() is false from now on, even though gUpdateCancelled stays
    // cleared.
    handedOver_ = true;
    accept();
    if (gUpdateMode.load() == 1)
        QTimer::singleShot(0, qApp, [] {
            if (TFrm_Main *main = MainWindow())
                main->close();
        });
}

void RunUpdateDialog(QWidget *owner)
{
    TFrm_PC_UpdateVer w(owner);
    w.exec();
}

void StartDownloadedUpgrader()
{
    StartUpgrader({UpdaterExePath(), {}, UpdatePublicKey(), gUpdateCancelled.load()});
}
