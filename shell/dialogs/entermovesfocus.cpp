#include "shell/dialogs/entermovesfocus.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace {

class EnterMovesFocus : public QObject {
public:
    // `firstUsable`: the first candidate that is enabled and shown within its
    // window (its panel not hidden either); else the first one.
    EnterMovesFocus(QWidget *from, const QList<QWidget *> &candidates, bool firstUsable)
        : QObject(from), firstUsable_(firstUsable)
    {
        for (QWidget *w : candidates)
            to_.append(w);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        for (const QPointer<QWidget> &to : std::as_const(to_)) {
            if (to && (!firstUsable_ || (to->isEnabled() && to->isVisibleTo(to->window())))) {
                FocusAtEnd(to);
                return true;
            }
        }
        return false;
    }

private:
    QList<QPointer<QWidget>> to_;
    bool firstUsable_;
};

// Puts the caret at the end once the edit really gets the focus (a window
// that becomes active selects the whole text of its focused line edit).
class CaretToEndOnFocus : public QObject {
public:
    explicit CaretToEndOnFocus(QLineEdit *edit) : QObject(edit) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            auto *edit = static_cast<QLineEdit *>(watched);
            QMetaObject::invokeMethod(
                edit, [edit] { edit->end(false); }, Qt::QueuedConnection);
            deleteLater();
            edit->removeEventFilter(this);
        }
        return false;
    }
};

} // namespace

void MoveFocusOnEnter(QWidget *from, QWidget *to)
{
    from->installEventFilter(new EnterMovesFocus(from, {to}, false));
}

void MoveFocusOnEnter(QWidget *from, const QList<QWidget *> &candidates)
{
    from->installEventFilter(new EnterMovesFocus(from, candidates, true));
}

void FocusAtEnd(QWidget *widget)
{
    widget->setFocus();
    auto *edit = qobject_cast<QLineEdit *>(widget);
    if (!edit)
        return;
    edit->end(false);
    if (!edit->hasFocus())
        edit->installEventFilter(new CaretToEndOnFocus(edit));
}
