/*
 * Attaches a filter object, parented to the label, that runs the action on each mouse release and
 * swallows that event.
 */
#include "shell/dialogs/labelclick.h"

#include <QEvent>
#include <QLabel>

namespace {

class ClickFilter : public QObject {
public:
    ClickFilter(QLabel *label, std::function<void()> action) : QObject(label), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Any button's release triggers the action and is consumed; other events go on to the
        // label.
        if (event->type() == QEvent::MouseButtonRelease) {
            action_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

} // namespace

void OnLabelClick(QLabel *label, std::function<void()> action)
{
    label->installEventFilter(new ClickFilter(label, std::move(action)));
    label->setCursor(Qt::PointingHandCursor);
}
