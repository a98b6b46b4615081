/*
 * Lends a shared panel widget to a Qt::Popup frame placed under an anchor rectangle, and hands it
 * back when that frame hides. open closes any popup that already holds the panel, builds a new one
 * that reparents the panel into its layout, then positions and shows it. hideEvent calls giveBack,
 * which puts the panel back, hidden, under the parent it had when the popup was built, or
 * schedules the panel's deletion when that parent is gone. PopupEditBox is a read-only line edit
 * that emits initPopup and then opens such a popup from its trailing button or keys.
 */
#include "shell/lookup/lookuppopup.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

// ---------------------------------------------------------------- LookupPopup

LookupPopup::LookupPopup(QWidget *panel, QWidget *parent)
    : QFrame(parent, Qt::Popup), panel_(panel), home_(panel->parentWidget())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::Box);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The size is read before reparenting, so the popup takes the panel's current size plus the
    // frame on both sides: a 300×200 panel with a 1 px frame gives 302×202.
    const QSize size = panel->size();
    panel->setParent(this);
    layout->addWidget(panel);
    panel->show();
    resize(size.width() + 2 * frameWidth(), size.height() + 2 * frameWidth());
}

LookupPopup *LookupPopup::open(QWidget *panel, QWidget *anchor, const QRect &anchorRect)
{
    if (!panel || !anchor)
        return nullptr;
    // A panel sits in at most one popup. The old one is closed first, and its hideEvent returns
    // the panel home before the panel is taken again.
    if (LookupPopup *old = holding(panel))
        old->close();
    auto *popup = new LookupPopup(panel, anchor->window());
    QPoint at = anchor->mapToGlobal(anchorRect.bottomLeft() + QPoint(0, 1));
    if (const QScreen *screen = anchor->screen()) {
        const QRect avail = screen->availableGeometry();
        // When the popup would run past the screen's bottom it flips above the anchor. x is then
        // clamped so the right edge stays on screen, falling back to the left edge when the popup
        // is wider than the screen.
        if (at.y() + popup->height() > avail.bottom())
            at.setY(anchor->mapToGlobal(anchorRect.topLeft()).y() - popup->height() - 1);
        at.setX(qBound(avail.left(), at.x(), qMax(avail.left(), avail.right() - popup->width())));
    }
    popup->move(at);
    popup->show();
    return popup;
}

LookupPopup *LookupPopup::holding(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (auto *p = qobject_cast<LookupPopup *>(w))
            return p;
    return nullptr;
}

void LookupPopup::closeHolding(QWidget *widget)
{
    if (LookupPopup *p = holding(widget))
        p->close();
}

// A drop-down destroyed with its window takes the panel with it: the panel's
// home belongs to that window too.
LookupPopup::~LookupPopup() = default;

void LookupPopup::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    giveBack();
    emit closed();
}

void LookupPopup::giveBack()
{
    // Does nothing when the panel was destroyed or already moved elsewhere, so a second hide is
    // harmless.
    if (!panel_ || panel_->parentWidget() != this)
        return;
    panel_->hide();
    if (home_)
        panel_->setParent(home_);
    else
        panel_->deleteLater(); // its home is gone
}

// ---------------------------------------------------------------- PopupEditBox

PopupEditBox::PopupEditBox(QWidget *parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setToolTip(QStringLiteral("下拉选择"));
    QAction *button = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(button, &QAction::triggered, this, &PopupEditBox::showPopup);
}

void PopupEditBox::showPopup()
{
    if (!panel_ || !isEnabled())
        return;
    emit initPopup();
    popup_ = LookupPopup::open(panel_, this, rect());
}

void PopupEditBox::closePopup()
{
    if (popup_)
        popup_->close();
}

void PopupEditBox::keyPressEvent(QKeyEvent *event)
{
    // Down opens the popup only when no modifier other than Alt or keypad is held; F4 opens it
    // with any modifiers.
    const bool opens = event->key() == Qt::Key_F4
                       || (event->key() == Qt::Key_Down && !(event->modifiers() & ~Qt::AltModifier & ~Qt::KeypadModifier));
    if (opens) {
        showPopup();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

int ControlTag(const QWidget *control)
{
    if (!control)
        return 0;
    return control->property("tag").toInt();
}

void SetControlTag(QWidget *control, int tag)
{
    if (control)
        control->setProperty("tag", tag);
}
