/*
 * Draws a ring of twelve sectors and, while its 80 ms timer runs, moves the brightest sector on by
 * one each tick. The timer's tick advances step_ and asks for a repaint; start and stop only
 * switch the timer and repaint, so a stopped ring shows every sector at one even dim alpha.
 */
#include "shell/dialogs/activityindicator.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kSectors = 12;
}

ActivityIndicator::ActivityIndicator(QWidget *parent) : QWidget(parent)
{
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Wraps round: step 11 goes back to 0.
        step_ = (step_ + 1) % kSectors;
        update();
    });
}

void ActivityIndicator::start()
{
    timer_.start();
    update();
}

void ActivityIndicator::stop()
{
    timer_.stop();
    update();
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The ring is 4 px smaller than the widget's shorter side; nothing is drawn when that leaves 8
    // px or less.
    const int side = qMin(width(), height()) - 4;
    if (side <= 8)
        return;
    p.translate(width() / 2.0, height() / 2.0);
    const qreal outer = side / 2.0;
    const qreal inner = outer * 0.55;
    const qreal span = 360.0 / kSectors;
    for (int i = 0; i < kSectors; ++i) {
        // The sector at step_ is brightest; the trail fades behind it.
        const int age = (step_ - i + kSectors) % kSectors;
        QColor c = color_;
        // With step_ 3 the sector at i 1 has age 2 and alpha 1 − 2/12 ≈ 0.83; the oldest, age 11,
        // would be 0.08 and is held at 0.15.
        c.setAlphaF(isAnimating() ? qMax(0.15, 1.0 - age / double(kSectors)) : 0.35);
        QPainterPath sector;
        // Qt counts degrees counterclockwise from three o'clock: with a 30° span, sector i runs
        // 24° clockwise from 78 − 30i, leaving 6° gaps between sectors.
        const qreal start = 90 - i * span - span * 0.4;
        sector.arcMoveTo(QRectF(-outer, -outer, 2 * outer, 2 * outer), start);
        sector.arcTo(QRectF(-outer, -outer, 2 * outer, 2 * outer), start, -span * 0.8);
        // The inner arc runs back the other way, so together with the outer arc it closes a band.
        sector.arcTo(QRectF(-inner, -inner, 2 * inner, 2 * inner), start - span * 0.8, span * 0.8);
        sector.closeSubpath();
        p.fillPath(sector, c);
    }
}
