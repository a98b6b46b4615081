#pragma once
// The one way a window runs its background work.
//
// A window owns a WindowWorkers. Each piece of work runs on a new worker
// thread; the worker never touches a widget or a table a view shows: it gets
// copies of what it needs, fills a fresh result (usually a MemTable of its
// own) and hands it over in a step that runs on the UI thread, where the
// window swaps it in.
//
//   workers_.load<MemTable>(gWaitTextLoading,
//       [select, condition](MemTable &rows) { OpenPagedQuery(rows, ...); },   // worker
//       [this](MemTable &rows) { FDM_Master1.swapContents(rows); });          // UI thread
//
// or, for work with several steps:
//
//   workers_.start(gWaitTextSaving, [values](const WorkerLink &link) {
//       const QString r = Save(values);                                        // worker
//       link.ui([&] { ... });                                                   // UI thread
//   });
//
// Two ways lead back to the UI thread. link.ui() is the synchronised step:
// the worker waits until the step has run (results, questions, anything the
// work goes on with). link.post() is for progress: the step is queued and the
// worker goes on at once; a newer post replaces one not yet run, so a worker
// reporting often never floods the UI thread and never waits for it.
//
// What the mechanism does for every piece of work:
// - With a busy text, the busy window (the shared one, or the window's
//   private one) shows the text and the window is disabled at once, before
//   the worker starts, so a second click cannot start a second run; after
//   the work it is hidden again and the window enabled and focused. A window
//   may ask for the busy window only when the work outlasts a delay
//   (showBusyAfter): it is still disabled at once.
// - An exception escaping the work is written to the error log (unless it
//   says it was logged already) and shown with ShowInfoBox after the busy
//   window is gone; it is never swallowed. WorkerFailure carries a text of
//   its own; any other exception is shown as "操作失败！" and its message.
// - `done` runs on the UI thread after the work (also after a failure).
// - A window that is closed cancels its workers (cancel()): the steps they
//   have not run yet are dropped, `done` does not run, and the busy display
//   ends. Its destructor cancels too and waits until every worker thread has
//   returned, so a worker never outlives the state it shares.
//
// Bodies must not capture the window to use it on the worker thread; what
// they do to the window goes through link.ui().

#include <QDeadlineTimer>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QTimer;
class QWidget;
class TFrm_WaitLoading1;

// The error-log code of a failure escaping a window's work.
inline const QString kWindowWorkFailureCode = QStringLiteral("A_10004");
// What the busy window says once 取消 was pressed.
inline const QString kStoppingText = QStringLiteral("正在取消，请稍候......");
// The text shown before the message of an unexpected failure.
inline const QString kWindowWorkFailedText = QStringLiteral("操作失败！");

// A failure a worker raises to have its own text shown. `logged`: the
// routine that failed has written the error log already.
class WorkerFailure : public std::runtime_error {
public:
    explicit WorkerFailure(const QString &text, bool logged = false);
    const QString &text() const { return text_; }
    bool logged() const { return logged_; }

private:
    QString text_;
    bool logged_;
};

struct WindowWorkersShared;
struct UiPostSlot;

// What a worker body gets from its window.
class WorkerLink {
public:
    // Runs the step on the UI thread and waits for it. Does nothing and
    // answers false once the work is cancelled (the window closed, or a newer
    // startLatest() overtook it). An exception of the step comes back here.
    bool ui(const std::function<void()> &step) const;
    // The window no longer wants the result; long loops stop early.
    bool cancelled() const;
    // Progress: queues the step for the UI thread and returns at once. Of
    // this work's posts not yet run only the newest runs; none runs once the
    // work is cancelled.
    void post(std::function<void()> step) const;
    // Work started with startStoppable: the operator pressed 取消 in the
    // busy window (or the work is cancelled). The work stops, cleans up and
    // returns; its `done` still runs.
    bool stopAsked() const;
    // The busy window's bar at `done` of `total`, with `text` on it (a post:
    // it replaces this work's other posts not yet run).
    void progress(qint64 done, qint64 total, const QString &text) const;

private:
    friend class WindowWorkers;
    WorkerLink(std::shared_ptr<WindowWorkersShared> shared, quint64 generation);
    std::shared_ptr<WindowWorkersShared> shared_;
    std::shared_ptr<UiPostSlot> posts_; // its progress posts
    std::shared_ptr<std::atomic<bool>> stop_; // 取消 was pressed
    quint64 epoch_ = 0;      // cancel() moves the window to a new epoch
    quint64 generation_ = 0; // startLatest() work: its place in the sequence
};

// A yes/no question put from a worker body on the UI thread (AskYesNo over
// `parent`): true for 是; 否 once the work is cancelled. Valid while the
// body runs.
std::function<bool(const QString &question)> AskThroughLink(const WorkerLink &link, QWidget *parent);
// The same with the question withdrawn (AskYesNoOrWithdraw: Esc or the close
// box) or its window gone (the work cancelled): none.
std::function<std::optional<bool>(const QString &question)> AskOrWithdrawThroughLink(const WorkerLink &link,
                                                                                     QWidget *parent);

class WindowWorkers {
public:
    using Body = std::function<void(const WorkerLink &link)>;

    // `window` is the window that is disabled while it works; it must outlive
    // this object's destructor (make WindowWorkers a member of the window, or
    // call cancelAndWait() first in the window's destructor).
    explicit WindowWorkers(QWidget *window);
    ~WindowWorkers(); // cancelAndWait()
    WindowWorkers(const WindowWorkers &) = delete;
    WindowWorkers &operator=(const WindowWorkers &) = delete;

    // A busy window of the window's own instead of the shared one (dialogs
    // that run before the main window exists). Made on first use.
    void usePrivateBusyWindow();
    // Called on the UI thread right after the busy display came on (true) or
    // went off (false): grid update brackets, focus.
    void setBusyHook(std::function<void(bool on)> hook) { busyHook_ = std::move(hook); }
    // The busy window comes only once the busy display has lasted this long
    // (work that ends sooner shows none, and builds none); the window is
    // disabled at once all the same. 0 (the default): at once.
    void showBusyAfter(int milliseconds) { busyDelayMs_ = milliseconds; }

    // Runs body on a new worker thread; see the header comment. An empty
    // busy text leaves the window enabled and shows no busy window.
    void start(const QString &busyText, Body body, std::function<void()> done = {});
    // The same for long work the operator may stop: the busy window shows
    // 取消, which asks the work to stop (link.stopAsked()) and says
    // kStoppingText; the busy window stays until the work has returned.
    void startStoppable(const QString &busyText, Body body, std::function<void()> done = {});
    // The same for work that is run again and again (a search at every
    // keystroke): starting one cancels the steps of the ones before, which
    // may still finish their database work. No busy window.
    void startLatest(Body body, std::function<void()> done = {});

    // The usual load: `fill` fills a fresh result on the worker and `apply`
    // takes it on the UI thread.
    template <class Result>
    void load(const QString &busyText, std::function<void(Result &)> fill, std::function<void(Result &)> apply,
              std::function<void()> done = {})
    {
        start(
            busyText,
            [fill = std::move(fill), apply = std::move(apply)](const WorkerLink &link) {
                Result result{};
                fill(result);
                link.ui([&] { apply(result); });
            },
            std::move(done));
    }

    // Work with an answer: `work` computes it on the worker; `then` takes it
    // on the UI thread after the busy display has ended (not after a
    // failure, which is shown instead).
    template <class Result>
    void run(const QString &busyText, std::function<Result()> work, std::function<void(const Result &)> then)
    {
        auto answer = std::make_shared<std::optional<Result>>();
        start(
            busyText, [work = std::move(work), answer](const WorkerLink &) { answer->emplace(work()); },
            [answer, then = std::move(then)] {
                if (*answer && then)
                    then(**answer);
            });
    }

    // A way to post progress from a thread that is no worker of this window
    // (a listener the SMS sender calls): each call queues its step for the UI
    // thread and returns at once, a newer step replacing one of the same
    // poster not yet run; nothing runs once this object is gone. The poster
    // may outlive it.
    using Poster = std::function<void(std::function<void()> step)>;
    Poster progressPoster() const;

    // A worker of this window is running (UI thread).
    bool isBusy() const;
    int running() const;
    // The busy window's text while this window shows it; empty otherwise.
    QString busyText() const;

    // The busy display alone (UI thread): on shows the text (again: a new
    // text) and disables the window, off hides it and enables and focuses the
    // window. Work started with a busy text switches it on and off itself.
    void setBusy(bool on, const QString &text = {});

    // Drops the steps not yet run and ends the busy display (UI thread).
    // New work may be started afterwards.
    void cancel();
    // Waits until every worker has returned, without cancelling. Meanwhile
    // only the steps that workers hand to the UI thread are run (no input or
    // paint events reach the windows).
    void waitForAll();
    void cancelAndWait();

    // Workers of every window that have not returned yet.
    static int runningEverywhere();
    // Waits, as waitForAll() does, until no worker of any window runs, at
    // most until `deadline`; false when some still run then.
    static bool waitForEveryWindow(QDeadlineTimer deadline);

private:
    friend class WorkerLink;
    void showProgress(qint64 done, qint64 total, const QString &text);
    void launch(const QString &busyText, bool latest, bool stoppable, Body body, std::function<void()> done);
    void offerStop(); // 取消 in the busy window that is up
    void finish(bool busy, const std::function<void()> &done, const QString &failure);
    void endBusyDisplay();
    void showDueBusyWindow();
    TFrm_WaitLoading1 *busyWindow();

    QPointer<QWidget> window_;
    std::shared_ptr<WindowWorkersShared> shared_;
    TFrm_WaitLoading1 *privateBusy_ = nullptr; // owned by the window
    bool wantPrivateBusy_ = false;
    std::function<void(bool on)> busyHook_;
    bool busyOn_ = false;
    int busyDelayMs_ = 0;
    bool busyShown_ = false; // the busy window is up (not merely due)
    QString busyTextDue_;
    QPointer<QTimer> busyDue_; // owned by the window
    std::function<void()> stopAction_; // the stoppable work's 取消, while its busy display is on
};
