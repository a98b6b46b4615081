/*
 * Paints a rounded card's drop shadow onto the card's parent by filtering the parent's paint
 * events. patches blurs a small rounded square once for each device pixel ratio and caches the
 * result. eventFilter cuts that pixmap into four fixed corners and four stretched edges, placed
 * around the card's geometry and shifted by the offset. The filter returns false, so the parent's
 * own painting follows, and the card paints later as a child.
 */
#include "shell/dialogs/cardshadow.h"

#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>
#include <utility>

// With blur 10 and corner 8: pad_ = 11, inner_ = 2·(8 + 11) + 2 = 40, and the rendered side is 62.
CardShadow::CardShadow(QWidget *card, qreal blurRadius, QPointF offset, const QColor &color, qreal cornerRadius)
    : QObject(card), card_(card), blur_(blurRadius), offset_(offset), color_(color), corner_(cornerRadius),
      pad_(int(std::ceil(blurRadius)) + 1), inner_(2 * (int(std::ceil(cornerRadius)) + pad_) + 2)
{
    // Only a parent present at construction gets the filter; a card without one gets no shadow.
    if (QWidget *parent = card->parentWidget())
        parent->installEventFilter(this);
}

const QPixmap &CardShadow::patches(qreal devicePixelRatio)
{
    // The cached pixmap is reused while the ratio matches; a different ratio rebuilds it.
    if (!pixmap_.isNull() && qFuzzyCompare(pixmap_.devicePixelRatio(), devicePixelRatio))
        return pixmap_;
    // the rounded shape in the shadow's colour, blurred as the drop shadow
    // effect blurs (the same blur, at the same radius)
    QGraphicsScene scene;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, inner_, inner_), corner_, corner_);
    QGraphicsPathItem *item = scene.addPath(shape, Qt::NoPen, color_);
    // The item takes the effect and the scene takes the item, so both go when the scene leaves
    // scope.
    auto *blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(blur_);
    blur->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
    item->setGraphicsEffect(blur);
    const int side = inner_ + 2 * pad_;
    QImage image(QSize(side, side) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The source rectangle starts at −pad_, so the blur that spreads outside the shape is kept
        // in the image.
        scene.render(&painter, QRectF(0, 0, side, side), QRectF(-pad_, -pad_, side, side));
    }
    pixmap_ = QPixmap::fromImage(image);
    return pixmap_;
}

bool CardShadow::eventFilter(QObject *watched, QEvent *event)
{
    // Drawn only while the card is visible, and only for the card's current parent.
    if (event->type() == QEvent::Paint && watched == card_->parentWidget() && card_->isVisible()) {
        auto *parent = static_cast<QWidget *>(watched);
        const QPixmap &pixmap = patches(parent->devicePixelRatioF());
        const qreal dpr = pixmap.devicePixelRatio();
        // the corners (the blur's reach and the rounding) stay as they are,
        // the edges stretch along the card; the middle lies under the card
        const int e = pad_ + int(std::ceil(corner_)) + 1;
        const int side = inner_ + 2 * pad_;
        // A 200×100 card gives a 222×122 target, so its edges stretch to w = 182 and h = 82.
        const QRect t = card_->geometry().adjusted(-pad_, -pad_, pad_, pad_).translated(offset_.toPoint());
        const int w = t.width() - 2 * e, h = t.height() - 2 * e, mid = side - 2 * e;
        const auto piece = [&](int x, int y, int width, int height, int sx, int sy, int sw, int sh) {
            // Source rectangles are in device pixels because the pixmap carries its ratio.
            return std::pair{QRectF(x, y, width, height), QRectF(sx * dpr, sy * dpr, sw * dpr, sh * dpr)};
        };
        const std::pair<QRectF, QRectF> pieces[] = {
            piece(t.left(), t.top(), e, e, 0, 0, e, e),
            piece(t.right() + 1 - e, t.top(), e, e, side - e, 0, e, e),
            piece(t.left(), t.bottom() + 1 - e, e, e, 0, side - e, e, e),
            piece(t.right() + 1 - e, t.bottom() + 1 - e, e, e, side - e, side - e, e, e),
            piece(t.left() + e, t.top(), w, e, e, 0, mid, e),
            piece(t.left() + e, t.bottom() + 1 - e, w, e, e, side - e, mid, e),
            piece(t.left(), t.top() + e, e, h, 0, e, e, mid),
            piece(t.right() + 1 - e, t.top() + e, e, h, side - e, e, e, mid),
        };
        QPainter painter(parent);
        for (const auto &[target, source] : pieces)
            painter.drawPixmap(target, pixmap, source);
    }
    return false;
}
