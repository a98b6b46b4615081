#include "shell/dialogs/workerdialog.h"

#include "core/thread/syncprocedure.h"
#include "shell/dialogs/waitloading.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QThread>

WorkerDialog::WorkerDialog(QWidget *parent, bool privateBusyWindow) : QDialog(parent)
{
    if (privateBusyWindow)
        busy_ = new TFrm_WaitLoading1(this);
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
    const TFrm_WaitLoading1 &w = busy_ ? *busy_ : SharedWaitWindow();
    return w.isVisible() ? w.text() : QString();
}

void WorkerDialog::SetBusy(bool busy, const QString &text)
{
    ShowBusy(this, busy, text, busy_);
}

void WorkerDialog::startWorker(std::function<void()> body)
{
    StartCountedWorker(workers_, std::move(body));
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
