/*
 * Runs a window's background work. launch counts each worker in the shared running counter and
 * runs its body on a worker thread, then returns through Synchronize to finish on the UI thread:
 * the busy display ends, any failure is shown and done runs. Cancellation is a comparison, not a
 * flag. Each WorkerLink records the epoch and its latest generation at start, and cancel() or a
 * newer startLatest() makes them differ. Progress goes through a slot that keeps only the newest
 * step and queues at most one call to the application object.
 */
#include "shell/window/windowworkers.h"

#include "core/db/sqlerror.h"
#include "core/thread/syncprocedure.h"
#include "core/util/errorlog.h"
#include "core/util/infobox.h"
#include "shell/dialogs/askbox.h"
#include "shell/dialogs/waitloading.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <mutex>

// What the workers of one window share with it. Workers hold it by a shared
// pointer, so it lives until the last of them has returned.
struct WindowWorkersShared {
    // Passed to StartCountedWorker as this window's counter; isBusy, running and waitForAll read
    // it.
    std::atomic<int> running{0};
    // Bumped by cancel(): work started in an older epoch is cancelled.
    std::atomic<quint64> epoch{1};
    // The generation of the newest startLatest() work.
    std::atomic<quint64> latest{0};
    // Cleared (on the UI thread) when the WindowWorkers goes.
    bool alive = true;
    // Posted steps dereference this only after their check has found alive true, both on the UI
    // thread.
    WindowWorkers *owner = nullptr; // while alive
};

// The newest progress step of one poster that waits for the UI thread.
struct UiPostSlot {
    std::mutex mutex;
    std::function<void()> pending;
    // True while a queued call exists that will take whatever pending holds when it runs.
    bool queued = false;
};

namespace {

// Queues `step` in the slot; the UI thread runs the newest one when `wanted`
// (asked there) still holds.
void PostToUi(const std::shared_ptr<UiPostSlot> &slot, std::function<void()> step, std::function<bool()> wanted)
{
    {
        std::lock_guard lock(slot->mutex);
        // Overwrites any step not yet taken. A burst of 100 posts before the UI thread gets round
        // yields one queued call and one run, of the last step.
        slot->pending = std::move(step);
        if (slot->queued)
            return; // the queued call takes the newest
        slot->queued = true;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [slot, wanted = std::move(wanted)] {
            std::function<void()> newest;
            {
                std::lock_guard lock(slot->mutex);
                // The step is taken and queued is cleared under the lock, so a post arriving after
                // this queues a fresh call instead of being lost.
                newest = std::move(slot->pending);
                slot->pending = nullptr;
                slot->queued = false;
            }
            // wanted is evaluated on the UI thread just before running, so a cancel between
            // posting and running drops the step.
            if (newest && wanted())
                newest();
        },
        Qt::QueuedConnection);
}

} // namespace

WorkerFailure::WorkerFailure(const QString &text, bool logged)
    : std::runtime_error(text.toStdString()), text_(text), logged_(logged)
{
}

WorkerLink::WorkerLink(std::shared_ptr<WindowWorkersShared> shared, quint64 generation)
    : shared_(std::move(shared)), posts_(std::make_shared<UiPostSlot>()),
      stop_(std::make_shared<std::atomic<bool>>(false)), generation_(generation)
{
    epoch_ = shared_->epoch.load();
}

bool WorkerLink::cancelled() const
{
    // Example: links of generation 3 and 4 both turn cancelled once 5 starts and latest becomes 5.
    // Ordinary work has generation 0 and ignores latest, reacting only to the epoch.
    return shared_->epoch.load() != epoch_ || (generation_ != 0 && shared_->latest.load() != generation_);
}

bool WorkerLink::stopAsked() const
{
    return stop_->load() || cancelled();
}

void WorkerLink::progress(qint64 done, qint64 total, const QString &text) const
{
    // The step captures the shared block, not the WindowWorkers; owner is reached only after
    // post's check has passed.
    post([shared = shared_, done, total, text] { shared->owner->showProgress(done, total, text); });
}

void WorkerLink::post(std::function<void()> step) const
{
    // The link is copied into the check, keeping shared_ alive for the queued call.
    PostToUi(posts_, std::move(step), [link = *this] { return link.shared_->alive && !link.cancelled(); });
}

WindowWorkers::Poster WindowWorkers::progressPoster() const
{
    // Each poster has its own slot, so its steps replace only each other. Its check is alive
    // alone, since such posters belong to no epoch.
    return [shared = shared_, slot = std::make_shared<UiPostSlot>()](std::function<void()> step) {
        PostToUi(slot, std::move(step), [shared] { return shared->alive; });
    };
}

bool WorkerLink::ui(const std::function<void()> &step) const
{
    bool ran = false;
    // The worker blocks until the UI thread has run this; ran tells it whether the step was
    // skipped.
    Synchronize([&] {
        if (cancelled())
            return; // checked on the UI thread, where cancel() runs
        ran = true;
        step();
    });
    return ran;
}

WindowWorkers::WindowWorkers(QWidget *window) : window_(window), shared_(std::make_shared<WindowWorkersShared>())
{
    shared_->owner = this;
}

WindowWorkers::~WindowWorkers()
{
    busyHook_ = nullptr; // the window's members may be gone already
    // The cancel makes each worker's final step skip finish, and the wait ensures no worker thread
    // still uses this object.
    cancelAndWait();
    shared_->alive = false; // posted steps not yet run are dropped
    // busyDue_ is parented to the window. Deleting through the QPointer removes the timer, and its
    // connection, if the window still exists, and does nothing if the window already deleted it.
    delete busyDue_.data();
}

void WindowWorkers::usePrivateBusyWindow()
{
    wantPrivateBusy_ = true;
}

TFrm_WaitLoading1 *WindowWorkers::busyWindow()
{
    if (!wantPrivateBusy_)
        return nullptr; // the shared one
    // Built on first need, and only while the window still exists; the window becomes its parent.
    if (!privateBusy_ && window_)
        privateBusy_ = new TFrm_WaitLoading1(window_);
    return privateBusy_;
}

bool WindowWorkers::isBusy() const
{
    return shared_->running.load() > 0;
}

int WindowWorkers::running() const
{
    return shared_->running.load();
}

QString WindowWorkers::busyText() const
{
    // Empty while the busy window is merely due, not yet shown.
    if (!busyOn_ || !busyShown_)
        return QString();
    const TFrm_WaitLoading1 &w = privateBusy_ ? *privateBusy_ : SharedWaitWindow();
    return w.isUp() ? w.text() : QString();
}

void WindowWorkers::setBusy(bool on, const QString &text)
{
    // Switching off a display that is already off does nothing.
    if (!on && !busyOn_)
        return;
    const bool wasOn = busyOn_;
    busyOn_ = on;
    if (busyDelayMs_ > 0 && !busyShown_) {
        // The busy window is not up: the window alone is disabled now (or
        // given back), and the busy window comes if the display lasts.
        busyTextDue_ = text;
        // Only the off-to-on change starts the timer. A further on just replaces busyTextDue_, so
        // the delay counts from the first on.
        if (on && !wasOn) {
            if (!busyDue_) {
                busyDue_ = new QTimer(window_);
                busyDue_->setSingleShot(true);
                QObject::connect(busyDue_, &QTimer::timeout, [this] { showDueBusyWindow(); });
            }
            busyDue_->start(busyDelayMs_);
        } else if (!on && busyDue_) {
            busyDue_->stop();
        }
        if (window_) {
            window_->setEnabled(!on);
            if (!on) {
                window_->activateWindow();
                window_->setFocus();
            }
        }
        if (busyHook_)
            busyHook_(on);
        return;
    }
    // Immediate path: either there is no delay or the busy window is already up. busyShown_
    // follows on, so once shown, the display stays on this path until it is switched off.
    busyShown_ = on;
    ShowBusy(window_, on, text, busyWindow());
    if (busyHook_)
        busyHook_(on);
}

void WindowWorkers::showDueBusyWindow()
{
    // The timer may fire after the display ended or was shown otherwise; then nothing happens.
    if (!busyOn_ || busyShown_)
        return;
    busyShown_ = true;
    ShowBusy(window_, true, busyTextDue_, busyWindow());
    // At launch offerStop found no visible busy window, so 取消 is attached now.
    offerStop();
}

void WindowWorkers::offerStop()
{
    if (!stopAction_ || !busyOn_ || !busyShown_)
        return;
    TFrm_WaitLoading1 &w = privateBusy_ ? *privateBusy_ : SharedWaitWindow();
    w.setCancelAction(stopAction_);
}

void WindowWorkers::showProgress(qint64 done, qint64 total, const QString &text)
{
    // Progress that arrives while the busy window is only due, or is off, is dropped.
    if (!busyOn_ || !busyShown_)
        return;
    TFrm_WaitLoading1 &w = privateBusy_ ? *privateBusy_ : SharedWaitWindow();
    w.setProgress(done, total, text);
}

void WindowWorkers::start(const QString &busyText, Body body, std::function<void()> done)
{
    launch(busyText, false, false, std::move(body), std::move(done));
}

void WindowWorkers::startStoppable(const QString &busyText, Body body, std::function<void()> done)
{
    launch(busyText, false, true, std::move(body), std::move(done));
}

void WindowWorkers::startLatest(Body body, std::function<void()> done)
{
    launch(QString(), true, false, std::move(body), std::move(done));
}

void WindowWorkers::launch(const QString &busyText, bool latest, bool stoppable, Body body,
                           std::function<void()> done)
{
    const bool busy = !busyText.isEmpty();
    // The increment comes before the link is made, so this link's generation equals latest until a
    // newer startLatest.
    const quint64 generation = latest ? ++shared_->latest : 0;
    const WorkerLink link(shared_, generation);
    if (busy && stoppable) {
        // Only this run's stop flag is captured; a later stoppable launch replaces stopAction_.
        stopAction_ = [this, stop = link.stop_] {
            *stop = true;
            TFrm_WaitLoading1 &w = privateBusy_ ? *privateBusy_ : SharedWaitWindow();
            w.setText(kStoppingText);
        };
    }
    if (busy) {
        // The display comes on before the worker starts, so the window is disabled before a second
        // click can arrive.
        setBusy(true, busyText);
        offerStop();
    }
    std::shared_ptr<WindowWorkersShared> shared = shared_;
    // The link is copied with its epoch, generation and stop flag. The shared block is captured by
    // value as well.
    StartCountedWorker(shared->running, [this, shared, link, busy, body = std::move(body), done = std::move(done)] {
        QString failure;
        try {
            body(link);
        } catch (const WorkerFailure &f) {
            if (!f.logged())
                WriteErrorLog(0, -1, 0, kWindowWorkFailureCode, f.text());
            failure = f.text();
        } catch (const std::exception &e) {
            const QString message = ExceptionText(e);
            WriteErrorLog(0, -1, 0, kWindowWorkFailureCode, message);
            // Example: a std::exception with message M is shown as 操作失败！, a line break, then M.
            failure = kWindowWorkFailedText + QStringLiteral("\r\n") + message;
        } catch (...) {
            WriteErrorLog(0, -1, 0, kWindowWorkFailureCode, kWindowWorkFailedText);
            failure = kWindowWorkFailedText;
        }
        // `this` lives until every worker has returned (the destructor
        // waits), so the last step may use it; a cancelled one does nothing.
        Synchronize([&] {
            if (!link.cancelled())
                finish(busy, done, failure);
        });
    });
}

void WindowWorkers::finish(bool busy, const std::function<void()> &done, const QString &failure)
{
    if (busy) {
        // 取消 no longer applies once the work has returned.
        stopAction_ = nullptr;
        setBusy(false);
    }
    // The failure is shown after the busy display is off, and done still runs afterwards.
    if (!failure.isEmpty())
        ShowInfoBox(failure);
    if (!done)
        return;
    try {
        done();
    } catch (const std::exception &e) {
        const QString message = ExceptionText(e);
        WriteErrorLog(0, -1, 0, kWindowWorkFailureCode, message);
        ShowInfoBox(kWindowWorkFailedText + QStringLiteral("\r\n") + message);
    }
}

void WindowWorkers::cancel()
{
    // Every link made before this compares unequal from now on; links made afterwards match the
    // new epoch, so new work may start.
    ++shared_->epoch;
    if (busyOn_)
        endBusyDisplay();
}

// Off without giving the (closing) window the focus.
void WindowWorkers::endBusyDisplay()
{
    busyOn_ = false;
    stopAction_ = nullptr;
    if (busyDue_)
        busyDue_->stop();
    // The wait window is hidden directly rather than through setBusy(false), which would activate
    // and focus a window that is closing.
    if (busyShown_ || busyDelayMs_ == 0) {
        busyShown_ = false;
        TFrm_WaitLoading1 &w = privateBusy_ ? *privateBusy_ : SharedWaitWindow();
        w.StopAnimation();
        w.hide();
    }
    if (window_)
        window_->setEnabled(true);
    if (busyHook_)
        busyHook_(false);
}

void WindowWorkers::waitForAll()
{
    // A worker may be waiting for a step on this thread: serve those steps
    // (queued calls to the application object), nothing else.
    QCoreApplication *app = QCoreApplication::instance();
    // Polls once a millisecond; sendPostedEvents runs only the queued method calls posted to the
    // application object, including PostToUi's.
    while (shared_->running.load() > 0) {
        if (app)
            QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
        QThread::msleep(1);
    }
}

int WindowWorkers::runningEverywhere()
{
    return ActiveWorkerCount();
}

bool WindowWorkers::waitForEveryWindow(QDeadlineTimer deadline)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Same loop over the count of every window's workers; the deadline is checked at each pass
    // before any queued calls are run.
    while (ActiveWorkerCount() > 0) {
        if (deadline.hasExpired())
            return false;
        if (app)
            QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
        QThread::msleep(1);
    }
    return true;
}

void WindowWorkers::cancelAndWait()
{
    cancel();
    waitForAll();
}

std::function<bool(const QString &question)> AskThroughLink(const WorkerLink &link, QWidget *parent)
{
    return [&link, parent = QPointer<QWidget>(parent)](const QString &question) {
        bool yes = false;
        // yes is written on the UI thread and read only after ui has returned. It stays false when
        // the step is skipped.
        link.ui([&] { yes = AskYesNo(parent, question); });
        return yes;
    };
}

std::function<std::optional<bool>(const QString &question)> AskOrWithdrawThroughLink(const WorkerLink &link,
                                                                                     QWidget *parent)
{
    return [&link, parent = QPointer<QWidget>(parent)](const QString &question) -> std::optional<bool> {
        std::optional<bool> answer; // none: withdrawn, or no window left to ask in
        link.ui([&] {
            // A parent destroyed meanwhile leaves the answer empty, the QPointer being null.
            if (!parent)
                return;
            switch (AskYesNoOrWithdraw(parent, question)) {
            case QuestionAnswer::Yes: answer = true; break;
            case QuestionAnswer::No: answer = false; break;
            // Cancel leaves the answer empty, the same as a withdrawn question.
            case QuestionAnswer::Cancel: break;
            }
        });
        return answer;
    };
}
