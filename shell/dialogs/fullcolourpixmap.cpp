/*
 * Filters the label's paint events while it is disabled and draws its pixmap unchanged; enabled
 * labels, other events and an empty pixmap go on to QLabel.
 */
#include "shell/dialogs/fullcolourpixmap.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>

FullColourPixmap::FullColourPixmap(QLabel *label) : QObject(label), label_(label)
{
    label->installEventFilter(this);
}

bool FullColourPixmap::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != label_ || event->type() != QEvent::Paint || label_->isEnabled())
        return false;
    const QPixmap pixmap = label_->pixmap();
    if (pixmap.isNull())
        return false;
    // what QLabel draws when enabled: the pixmap placed by the label's alignment
    QPainter painter(label_);
    label_->style()->drawItemPixmap(&painter, label_->contentsRect(), int(label_->alignment()), pixmap);
    // True consumes the paint event, so QLabel never draws its greyed copy.
    return true;
}
