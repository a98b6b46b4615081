/*
 * Runs the busy windows and makes them step back behind modal windows. An application-wide event
 * filter sees every window's show and hide events and records each modal window that appears while
 * a busy window is up. When the first such window opens or the last one closes, it calls
 * setVisible on each up busy window, which hides it while a modal window is recorded and shows it
 * again afterwards. Each busy window registers itself in its constructor and unregisters in its
 * destructor. ShowBusy drives the shared or a private window and disables the covered window
 * meanwhile.
 */
#include "shell/dialogs/waitloading.h"

#include "core/globals.h"
#include "ui_TFrm_WaitLoading1.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <climits>

namespace {

// Every busy window there is, and the modal windows that opened while one
// was up and are open still.
class BusyStepBack : public QObject {
public:
    static BusyStepBack &instance()
    {
        static BusyStepBack *one = [] {
            auto *b = new BusyStepBack;
            qApp->installEventFilter(b);
            return b;
        }();
        return *one;
    }

    QList<TFrm_WaitLoading1 *> busyWindows;

    bool modalOpen()
    {
        // A QPointer entry turns null when its window is destroyed without a Hide seen here, so
        // null entries are dropped before the list counts as empty or not.
        modals_.removeAll(nullptr);
        return !modals_.isEmpty();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            // Every window's Hide is passed on, since a recorded window may no longer be modal
            // when it hides; a Show only matters for a modal window.
            if (w->isWindow() && (type == QEvent::Hide || w->isModal()))
                modalShownOrHidden(w, type == QEvent::Show);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void modalShownOrHidden(QWidget *w, bool shown)
    {
        const bool wasOpen = modalOpen();
        if (shown) {
            // only a modal window that comes while work is covered (a modal
            // dialog's own work shows its busy window over the dialog)
            const bool busyUp =
                std::any_of(busyWindows.cbegin(), busyWindows.cend(), [](const TFrm_WaitLoading1 *b) { return b->isUp(); });
            // A modal window shown while no busy window is up is not recorded, so it never hides
            // busy windows shown later; a second Show of a recorded window is ignored.
            if (!busyUp || modals_.contains(w))
                return;
            modals_.append(w);
        } else if (!modals_.removeAll(w)) {
            return;
        }
        const bool open = modalOpen();
        // Busy windows are touched only when the state flips: a second modal window opening over
        // the first changes nothing, and only the last one closing brings them back.
        if (open == wasOpen)
            return;
        for (TFrm_WaitLoading1 *busy : std::as_const(busyWindows))
            if (busy->isUp())
                busy->setVisible(true); // hidden while a modal window is open, else shown again
    }

    QList<QPointer<QWidget>> modals_;
};

} // namespace

TFrm_WaitLoading1::TFrm_WaitLoading1(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), ui(new Ui::TFrm_WaitLoading1)
{
    ui->setupUi(this);
    Timer_Run = new QTimer(this);
    Timer_Run->setObjectName(QStringLiteral("Timer_Run"));
    setFixedSize(450, 180);
    setWindowOpacity(234.0 / 255.0);
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    BusyStepBack::instance().busyWindows.append(this);
    connect(ui->BtnSkip, &QPushButton::clicked, this, [this] {
        // The action is moved out and cleared before it runs, so the button hides, a second click
        // has nothing to call, and an action that sets a new one is not overwritten afterwards.
        const std::function<void()> skip = std::move(onSkip_);
        setSkipAction({});
        if (skip)
            skip();
    });
    connect(ui->BtnCancel, &QPushButton::clicked, this, [this] {
        const std::function<void()> cancel = std::move(onCancel_);
        setCancelAction({});
        if (cancel)
            cancel();
    });
    StartAnimation();
}

TFrm_WaitLoading1::~TFrm_WaitLoading1()
{
    BusyStepBack::instance().busyWindows.removeAll(this);
    delete ui;
}

void TFrm_WaitLoading1::setVisible(bool visible)
{
    // up_ keeps what the work wants even while the window stays hidden, so BusyStepBack can show
    // it again later; show() and hide() both come through here.
    up_ = visible;
    const bool show = visible && !BusyStepBack::instance().modalOpen();
    if (show == isVisible())
        return;
    QWidget::setVisible(show);
}

void TFrm_WaitLoading1::StartAnimation()
{
    ui->ActivityIndicator1->start();
}

void TFrm_WaitLoading1::setSkipAction(std::function<void()> onSkip)
{
    onSkip_ = std::move(onSkip);
    ui->BtnSkip->setVisible(bool(onSkip_));
}

void TFrm_WaitLoading1::setCancelAction(std::function<void()> onCancel)
{
    onCancel_ = std::move(onCancel);
    ui->BtnCancel->setVisible(bool(onCancel_));
}

void TFrm_WaitLoading1::setProgress(qint64 done, qint64 total, const QString &text)
{
    QProgressBar *bar = ui->ProgressBar1;
    if (total < 0) {
        bar->setVisible(false);
        return;
    }
    // the bar counts in ints: large totals in steps
    const qint64 step = total > INT_MAX ? total / INT_MAX + 1 : 1;
    bar->setRange(0, int(total / step));
    bar->setValue(int(qBound<qint64>(0, done, total) / step));
    bar->setFormat(text);
    bar->setVisible(true);
}

void TFrm_WaitLoading1::StopAnimation()
{
    setSkipAction({});
    setCancelAction({});
    ui->ProgressBar1->setVisible(false);
    ui->LB_Content->setText(QString());
    ui->ActivityIndicator1->stop();
}

bool TFrm_WaitLoading1::isAnimating() const
{
    return ui->ActivityIndicator1->isAnimating();
}

void TFrm_WaitLoading1::setText(const QString &text)
{
    ui->LB_Content->setText(text);
    if (!text.isEmpty())
        setWindowTitle(BusyWindowTitle(text));
}

void TFrm_WaitLoading1::stayAbove(QWidget *window)
{
    QWidget *top = window ? window->window() : nullptr;
    if (!top || top == this || parentWidget() || !top->windowHandle())
        return; // a private busy window stays with the window that owns it
    // winId() creates the native window, so windowHandle() is not null when the transient parent
    // is set.
    if (!windowHandle())
        winId();
    windowHandle()->setTransientParent(top->windowHandle());
}

QString TFrm_WaitLoading1::text() const
{
    return ui->LB_Content->text();
}

void TFrm_WaitLoading1::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // clicks on the busy window do nothing
}

TFrm_WaitLoading1 &SharedWaitWindow()
{
    static TFrm_WaitLoading1 *shared = new TFrm_WaitLoading1;
    return *shared;
}

QString BusyWindowTitle(const QString &text)
{
    QString title = text.section(u'\n', 0, 0);
    // Each marker cuts the first line where it begins, but only past position 0, so a text that
    // starts with the marker keeps it.
    for (const QString &end : {QStringLiteral("，请稍候"), QStringLiteral("......")}) {
        const qsizetype at = title.indexOf(end);
        if (at > 0)
            title.truncate(at);
    }
    return title.trimmed();
}

void ShowBusy(QWidget *window, bool on, const QString &text, TFrm_WaitLoading1 *busy)
{
    TFrm_WaitLoading1 &w = busy ? *busy : SharedWaitWindow();
    if (on) {
        // The transient parent is set only while the window is hidden, so a window already up over
        // one window is not moved under another.
        if (!w.isVisible())
            w.stayAbove(window);
        w.StartAnimation();
        w.setText(text);
        w.show();
        w.raise();
        // repaint paints at once rather than waiting for the event loop, so the window is drawn
        // even if the caller blocks right after.
        w.repaint();
        if (window)
            window->setEnabled(false);
        // A busy window of the window's own is its child window: it stays
        // enabled, so that its 取消 and 跳过 take clicks.
        w.setEnabled(true);
    } else {
        w.StopAnimation();
        w.hide();
        if (window) {
            window->setEnabled(true);
            window->activateWindow();
            window->setFocus();
        }
    }
}
