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

} // namespace

void MoveFocusOnEnter(QWidget *from, QWidget *to)
{
    from->installEventFilter(new EnterMovesFocus(from, to));
}

void FocusAtEnd(QWidget *widget)
{
    widget->setFocus();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->end(false);
}
