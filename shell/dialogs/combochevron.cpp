/*
 * Draws a chevron over a combo box's arrow area, using a child widget that takes neither mouse
 * clicks nor focus. It follows the box by watching the box's resize, style, direction and polish
 * events. On each, it moves itself to the style's arrow sub-control rectangle. paintEvent renders
 * a fresh antialiased pixmap at the widget's device pixel ratio.
 */
#include "shell/dialogs/combochevron.h"

#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>

ComboChevron::ComboChevron(QComboBox *box, const QColor &color, QSize size)
    : QWidget(box), box_(box), color_(color), size_(size)
{
    // Clicks pass through to the box beneath, so the arrow area still opens the popup.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    box->installEventFilter(this);
    place();
}

QPixmap ComboChevron::Pixmap(QSize size, const QColor &color, qreal devicePixelRatio)
{
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // a chevron of 12×8 with a stroke of 1.5, scaled to the size
    p.scale(size.width() / 12.0, size.height() / 8.0);
    p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF points[] = {{2.0, 2.0}, {6.0, 5.8}, {10.0, 2.0}};
    p.drawPolyline(points, 3);
    p.end();
    return QPixmap::fromImage(std::move(image));
}

bool ComboChevron::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == box_ && (event->type() == QEvent::Resize || event->type() == QEvent::StyleChange
                            || event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::Polish))
        place();
    // Events are never consumed, so the box still handles every event it receives.
    return QWidget::eventFilter(watched, event);
}

void ComboChevron::place()
{
    QStyleOptionComboBox option;
    option.initFrom(box_);
    option.subControls = QStyle::SC_All;
    setGeometry(box_->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box_));
    // Kept above the box's other children after each move.
    raise();
}

void ComboChevron::paintEvent(QPaintEvent *)
{
    // the same colour on a disabled box, as a style sheet's arrow image
    QPainter p(this);
    // The pixmap is drawn at size_, centred in the arrow rectangle, and rebuilt on every paint.
    p.drawPixmap(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, size_, rect()),
                 Pixmap(size_, color_, devicePixelRatioF()));
}
