/*
 * Tracks the last key, click, mouse move or wheel input application-wide through an event filter,
 * timing it with a replaceable millisecond clock; IdleLockDue compares the idle seconds with a
 * minute limit.
 */
#include "shell/main/idlemonitor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

qint64 MonotonicMs()
{
    // Started on the first call, so times count from then.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

IdleMonitor::IdleMonitor(QObject *parent) : QObject(parent), clock_(MonotonicMs)
{
    lastInput_ = clock_();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

IdleMonitor::~IdleMonitor()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void IdleMonitor::setClock(Clock clock)
{
    clock_ = std::move(clock);
    lastInput_ = clock_();
}

qint64 IdleMonitor::idleSeconds() const
{
    const qint64 d = clock_() - lastInput_;
    // A clock set back reads as 0; 59999 ms gives 59.
    return d < 0 ? 0 : d / 1000;
}

void IdleMonitor::touch()
{
    lastInput_ = clock_();
}

bool IdleMonitor::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        lastInput_ = clock_();
        break;
    default:
        break;
    }
    // Input is only noted, never consumed.
    return QObject::eventFilter(watched, event);
}

bool IdleLockDue(int idleMinutes, qint64 idleSeconds)
{
    // idleMinutes 5 is due at 300 seconds; 0 or less never locks.
    return idleMinutes > 0 && idleSeconds >= qint64(idleMinutes) * 60;
}
