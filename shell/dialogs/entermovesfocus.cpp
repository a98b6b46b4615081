#include "shell/dialogs/entermovesfocus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

bool IsEnterKey(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Brings up every page (of a tab widget or a stack) that holds `widget` and
// is not shown, up to its window.
void ShowPagesOf(QWidget *widget)
{
    for (QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
        if (!stack || stack->indexOf(w) < 0 || stack->currentWidget() == w)
            continue;
        if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()); tabs && tabs->indexOf(w) >= 0)
            tabs->setCurrentWidget(w);
        else
            stack->setCurrentWidget(w);
    }
}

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
        if (!IsEnterKey(event))
            return false;
        for (const QPointer<QWidget> &to : std::as_const(to_)) {
            if (to && (!firstUsable_ || (to->isEnabled() && to->isVisibleTo(to->window())))) {
                ShowPagesOf(to);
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

class EnterRunsAction : public QObject {
public:
    EnterRunsAction(QWidget *from, std::function<void()> action) : QObject(from), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!IsEnterKey(event))
            return false;
        auto *from = static_cast<QWidget *>(watched);
        auto *button = qobject_cast<QPushButton *>(QApplication::focusWidget());
        if (from->isWindow() && button && from->isAncestorOf(button))
            button->click();
        else
            action_();
        return true;
    }

private:
    std::function<void()> action_;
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

void RunOnEnter(QWidget *from, std::function<void()> action)
{
    from->installEventFilter(new EnterRunsAction(from, std::move(action)));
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
