#include "shell/main/mainshutdown.h"

#include "core/db/commitfence.h"
#include "core/globals.h"
#include "core/net/transfercontrol.h"
#include "core/paths.h"
#include "core/settings/runtimestate.h"
#include "core/startup/startupchecks.h"
#include "core/util/errorlog.h"
#include "core/util/exceptionlog.h"
#include "shell/dialogs/waitloading.h"
#include "shell/main/statustexts.h"
#include "shell/main/windowregistry.h"
#include "shell/window/windowworkers.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

bool UpdaterWaiting()
{
    const QString updater = UpdaterExePath();
    return !updater.isEmpty() && QFileInfo::exists(updater) && !gUpdateCancelled.load();
}

// The busy window's text, and 跳过 while a mail or an upload may be skipped.
void ShowExitStep(const QString &text, const std::shared_ptr<TransferControl> &skippable = {})
{
    TFrm_WaitLoading1 &busy = SharedWaitWindow();
    busy.setText(text);
    if (skippable && !skippable->skipped())
        busy.setSkipAction([skippable] { skippable->skip(); });
    else
        busy.setSkipAction({});
}

} // namespace

MainShutdown::MainShutdown(QObject *parent, WindowWorkers &workers, ShutdownHooks hooks)
    : QObject(parent), workers_(workers), hooks_(std::move(hooks))
{
}

MainShutdown::~MainShutdown() = default;

void MainShutdown::onClose(QCloseEvent *event)
{
    if (done_) {
        event->accept();
        return;
    }
    event->ignore(); // the window stays until the shut-down ends the program
    if (started_ || asking_)
        return;
    hooks_.setIdleLock(false);
    if (UpdaterWaiting()) {
        start();
        return;
    }
    asking_ = true;
    const bool yes = hooks_.confirmExit();
    asking_ = false;
    if (yes) {
        heldAnswers_.clear();
        start();
        return;
    }
    hooks_.setIdleLock(true);
    const QStringList held = std::exchange(heldAnswers_, {});
    for (const QString &text : held)
        hooks_.showMessage(text);
}

void MainShutdown::showAnswer(const QString &text)
{
    if (text.isEmpty() || started_)
        return;
    // Shown once the worker has gone, so no thread waits for its OK.
    QTimer::singleShot(0, this, [this, text] {
        if (started_)
            return;
        if (asking_)
            heldAnswers_ << text;
        else
            hooks_.showMessage(text);
    });
}

void MainShutdown::start()
{
    if (started_)
        return;
    started_ = true;
    SingleInstanceLock::MarkEnding(); // a new start waits for this one
    sinceStart_.start();
    workDeadline_ = QDeadlineTimer(kToolExitWaitSeconds * 1000LL);
    hooks_.setIdleLock(false);
    // What can be ended is ended now (a compaction leaves the database as
    // it was); what cannot is waited for below, behind the busy window.
    hooks_.interruptWork();
    const bool toolRuns = toolsRunning_.load() > 0;
    const bool smsRuns = gSmsSenderStarted.load() && gSmsSenderState.load() != 0;
    hooks_.showBusy(true, toolRuns ? kWaitTextToolEnding : smsRuns ? kWaitTextStoppingSms : kWaitTextExiting);
    const MainWindowServices services = hooks_.services();
    const auto backupOnExit = Extensions().backupOnExit;
    const auto otherWorks = hooks_.otherWorks;
    workers_.start(QString(), [this, services, backupOnExit, otherWorks, toolRuns, smsRuns](const WorkerLink &link) {
        const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
        const auto say = [&link](const QString &text) { link.post([text] { ShowExitStep(text); }); };
        auto transfer = std::make_shared<TransferControl>();
        // The busy window follows the backup, its mail and its upload, and
        // offers 跳过 during these two (the backup stays on disk).
        transfer->progress = [link, weak = std::weak_ptr<TransferControl>(transfer)](TransferStage stage, qint64 sent,
                                                                                      qint64 total) {
            const bool skippable = stage != TransferStage::Backup;
            link.post([text = TransferProgressText(stage, sent, total), weak, skippable] {
                ShowExitStep(text, skippable ? weak.lock() : nullptr);
            });
        };
        try {
            // Work still running (a time sync, a query ending its interrupted
            // request) ends first, within its bound; it shows no answer any
            // more.
            const auto othersRun = [&otherWorks] { return otherWorks ? otherWorks() : 0; };
            if (othersRun() > 0) {
                const qint64 start = services.clockMs();
                while (othersRun() > 0 && services.clockMs() - start < kToolExitWaitSeconds * 1000LL)
                    pause();
            }
            if (toolRuns)
                say(smsRuns ? kWaitTextStoppingSms : kWaitTextExiting);
            StopSmsSender(15, services.clockMs, pause);
            if (smsRuns)
                say(kWaitTextExiting);
            // What still runs now commits nothing more: the backup holds
            // what the databases keep, and the process ends with that work
            // at the end of the exit.
            const bool settled = cutOffWorkStillRunning(othersRun());
            if (backupOnExit) {
                if (settled)
                    backupOnExit(*transfer);
                else
                    WriteErrorLog(0, -1, 0, kWindowWorkFailureCode,
                                  kExitStepFailedText + kExitBackupSkippedText.arg(kCommitUnderWayWaitMs / 1000));
            }
            if (services.clearTmpFolder)
                services.clearTmpFolder();
        } catch (...) {
            // the exit goes on; the log says what stopped these steps
            LogCurrentException(kWindowWorkFailureCode, kExitStepFailedText);
        }
        // The busy window stays: the program ends now.
        link.ui([this, services] {
            ShowExitStep(kWaitTextExiting);
            finish(services);
        });
    });
}

bool MainShutdown::cutOffWorkStillRunning(int works)
{
    if (works <= 0)
        return true;
    worksCutOff_ = works;
    fence_ = std::make_unique<CommitFence>();
    return fence_->waitForCommitsUnderWay(QDeadlineTimer(kCommitUnderWayWaitMs));
}

void MainShutdown::finish(const MainWindowServices &services)
{
    done_ = true;
    try {
        if (services.terminate)
            services.terminate();
        if (UpdaterWaiting() && Extensions().startUpgrader)
            Extensions().startUpgrader();
    } catch (...) {
        LogCurrentException(kWindowWorkFailureCode, kExitEndFailedText);
    }
    if (hooks_.finished)
        hooks_.finished();
}
