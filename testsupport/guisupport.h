#pragma once
#include "core/util/infobox.h"

#include <QMessageBox>
#include <QStringList>

#include <functional>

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
