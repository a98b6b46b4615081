#include "shell/dialogs/workerdialog.h"

#include "core/thread/syncprocedure.h"
#include "shell/dialogs/busywindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QThread>

WorkerDialog::WorkerDialog(QWidget *parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    busy_ = new DialogBusyWindow(this);
}

WorkerDialog::~WorkerDialog()
{
    // A worker hands its last step over and then only counts itself out.
    while (workers_.load() > 0) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

QString WorkerDialog::busyText() const
{
    return busy_->isRunning() ? busy_->text() : QString();
}

void WorkerDialog::SetBusy(bool busy, const QString &text)
{
    if (busy) {
        busy_->start(text);
        return;
    }
    busy_->stop();
    activateWindow();
}

void WorkerDialog::startWorker(std::function<void()> body)
{
    ++workers_;
    StartAnonymousThread(MakeAnonymousProcedure([this, body = std::move(body)] {
        try {
            body();
        } catch (...) {
        }
        --workers_;
    }));
}

void WorkerDialog::closeEvent(QCloseEvent *event)
{
    if (isBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void WorkerDialog::reject()
{
    if (!isBusy())
        QDialog::reject();
}
