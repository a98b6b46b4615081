#pragma once
#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QPointF>

class QWidget;

// The soft drop shadow of a rounded card (a frame with rounded corners on a
// translucent window), painted by the card's parent under the card. The
// shadow is blurred once, for a small rounded rectangle, and drawn over the
// card's size in patches (corners as they are, edges stretched), so a
// repaint of anything on the card costs no blur — unlike a graphics effect
// on the card, which renders the card into a pixmap and blurs it whole at
// every repaint. Owned by the card.
class CardShadow : public QObject {
public:
    CardShadow(QWidget *card, qreal blurRadius, QPointF offset, const QColor &color, qreal cornerRadius);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const QPixmap &patches(qreal devicePixelRatio);

    QWidget *card_;
    qreal blur_;
    QPointF offset_;
    QColor color_;
    qreal corner_;
    int pad_;    // the blur's reach around the shape
    int inner_;  // the small shape's side
    QPixmap pixmap_;
};
