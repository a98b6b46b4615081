/*
 * Answers the message boxes opened during a test. A 10 ms timer looks for the active modal
 * QMessageBox, records its text and title, then clicks the button chosen at construction. run
 * wraps a single step, while waitUntil processes events until a condition holds.
 */
#include "mainwin_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

void MessageBoxAnswerer::answerOpenBox()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    // The remembered box is skipped, so a box already clicked but still closing is not recorded
    // twice.
    if (!box || !box->isVisible() || box == answered_)
        return;
    answered_ = box;
    texts_ << box->text();
    titles_ << box->windowTitle();
    const QMessageBox::StandardButton wanted = answer_ == Answer::Yes ? QMessageBox::Yes
                                               : answer_ == Answer::No ? QMessageBox::No
                                                                        : QMessageBox::Ok;
    QAbstractButton *b = box->button(wanted);
    // A box without the wanted button gets its first button clicked instead.
    if (!b)
        b = box->buttons().value(0);
    b->click();
}

QStringList MessageBoxAnswerer::run(const std::function<void()> &step)
{
    const qsizetype before = texts_.size();
    // The timer fires only when the step runs an event loop of its own, for example a box's exec.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [this] { answerOpenBox(); });
    poll.start();
    step();
    poll.stop();
    // Only the texts added during this step are returned.
    return texts_.mid(before);
}

bool MessageBoxAnswerer::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QTimer poll; // boxes opened inside a processed event run their own loop
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [this] { answerOpenBox(); });
    poll.start();
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        answerOpenBox();
    }
    return true;
}
