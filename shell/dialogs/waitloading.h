#pragma once
#include <QWidget>

#include <functional>

class QTimer;
namespace Ui {
class TFrm_WaitLoading1;
}

// The busy window that covers long work: a borderless, always-on-top,
// slightly transparent blue box with a spinner and the wait text. One shared
// instance lives for the whole run (SharedWaitWindow); a dialog may keep a
// private one while it works.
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
    void setText(const QString &text);
    QString text() const;
    // Shows a 跳过 button that calls `onSkip` when pressed (then it goes);
    // an empty action hides it. StopAnimation hides it too.
    void setSkipAction(std::function<void()> onSkip);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    Ui::TFrm_WaitLoading1 *ui;
    QTimer *Timer_Run; // kept disabled; the spinner runs on its own
    std::function<void()> onSkip_;
};

// The shared instance, made on first use.
TFrm_WaitLoading1 &SharedWaitWindow();

// A window's busy step. On: the spinner starts, the text is set, the busy
// window shows and paints at once, and the window is disabled. Off: the
// spinner stops, the busy window hides, and the window is enabled and
// focused again.
void ShowBusy(QWidget *window, bool on, const QString &text = {}, TFrm_WaitLoading1 *busy = nullptr);
