#pragma once
// Worker threads and the one way back to the user-interface thread.
//
// Windows do not call these: they start their work through WindowWorkers
// (shell/window/windowworkers.h), whose `link.ui` and `done` steps come back
// here. Rules code that must show a message from a worker (ShowInfoBox) uses
// Synchronize as well.
//
// Qt Core only.

#include <atomic>
#include <functional>

// True on the thread that runs the application's event loop (or when there
// is no application object at all).
bool IsUiThread();

// Runs the step on the UI thread through a blocking queued call and waits for
// it; called directly when the caller already is the UI thread. An exception
// thrown by the step is caught on the UI thread and rethrown in the caller.
// The UI thread must therefore never block waiting for a worker that is
// inside this call (WindowWorkers serves such steps while it waits).
void Synchronize(const std::function<void()> &step);

// Runs body on a new worker thread and counts it in `running` until it has
// returned; an exception escaping body is dropped. A window that starts its
// workers this way waits for its counter to reach 0 before it goes away.
void StartCountedWorker(std::atomic<int> &running, std::function<void()> body);

// Number of workers started by StartCountedWorker that have not finished.
int ActiveWorkerCount();
