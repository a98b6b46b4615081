#include "app/firstidle.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QWidget>

FirstIdleWatch::FirstIdleWatch(std::function<void()> idle) : idle_(std::move(idle))
{
    qApp->installEventFilter(this);
    blockConnection_ = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                               &FirstIdleWatch::aboutToBlock);
}

FirstIdleWatch::~FirstIdleWatch()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool FirstIdleWatch::eventFilter(QObject *watched, QEvent *event)
{
    // a message box waits for a click too, but the start has not come to
    // rest: it ends the start or gives way to the window it reports on
    if (event->type() == QEvent::Paint && watched == QApplication::activeModalWidget() &&
        !qobject_cast<QMessageBox *>(watched)) {
        const auto *window = static_cast<const QWidget *>(watched);
        if (window->isEnabled())
            painted_ = true;
    }
    return false;
}

void FirstIdleWatch::aboutToBlock()
{
    if (!painted_ || !idle_)
        return;
    disconnect(blockConnection_);
    qApp->removeEventFilter(this);
    const std::function<void()> idle = std::move(idle_);
    idle_ = nullptr;
    idle();
}
