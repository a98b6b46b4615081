/*
 * A frameless, always-on-top tool window, parented to the dialog, that shows a wait text and a
 * wheel of twelve spokes turned by a timer. start centres it over the dialog's frame, disables the
 * dialog, starts the timer and shows it. stop undoes each of these steps and activates the dialog
 * again.
 */
#include "shell/dialogs/busywindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

DialogBusyWindow::DialogBusyWindow(QWidget *dialog)
    : QWidget(dialog, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), dialog_(dialog)
{
    setObjectName(QStringLiteral("Frm_WaitLoading1"));
    // Showing it does not take focus away.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(56, 14, 20, 14);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("Label1"));
    label_->setStyleSheet(QStringLiteral("color:#1f2d3d;"));
    layout->addWidget(label_);
    timer_ = new QTimer(this);
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Moves 30° per 80 ms tick, one spoke's spacing, so a full turn takes 12 ticks.
        angle_ = (angle_ + 30) % 360;
        update();
    });
    setFixedSize(300, 56);
}

QString DialogBusyWindow::text() const
{
    return label_->text();
}

void DialogBusyWindow::start(const QString &text)
{
    label_->setText(text);
    running_ = true;
    if (dialog_) {
        const QRect r = dialog_->frameGeometry();
        // For a dialog frame at (100,100) sized 400×300, the centre is (299,249), so the window
        // lands at (149,221).
        move(r.center() - QPoint(width() / 2, height() / 2));
        dialog_->setEnabled(false);
    }
    timer_->start();
    show();
    // repaint() paints at once, so the text and wheel show before control returns to the caller.
    repaint();
}

void DialogBusyWindow::stop()
{
    running_ = false;
    timer_->stop();
    hide();
    // dialog_ is a QPointer and is null once the dialog is destroyed.
    if (dialog_) {
        dialog_->setEnabled(true);
        dialog_->activateWindow();
    }
}

void DialogBusyWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0xc8, 0xd3, 0xe0));
    p.setBrush(Qt::white);
    p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 6, 6);
    // twelve spokes, the newest darkest
    const QPointF centre(30, height() / 2.0);
    for (int i = 0; i < 12; ++i) {
        p.save();
        p.translate(centre);
        p.rotate(angle_ - i * 30);
        QColor c(0x1e, 0x6f, 0xd9);
        // Alpha falls from 1 for the newest spoke to 1 − 11/13 ≈ 0.15 for the oldest.
        c.setAlphaF(1.0 - i / 13.0);
        p.setPen(QPen(c, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -6), QPointF(0, -11));
        p.restore();
    }
}
