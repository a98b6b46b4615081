#pragma once
#include <QWidget>

#include <functional>

class QTimer;
namespace Ui {
class TFrm_WaitLoading1;
}

// The busy window that covers long work: a borderless, slightly transparent
// blue box with a spinner and the wait text. One shared instance lives for
// the whole run (SharedWaitWindow); a dialog may keep a private one while it
// works. Its title is what it waits for ("正在退出系统", "正在备份数据"), the
// wait text's first line without "，请稍候......".
//
// It stands above the program's own window that it covers and above nothing
// else: it is a transient window of that window (a private one of its
// owner), so a window manager keeps it over that window, raises it with it
// and lets another program's window (a second start's message) come over
// both. No window of the program is "always on top".
//
// A busy window steps back while a modal window is open (a question, a
// message, a file dialog, whoever shows it): every busy window hides when a
// modal window shows and comes back when the last modal window has closed,
// if it is still wanted then. So a question asked while work runs is never
// under the busy window and takes its clicks, with or without a window
// manager.
//
// The numbered controls of forms/TFrm_WaitLoading1.ui:
//   ActivityIndicator1  busy spinner
class TFrm_WaitLoading1 : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_WaitLoading1(QWidget *parent = nullptr);
    ~TFrm_WaitLoading1() override;

    void StartAnimation();
    // Also empties the text, so a window shown again without a new text
    // shows none.
    void StopAnimation();
    bool isAnimating() const;
    // The wait text; a text that is not empty also names the window.
    void setText(const QString &text);
    QString text() const;
    // Makes the shared busy window a transient window of `window`'s
    // top-level window (set before it shows; a private one keeps its owner).
    void stayAbove(QWidget *window);
    // Shows a 跳过 button that calls `onSkip` when pressed (then it goes);
    // an empty action hides it. StopAnimation hides it too.
    void setSkipAction(std::function<void()> onSkip);
    // Long work: a bar under the text at `done` of `total` with `text` on
    // it (a negative total hides it), and a 取消 button that calls
    // `onCancel` when pressed (then it goes; an empty action hides it).
    // StopAnimation hides both.
    void setProgress(qint64 done, qint64 total, const QString &text);
    void setCancelAction(std::function<void()> onCancel);
    // Shown or hidden as the work wants it; while a modal window is open a
    // busy window that is up stays hidden (isVisible false) until it closes.
    void setVisible(bool visible) override;
    // The work wants it shown (it may be stepping back behind a modal window).
    bool isUp() const { return up_; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    Ui::TFrm_WaitLoading1 *ui;
    QTimer *Timer_Run; // kept disabled; the spinner runs on its own
    std::function<void()> onSkip_;
    std::function<void()> onCancel_;
    bool up_ = false;
};

// The busy window's title for a wait text: its first line up to
// "，请稍候" ("正在上传备份文件，请稍候......\n已发送 …" → "正在上传备份文件").
QString BusyWindowTitle(const QString &text);

// The shared instance, made on first use.
TFrm_WaitLoading1 &SharedWaitWindow();

// A window's busy step. On: the spinner starts, the text is set, the busy
// window shows over `window` and paints at once, and the window is disabled. Off: the
// spinner stops, the busy window hides, and the window is enabled and
// focused again.
void ShowBusy(QWidget *window, bool on, const QString &text = {}, TFrm_WaitLoading1 *busy = nullptr);
