#pragma once
#include "shell/window/windowworkers.h"

#include <QDialog>

#include <functional>

// A modal dialog that does its database work on workers (WindowWorkers): it
// shows a busy window (the shared one, or with `privateBusyWindow` one of its
// own for dialogs that run before the main window exists), is disabled
// meanwhile, and does not close while a worker runs (it is disabled then
// anyway); its destructor waits for its workers.
//
//   workers().start(gWaitTextSaving,
//                   [values](const WorkerLink &link) { ... Save(values) on the worker ... },
//                   [this] { ... back on the UI thread, the dialog alive ... });
//
// Dialogs use workers() directly (start/load with a busy text), or the
// editor base (shell/window/editordialog.h).
class WorkerDialog : public QDialog {
    Q_OBJECT
public:
    explicit WorkerDialog(QWidget *parent = nullptr, bool privateBusyWindow = false);
    ~WorkerDialog() override; // cancels the steps not yet run, waits for running workers

    // A worker of this window is running.
    bool isBusy() const { return workers_.isBusy(); }
    // The busy window's text while it shows; empty otherwise.
    QString busyText() const { return workers_.busyText(); }
    WindowWorkers &workers() { return workers_; }

protected:
    // On: shows the busy window with the text and disables the dialog. Off:
    // hides it, enables and activates the dialog. UI thread only.
    void SetBusy(bool busy, const QString &text = {});
    // Stops the close while a worker runs.
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    WindowWorkers workers_;
};
