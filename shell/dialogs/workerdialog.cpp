#include "shell/dialogs/workerdialog.h"

#include <QCloseEvent>

WorkerDialog::WorkerDialog(QWidget *parent, bool privateBusyWindow) : QDialog(parent), workers_(this)
{
    if (privateBusyWindow)
        workers_.usePrivateBusyWindow();
}

WorkerDialog::~WorkerDialog()
{
    // The derived window is gone already: the steps its workers still want to
    // run on it are dropped (cancel), then the threads are waited for.
    workers_.cancelAndWait();
}

void WorkerDialog::SetBusy(bool busy, const QString &text)
{
    workers_.setBusy(busy, text);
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
