#pragma once
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

// Answers the message boxes that a step opens: every box shown while the
// step runs is recorded and closed with the given button (Yes, No or Ok).
class MessageBoxAnswerer {
public:
    enum class Answer { Ok, Yes, No };
    explicit MessageBoxAnswerer(Answer answer = Answer::Ok) : answer_(answer) {}
    // Runs the step; returns the texts of the boxes it showed, in order.
    QStringList run(const std::function<void()> &step);
    // Waits (processing events) until `done` or the timeout, answering boxes.
    bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);
    QStringList texts() const { return texts_; }
    QStringList titles() const { return titles_; }

private:
    void answerOpenBox();
    Answer answer_;
    QStringList texts_;
    QStringList titles_;
    QPointer<QMessageBox> answered_;
};
