#include "testsupport/guisupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

InfoBoxRecorder::InfoBoxRecorder()
{
    previous_ = SetInfoBoxHandler([this](const QString &t) { texts << t; });
}

InfoBoxRecorder::~InfoBoxRecorder()
{
    SetInfoBoxHandler(previous_);
}

struct QuestionAnswerer::Poll : QTimer {
    QPointer<QMessageBox> answered;
};

QuestionAnswerer::QuestionAnswerer(QMessageBox::StandardButton button) : poll_(new QuestionAnswerer::Poll)
{
    poll_->setInterval(10);
    QObject::connect(poll_, &QTimer::timeout, [this, button] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == poll_->answered)
            return;
        poll_->answered = box;
        texts << box->text();
        titles << box->windowTitle();
        if (QAbstractButton *b = box->button(button))
            b->click();
    });
    poll_->start();
}

QuestionAnswerer::~QuestionAnswerer()
{
    delete poll_;
}

bool WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}
