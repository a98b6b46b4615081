/*
 * Draws a spinner of kSectors strokes around a centre, with opacity fading step by step around the
 * ring. A timer advances step_ every 80 ms and repaints, and start and stop show or hide the
 * widget along with the timer.
 */
#include "shell/welcome/busyring.h"

#include <QPainter>
#include <QTimer>

namespace {
constexpr int kSectors = 12;
}

BusyRing::BusyRing(QWidget *parent) : QWidget(parent), timer_(new QTimer(this))
{
    // Clicks pass through to the widgets beneath the ring.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        // step_ wraps within 0 to kSectors - 1.
        step_ = (step_ + 1) % kSectors;
        update();
    });
    hide();
}

void BusyRing::start()
{
    show();
    raise();
    timer_->start();
}

void BusyRing::stop()
{
    timer_->stop();
    hide();
}

bool BusyRing::isAnimating() const
{
    return timer_->isActive();
}

void BusyRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Sizing from the smaller side keeps the ring round in a non-square widget.
    const double side = std::min(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    const QColor base(0x2f, 0x6f, 0xb5);
    for (int i = 0; i < kSectors; ++i) {
        QColor c = base;
        // The sector at step_ gets alpha 0.15 and the one just before it gets 1.0; each tick moves
        // this gradient forward by one sector.
        c.setAlphaF(0.15 + 0.85 * double((i - step_ + kSectors) % kSectors) / (kSectors - 1));
        p.setPen(QPen(c, side / 12, Qt::SolidLine, Qt::RoundCap));
        // Each stroke runs outward from 22% to 42% of the side above the centre; the painter then
        // rotates by 360/12 = 30 degrees for the next stroke.
        p.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
        p.rotate(360.0 / kSectors);
    }
}
