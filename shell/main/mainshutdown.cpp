#include "shell/main/mainshutdown.h"

#include "core/globals.h"
#include "core/net/transfercontrol.h"
#include "core/paths.h"
#include "core/settings/runtimestate.h"
#include "shell/dialogs/askbox.h"
#include "shell/dialogs/waitloading.h"
#include "shell/main/frm_main.h"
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

MainShutdown::MainShutdown(TFrm_Main &main, WindowWorkers &workers) : QObject(&main), main_(main), workers_(workers) {}

void MainShutdown::onClose(QCloseEvent *event)
{
    if (done_) {
        event->accept();
        return;
    }
    event->ignore(); // the window stays until the shut-down ends the program
    if (started_ || asking_)
        return;
    main_.lockTimer()->stop();
    if (UpdaterWaiting()) {
        start();
        return;
    }
    // While a tool runs the window is disabled behind the busy window: the
    // question then stands on its own (the busy window steps back while it
    // is open), so that it takes the click.
    asking_ = true;
    const bool yes = AskYesNo(main_.isEnabled() ? &main_ : nullptr, QStringLiteral("是否确定退出系统？"));
    asking_ = false;
    if (yes) {
        heldAnswers_.clear();
        start();
        return;
    }
    main_.lockTimer()->start();
    const QStringList held = std::exchange(heldAnswers_, {});
    for (const QString &text : held)
        main_.ShowMessageText(text);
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
            main_.ShowMessageText(text);
    });
}

void MainShutdown::start()
{
    if (started_)
        return;
    started_ = true;
    main_.lockTimer()->stop();
    const bool toolRuns = toolsRunning_.load() > 0;
    const bool smsRuns = gSmsSenderStarted.load() && gSmsSenderState.load() != 0;
    main_.ShowBusy(true, toolRuns ? kWaitTextToolEnding : smsRuns ? kWaitTextStoppingSms : kWaitTextExiting);
    const MainWindowServices services = main_.services();
    const auto backupOnExit = Extensions().backupOnExit;
    workers_.start(QString(), [this, services, backupOnExit, smsRuns](const WorkerLink &link) {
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
            // A tool still running (a time sync, a compaction) ends first,
            // within its bound; it shows no answer any more.
            if (toolsRunning_.load() > 0) {
                const qint64 start = services.clockMs();
                while (toolsRunning_.load() > 0 && services.clockMs() - start < kToolExitWaitSeconds * 1000LL)
                    pause();
                say(smsRuns ? kWaitTextStoppingSms : kWaitTextExiting);
            }
            StopSmsSender(15, services.clockMs, pause);
            if (smsRuns)
                say(kWaitTextExiting);
            if (backupOnExit)
                backupOnExit(*transfer);
            if (services.clearTmpFolder)
                services.clearTmpFolder();
        } catch (...) {
        }
        link.ui([this] {
            main_.ShowBusy(false, QString());
            finish();
        });
    });
}

void MainShutdown::finish()
{
    done_ = true;
    try {
        const MainWindowServices &services = main_.services();
        if (services.terminate)
            services.terminate();
        if (UpdaterWaiting() && Extensions().startUpgrader)
            Extensions().startUpgrader();
    } catch (...) {
    }
    emit main_.shutdownFinished();
}
