#pragma once
#include <QObject>
#include <QString>

#include <atomic>

class QCloseEvent;
class TFrm_Main;
class WindowWorkers;

// How the main window ends the program: the close request and its question
// "是否确定退出系统？", the shut-down worker (running tools end first within
// their bound, the SMS sender is stopped, the exit backup with its mail and
// upload, the Tmp folder), and the end. From the moment the question is asked
// no tool's answer is shown any more: one that comes while the question is
// open waits for the answer and is shown after 否.
class MainShutdown : public QObject {
    Q_OBJECT
public:
    MainShutdown(TFrm_Main &main, WindowWorkers &workers);

    // The main window's close request; the window stays until the end.
    void onClose(QCloseEvent *event);
    // Starts the shut-down worker (once).
    void start();

    bool started() const { return started_; }
    bool done() const { return done_; }

    // A tool of the main window runs (the shut-down waits for it, at most
    // kToolExitWaitSeconds) / has ended its work.
    void toolStarted() { ++toolsRunning_; }
    void toolEnded() { --toolsRunning_; }
    // Shows a tool's or a query's answer after its worker has ended, unless
    // the exit has begun (see above).
    void showAnswer(const QString &text);

private:
    void finish();

    TFrm_Main &main_;
    WindowWorkers &workers_;
    bool asking_ = false;
    QStringList heldAnswers_; // answers that came while the question was open
    bool started_ = false;
    bool done_ = false;
    std::atomic<int> toolsRunning_{0};
};

// How long the shut-down waits for a tool that is still running (a time
// sync gives up after its own 10 s; a compaction is given this long).
inline constexpr int kToolExitWaitSeconds = 30;

// What the exit's busy window says while it waits for the SMS sender, and
// while it ends without a backup (the backup says gWaitTextBackup).
inline const QString kWaitTextStoppingSms = QStringLiteral("正在等待短信发送结束，请稍候......");
inline const QString kWaitTextExiting = QStringLiteral("正在退出系统，请稍候......");
inline const QString kWaitTextToolEnding = QStringLiteral("正在等待当前操作结束，请稍候......");
