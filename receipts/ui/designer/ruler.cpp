/*
 * Draws a millimetre scale beside the design view that follows its zoom and scrolling. The
 * constructor repaints the ruler on any change of a scroll bar's value or range. paintEvent works
 * out which scene millimetre sits at the ruler's first pixel and draws ticks from that point.
 */
#include "receipts/ui/designer/ruler.h"

#include "receipts/report/template.h"

#include <QGraphicsView>
#include <QPainter>
#include <QScrollBar>

Ruler::Ruler(Qt::Orientation orientation, QGraphicsView *view, QWidget *parent)
    : QWidget(parent), orientation_(orientation), view_(view)
{
    auto repaint = [this] { update(); };
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(view_->horizontalScrollBar(), &QScrollBar::rangeChanged, this, repaint);
    connect(view_->verticalScrollBar(), &QScrollBar::rangeChanged, this, repaint);
}

QSize Ruler::sizeHint() const
{
    return orientation_ == Qt::Horizontal ? QSize(100, 20) : QSize(24, 100);
}

void Ruler::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF4, 0xF5, 0xF7));
    p.setPen(QColor(0x70, 0x74, 0x7A));
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    const bool h = orientation_ == Qt::Horizontal;
    // scene x (or y) of the ruler's first pixel, and px per mm on screen
    const QPoint viewOrigin = view_->viewport()->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0));
    const QPointF sceneAt0 = view_->mapToScene(QPoint(0, 0));
    const double scale = view_->transform().m11();
    const double pxPerMm = report::kPxPerMm * scale;
    const int length = h ? width() : height();
    // The viewport's offset from the ruler is divided by the zoom to turn screen pixels into scene
    // pixels. For example, a viewport starting 24 px right of the ruler at zoom 2 puts the ruler's
    // first pixel 12 scene px before sceneAt0.
    const double startMm = ((h ? sceneAt0.x() : sceneAt0.y()) - (h ? viewOrigin.x() : viewOrigin.y()) / scale) / report::kPxPerMm;
    const int step = pxPerMm < 2 ? 5 : 1;
    // The loop starts at the step multiple at or below startMm, so the first value may lie before
    // the ruler and is skipped. For example, startMm 12.3 with step 1 starts at 12, skips it, and
    // draws 13 at 0.7 mm in.
    for (int mm = int(std::floor(startMm / step)) * step;; mm += step) {
        const double pos = (mm - startMm) * pxPerMm;
        if (pos > length)
            break;
        if (pos < 0)
            continue;
        const int tick = mm % 10 == 0 ? 10 : mm % 5 == 0 ? 6 : 3;
        if (h)
            p.drawLine(QPointF(pos, height()), QPointF(pos, height() - tick));
        else
            p.drawLine(QPointF(width(), pos), QPointF(width() - tick, pos));
        if (mm % 10 == 0) {
            const QString label = QString::number(mm / 10);
            if (h)
                p.drawText(QPointF(pos + 2, 10), label);
            else
                p.drawText(QPointF(2, pos + 10), label);
        }
    }
}
