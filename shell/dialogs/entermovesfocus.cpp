#include "shell/dialogs/entermovesfocus.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace {

class EnterMovesFocus : public QObject {
public:
    EnterMovesFocus(QWidget *from, QWidget *to) : QObject(from), to_(to) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) || !to_)
            return false;
        FocusAtEnd(to_);
        return true;
    }

private:
    QPointer<QWidget> to_;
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
    from->installEventFilter(new EnterMovesFocus(from, to));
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
