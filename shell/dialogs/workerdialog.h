#pragma once
#include <QDialog>

#include <atomic>
#include <functional>

class TFrm_WaitLoading1;

// A modal dialog that does its database work on worker threads: it shows a
// busy window (the shared one, or with `privateBusyWindow` one of its own for
// dialogs that run before the main window exists), is disabled meanwhile,
// counts its running workers and does not go away while one still runs.
//
//   SetBusy(true, gWaitTextSaving);                  // UI thread, before starting
//   startWorker([this, values] {
//       const QString r = Save(values);              // worker
//       Synchronize([this, r] { SetBusy(false); ... });
//   });
class WorkerDialog : public QDialog {
    Q_OBJECT
public:
    explicit WorkerDialog(QWidget *parent = nullptr, bool privateBusyWindow = false);
    ~WorkerDialog() override; // waits for running workers

    // A worker of this window is running.
    bool isBusy() const { return workers_.load() > 0; }
    // The busy window's text while it shows; empty otherwise.
    QString busyText() const;

protected:
    // On: shows the busy window with the text and disables the dialog. Off:
    // hides it, enables and activates the dialog. UI thread only.
    void SetBusy(bool busy, const QString &text = {});
    // Runs body on a new worker thread. An exception escaping it is dropped.
    void startWorker(std::function<void()> body);
    // Stops the close while a worker runs.
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    TFrm_WaitLoading1 *busy_ = nullptr; // null: the shared busy window
    std::atomic<int> workers_{0};
};
