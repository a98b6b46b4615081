#pragma once
#include "shell/main/mainservices.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class CommitFence;
class QCloseEvent;
class WindowWorkers;

// What the shut-down asks of the main window.
struct ShutdownHooks {
    // The idle-lock timer on or off.
    std::function<void(bool on)> setIdleLock;
    // Asks "是否确定退出系统？" where the operator sees it; true for 是.
    std::function<bool()> confirmExit;
    // Shows a tool's or a query's answer.
    std::function<void(const QString &text)> showMessage;
    // The window's busy step (the exit's busy window on, or off).
    std::function<void(bool on, const QString &text)> showBusy;
    // Ends the window's interruptible work at once (a compaction, a gateway
    // request): the exit does not wait for what it can end.
    std::function<void()> interruptWork;
    // How many works of the program's windows other than the shut-down still
    // run (asked on the shut-down's worker).
    std::function<int()> otherWorks;
    // The window's services as they are when the shut-down starts.
    std::function<MainWindowServices()> services;
    // After the program has been told to end.
    std::function<void()> finished;
};

// How the main window ends the program: the close request and its question
// "是否确定退出系统？", the shut-down worker (the window's interruptible work
// is ended at once, what else still runs ends first within its bound, the
// SMS sender is stopped, work that still runs then is cut off from the
// databases, the exit backup with its mail and upload, the Tmp folder), and
// the end. From the moment the question is asked no tool's
// answer is shown any more: one that comes while the question is open waits
// for the answer and is shown after 否. The busy window stays up to the end:
// the program hides it as the process ends, so no window is gone while the
// process still works.
class MainShutdown : public QObject {
    Q_OBJECT
public:
    MainShutdown(QObject *parent, WindowWorkers &workers, ShutdownHooks hooks);

    // The main window's close request; the window stays until the end.
    void onClose(QCloseEvent *event);
    // Starts the shut-down worker (once).
    void start();

    bool started() const { return started_; }
    // Until when the exit waits for work still running (kToolExitWaitSeconds
    // after it began); how long ago it began.
    QDeadlineTimer workDeadline() const { return workDeadline_; }
    qint64 msSinceStart() const { return sinceStart_.isValid() ? sinceStart_.elapsed() : 0; }
    bool done() const { return done_; }
    // How many works still ran when the wait for them ended: they were cut
    // off from the databases then (nothing they do afterwards is committed),
    // and the process ends at once at the end of the exit (P_10001), not
    // waiting for them. 0 while the exit has not come so far, or nothing ran.
    int worksCutOff() const { return worksCutOff_.load(); }
    ~MainShutdown() override;

    // A tool of the main window runs (the exit's busy window then says it
    // waits for it) / has ended its work.
    void toolStarted() { ++toolsRunning_; }
    void toolEnded() { --toolsRunning_; }
    // Shows a tool's or a query's answer after its worker has ended, unless
    // the exit has begun (see above).
    void showAnswer(const QString &text);

private:
    // On the shut-down's worker: `works` still running are cut off from the
    // databases (a fence of this thread); false when a commit of theirs is
    // still being written at the bound.
    bool cutOffWorkStillRunning(int works);
    void finish(const MainWindowServices &services);

    WindowWorkers &workers_;
    ShutdownHooks hooks_;
    bool asking_ = false;
    QStringList heldAnswers_; // answers that came while the question was open
    bool started_ = false;
    bool done_ = false;
    QDeadlineTimer workDeadline_;
    QElapsedTimer sinceStart_;
    std::atomic<int> toolsRunning_{0};
    std::atomic<int> worksCutOff_{0};
    std::unique_ptr<CommitFence> fence_; // made on the shut-down's worker
};

// How long the shut-down waits for work of the program's windows that is
// still running after the interruptible work has been ended (a time sync
// gives up after its own 10 s). Work still running then is cut off from the
// databases (before the exit backup) and ended with the process once the
// exit is done (the main window's destructor).
inline constexpr int kToolExitWaitSeconds = 30;
// Once the exit is done, how long its last steps (the shut-down worker's own
// return) have at least before work still running is ended with the process.
inline constexpr int kExitEndGraceMs = 1000;
// Once work still running is cut off from the databases, how long a commit
// it had already begun has to be written before the exit backup; past that
// the backup is not made (it could miss that commit) and the error log says
// why.
inline constexpr int kCommitUnderWayWaitMs = 10000;

// What the exit's busy window says while it waits for the SMS sender, and
// while it ends without a backup (the backup says gWaitTextBackup).
inline const QString kWaitTextStoppingSms = QStringLiteral("正在等待短信发送结束，请稍候......");
inline const QString kWaitTextExiting = QStringLiteral("正在退出系统，请稍候......");
inline const QString kWaitTextToolEnding = QStringLiteral("正在等待当前操作结束，请稍候......");

// What the error log says before the reason when a step of the exit failed
// (the exit goes on): the SMS sender's stop, the exit backup, the Tmp
// folder; the end (the updater's start).
inline const QString kExitStepFailedText = QStringLiteral("退出时的收尾步骤出错：");
inline const QString kExitEndFailedText = QStringLiteral("退出时启动升级程序出错：");
// The error log's reason when the exit backup is not made because a commit
// of work cut off was still being written.
inline const QString kExitBackupSkippedText =
    QStringLiteral("未进行退出备份：仍在运行的操作有一项数据库提交在 %1 秒内未写完，备份可能缺少这项修改");
