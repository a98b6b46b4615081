#include "shell/dialogs/workerdialog.h"

#include <QCloseEvent>

WorkerDialog::WorkerDialog(QWidget *parent, bool privateBusyWindow) : QDialog(parent), workers_(this)
{
    if (privateBusyWindow)
        workers_.usePrivateBusyWindow();
}

WorkerDialog::~WorkerDialog()
{
    // A worker hands its last step over and then only counts itself out.
    workers_.waitForAll();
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
