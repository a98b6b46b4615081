#pragma once
#include "core/util/infobox.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

// Helpers of window tests.

// Records the information boxes instead of showing them.
class InfoBoxRecorder {
public:
    InfoBoxRecorder();
    ~InfoBoxRecorder();
    QStringList texts;

private:
    InfoBoxHandler previous_;
};

// Answers the next question box (a modal QMessageBox) with `button` while a
// step runs; remembers its text and title.
class QuestionAnswerer {
public:
    explicit QuestionAnswerer(QMessageBox::StandardButton button);
    ~QuestionAnswerer();
    QStringList texts;
    QStringList titles;

private:
    struct Poll;
    Poll *poll_;
};

// Processes events until `done` holds; false after the timeout.
bool WaitFor(const std::function<bool()> &done, int timeoutMs = 10000);

// Drives a modal dialog from a test: `action` runs on the next modal widget
// of type T once it is open, from the dialog's own event loop. The returned
// watch may be destroyed to stop waiting (a dialog that never came); it
// stops by itself once it has acted.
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
