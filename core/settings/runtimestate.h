#pragma once
#include <QString>

#include <atomic>
#include <functional>

// State shared between the user-interface thread, the SMS sender thread and
// the shut-down worker.

// SMS sender: 0 off, 1 ready (the sender takes queued messages), 2 and 3 as
// the sender sets them (busy, gateway failing).
extern std::atomic<int> gSmsSenderState;
// Stop handshake: 0 run, 1 stop requested (shut-down), 2 stopped (sender).
extern std::atomic<int> gSmsSenderStop;
// Whether an SMS sender thread has been started in this process. Whoever
// starts the thread sets it first, before the thread runs, so that a
// shut-down beginning at once still waits for it. Without a started sender
// nobody answers the stop handshake, so the shut-down does not ask.
extern std::atomic<bool> gSmsSenderStarted;
// True unless an update download was started and not cancelled.
extern std::atomic<bool> gUpdateCancelled;
// How the update window was opened: 1 by the command 在线升级, after which a
// finished download closes the update window and the main window (the exit
// then starts the updater); 0 until then.
extern std::atomic<int> gUpdateMode;
// Set by a restore that ends in a restart: the entry function leaves the
// message loop without the exit question and the exit backup, lets go of
// the program folder (data module, single-instance lock) and only then
// starts the program anew.
extern std::atomic<bool> gRestartRequested;

// The texts of the status bar's SMS panel, replaced together.
struct SmsStatusTexts {
    QString state;   // "短信功能未开启" / "短信功能已开启"
    QString status;  // "发送中", "短信帐号未设置", the gateway's error text, …
    QString balance; // remaining messages, "未知" when unknown
};

SmsStatusTexts CurrentSmsStatus();
// Replaces the texts and tells the listener (the main window, which then
// rewrites its SMS panel on its own thread). Callable from any thread.
void ReplaceSmsStatus(const SmsStatusTexts &texts);
void SetSmsStatusListener(std::function<void()> listener);

// Path of a downloaded updater program; empty when none.
QString UpdaterExePath();
void SetUpdaterExePath(const QString &path);

// The shut-down's stop handshake with the SMS sender. With the sender off
// (gSmsSenderState 0) or never started (gSmsSenderStarted false) it returns
// true at once without asking, and so it does when the sender's loop has
// ended already (gSmsSenderStop 2). Otherwise it sets gSmsSenderStop to 1 and
// waits until the sender answers with 2 or until `limitSeconds` whole
// seconds of `clockMs` have passed; returns whether the sender answered.
// `pause` runs between two looks.
bool StopSmsSender(int limitSeconds, const std::function<qint64()> &clockMs, const std::function<void()> &pause);

// The sender thread's side of the handshake, held for the whole of its
// loop. Construction clears the answer of an earlier run (2 → 0) but keeps
// a stop request that came before the thread got going; keepRunning() is
// true until a stop is requested; destruction answers with 2, also when
// the loop ends by an exception.
class SmsSenderRun {
public:
    SmsSenderRun();
    ~SmsSenderRun();
    SmsSenderRun(const SmsSenderRun &) = delete;
    SmsSenderRun &operator=(const SmsSenderRun &) = delete;
    bool keepRunning() const;
};
