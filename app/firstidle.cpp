#include "app/firstidle.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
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
    if (event->type() == QEvent::Paint && watched == QApplication::activeModalWidget()) {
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
