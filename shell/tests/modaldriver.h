#pragma once
// Drives modal dialogs from a test: the action runs on the next modal
// widget of the given type once it is open, from the dialog's own event loop.
#include "core/util/infobox.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

// The returned watch may be destroyed to stop waiting (a dialog that never
// came); it stops by itself once it has acted.
template <class T> std::unique_ptr<QTimer> WhenModalOpens(std::function<void(T *)> action)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(10);
    QTimer *t = timer.get();
    QObject::connect(t, &QTimer::timeout, [t, action] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            t->stop();
            action(w);
        }
    });
    t->start();
    return timer;
}

// Collects the texts of ShowInfoBox while it lives.
class InfoBoxRecorder {
public:
    InfoBoxRecorder()
    {
        previous_ = SetInfoBoxHandler([this](const QString &text) { texts << text; });
    }
    ~InfoBoxRecorder() { SetInfoBoxHandler(previous_); }
    QStringList texts;

private:
    InfoBoxHandler previous_;
};
