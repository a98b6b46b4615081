/*
 * Draws the login window's pictures with QPainter instead of loading images. The banner is a card
 * rounded on its left only, filled with a diagonal blue-to-teal gradient and clipped to its own
 * shape. A fixed table of translucent house outlines and a ground band run along its bottom, with
 * the title, the subtitle and a short rule drawn at fixed pixel positions. The logo is a rounded
 * square in the same gradient holding a white house. HousePath gives the house outline for both.
 */
#include "shell/login/loginartwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// A house outline: walls and a pitched roof, its base at `base`.
QPainterPath HousePath(const QPointF &base, qreal width, qreal height)
{
    QPainterPath p;
    // The roof takes 42% of the height. For a height of 120 the walls rise 69.6 and the ridge
    // peaks 50.4 higher, midway across.
    const qreal roof = height * 0.42;
    p.moveTo(base.x(), base.y());
    p.lineTo(base.x(), base.y() - height + roof);
    p.lineTo(base.x() + width / 2, base.y() - height);
    p.lineTo(base.x() + width, base.y() - height + roof);
    p.lineTo(base.x() + width, base.y());
    // Closing returns to the bottom-left corner, which draws the floor line.
    p.closeSubpath();
    return p;
}

} // namespace

QPixmap LoginBannerPixmap(const QSize &size, const QString &title, const QString &subtitle, const QFont &font)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs from the top-left corner to the bottom-right, so colour changes along the
    // diagonal.
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(0x1e, 0x6f, 0xd9));
    g.setColorAt(1, QColor(0x0f, 0x9f, 0xa8));
    QPainterPath card;
    // rounded on the left only: the right edge meets the form
    const qreal r = 8;
    // The path starts at the top right and goes anticlockwise, with quadratic corners of radius 8
    // at the top left and bottom left.
    card.moveTo(size.width(), 0);
    card.lineTo(r, 0);
    card.quadTo(0, 0, 0, r);
    card.lineTo(0, size.height() - r);
    card.quadTo(0, size.height(), r, size.height());
    card.lineTo(size.width(), size.height());
    card.closeSubpath();
    p.fillPath(card, g);
    // The clip keeps the house at x = -10 and the ground band inside the rounded corners.
    p.setClipPath(card);

    // a row of houses along the bottom, lighter towards the front
    const qreal ground = size.height() - 34;
    // The first five houses are tall and faint (alpha 0.10–0.14). The last three are short and
    // brighter (0.20–0.22, e.g. 0.20 gives 51 of 255) and drawn later, so they sit in front.
    const struct {
        qreal x, w, h, alpha;
    } houses[] = {{-10, 70, 120, 0.10}, {48, 56, 150, 0.13}, {96, 80, 104, 0.10}, {160, 60, 136, 0.14},
                  {200, 74, 96, 0.10},  {18, 54, 76, 0.20},  {120, 50, 70, 0.22}, {180, 44, 62, 0.20}};
    for (const auto &h : houses)
        p.fillPath(HousePath({h.x, ground}, h.w, h.h), QColor(255, 255, 255, int(255 * h.alpha)));
    // The ground band fills the bottom 34 px at alpha 40.
    p.fillRect(QRectF(0, ground, size.width(), size.height() - ground), QColor(255, 255, 255, 40));

    p.setPen(Qt::white);
    // Copies of `font` take fixed pixel sizes, 20 bold and 14 regular, so the caller's font is
    // left unchanged.
    QFont big = font;
    big.setPixelSize(20);
    big.setBold(true);
    p.setFont(big);
    p.drawText(QRectF(26, 58, size.width() - 40, 34), Qt::AlignLeft | Qt::AlignVCenter, title);
    QFont small = font;
    small.setPixelSize(14);
    small.setBold(false);
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 215));
    p.drawText(QRectF(26, 96, size.width() - 40, 22), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
    p.setPen(QPen(QColor(255, 255, 255, 160), 2));
    // A 40 px rule under the subtitle, at y = 130.
    p.drawLine(QPointF(28, 130), QPointF(68, 130));
    return pm;
}

QPixmap LoginLogoPixmap(int side)
{
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, side, side);
    g.setColorAt(0, QColor(0x1e, 0x6f, 0xd9));
    g.setColorAt(1, QColor(0x0f, 0x9f, 0xa8));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // The corner radius is 22% of the side, e.g. 11 px for a 50 px logo.
    p.drawRoundedRect(QRectF(0, 0, side, side), side * 0.22, side * 0.22);
    // The house spans 0.22 to 0.78 of the side, centred, with its base at 0.78 and its ridge at
    // 0.24.
    p.fillPath(HousePath({side * 0.22, side * 0.78}, side * 0.56, side * 0.54), Qt::white);
    // The door, centred from 0.44 to 0.56 and reaching the house base, is painted with the
    // background gradient, so it matches the colour behind that spot.
    p.fillRect(QRectF(side * 0.44, side * 0.58, side * 0.12, side * 0.20), g);
    return pm;
}
