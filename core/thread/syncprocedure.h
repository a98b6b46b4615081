#pragma once
// Worker threads and synchronised steps.
//
// Long database work runs on a short-lived worker thread; every step that
// touches a window goes back to the UI (main) thread while the worker waits.
//
//   void TFrm_X::StartLoad()                      // on the UI thread
//   {
//       StartAnonymousThread(MakeAnonymousProcedure([this] { LoadWorker(); }));
//   }
//   void TFrm_X::LoadWorker()                     // on the worker
//   {
//       TThreadProcedure step;
//       Synchronize(MakeSyncProcedure2BoolStr(step, [this](bool on, const QString &t) { ShowWait(on, t); },
//                                             true, gWaitTextLoading));
//       ... database work ...
//       Synchronize(MakeSyncProcedure1Str(step, [this](const QString &m) { ShowInfoBox(m); }, result));
//   }
//
// Callbacks are any callables (usually a lambda or std::bind_front over a
// member function and its object). Pointers among the bound arguments
// (tables, grids) are borrowed: the window that owns them outlives the step.
// Texts are copied when the step is built.
//
// Synchronize runs the step on the UI thread through a blocking queued call
// (directly when the caller already is the UI thread). An exception thrown by
// the step is caught on the UI thread and rethrown in the caller. The UI
// thread must therefore never block waiting for a worker that synchronises.
//
// Qt Core only; MemTable and the grid types are opaque here.

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

class MemTable;

// ---------------------------------------------------------------------------
// Thread bodies

// The body of a worker thread: calls its callback once on the worker.
class TMyAnonymousProcedure {
public:
    explicit TMyAnonymousProcedure(std::function<void()> callback) : callback_(std::move(callback)) {}
    void Invoke() const
    {
        if (callback_)
            callback_();
    }

private:
    std::function<void()> callback_;
};

// Reference-counted handle of a thread body.
using TProc = std::shared_ptr<TMyAnonymousProcedure>;

TProc MakeAnonymousProcedure(std::function<void()> callback);

// Runs proc->Invoke() on a new thread and returns at once. The thread frees
// itself (and releases the procedure) when the body returns. An exception
// that escapes the body ends that worker only; it is reported with qWarning.
void StartAnonymousThread(TProc proc);

// Number of threads started by StartAnonymousThread that have not finished.
int ActiveWorkerCount();

// Runs body on a new worker thread and counts it in `running` until it has
// returned; an exception escaping body is dropped. A window that starts its
// workers this way waits for its counter to reach 0 before it goes away.
void StartCountedWorker(std::atomic<int> &running, std::function<void()> body);

// ---------------------------------------------------------------------------
// Synchronised steps

// A step run on the UI thread: Invoke calls the callback with the bound
// arguments.
class ThreadProcedure {
public:
    virtual ~ThreadProcedure() = default;
    virtual void Invoke() = 0;
};

// Reference-counted handle of a step (empty = no step).
using TThreadProcedure = std::shared_ptr<ThreadProcedure>;

// True on the thread that runs the application's event loop (or when there
// is no application object at all).
bool IsUiThread();

// Runs the step on the UI thread and waits for it; see above. An empty
// handle does nothing.
void Synchronize(const TThreadProcedure &step);
void Synchronize(const std::function<void()> &step);

// A step without arguments; callers construct it directly.
class TMySyncProcedure final : public ThreadProcedure {
public:
    explicit TMySyncProcedure(std::function<void()> callback) : callback_(std::move(callback)) {}
    void Invoke() override { callback_(); }

private:
    std::function<void()> callback_;
};

// The same with bound arguments, in order. Arguments are held by value (a
// QString is the object's own copy); the callback receives them as const
// references, so callbacks taking a value or a const reference both fit.
template <class... Args>
class TMySyncProcedureN final : public ThreadProcedure {
public:
    using Callback = std::function<void(const Args &...)>;
    TMySyncProcedureN(Callback callback, Args... args)
        : args_(std::move(args)...), callback_(std::move(callback))
    {
    }
    void Invoke() override { std::apply(callback_, args_); }

private:
    std::tuple<Args...> args_;
    Callback callback_;
};

template <class A>
using TMySyncProcedure1 = TMySyncProcedureN<A>;
template <class A, class B>
using TMySyncProcedure2 = TMySyncProcedureN<A, B>;
template <class A, class B, class C>
using TMySyncProcedure3 = TMySyncProcedureN<A, B, C>;

// The factories: build a new step of the given form from the callback and
// the arguments, store it in `ref` (releasing what `ref` held before, which
// is destroyed when that was its last reference) and return `ref`.
template <class... Args>
TThreadProcedure &MakeSyncProcedure(TThreadProcedure &ref,
                                    std::type_identity_t<typename TMySyncProcedureN<Args...>::Callback> callback,
                                    Args... args)
{
    TThreadProcedure fresh = std::make_shared<TMySyncProcedureN<Args...>>(std::move(callback), std::move(args)...);
    ref = std::move(fresh);
    return ref;
}

TThreadProcedure &MakeSyncProcedure1Str(TThreadProcedure &ref, TMySyncProcedure1<QString>::Callback callback,
                                        const QString &text);
TThreadProcedure &MakeSyncProcedure1Int(TThreadProcedure &ref, TMySyncProcedure1<int>::Callback callback, int n);
TThreadProcedure &MakeSyncProcedure1Bool(TThreadProcedure &ref, TMySyncProcedure1<bool>::Callback callback, bool flag);
TThreadProcedure &MakeSyncProcedure2BoolStr(TThreadProcedure &ref, TMySyncProcedure2<bool, QString>::Callback callback,
                                            bool flag, const QString &text);
TThreadProcedure &MakeSyncProcedure3BoolStrInt(TThreadProcedure &ref,
                                               TMySyncProcedure3<bool, QString, int>::Callback callback, bool flag,
                                               const QString &text, int n);
TThreadProcedure &MakeSyncProcedure3IntIntStr(TThreadProcedure &ref,
                                              TMySyncProcedure3<int, int, QString>::Callback callback, int a, int b,
                                              const QString &text);
TThreadProcedure &MakeSyncProcedure1MemTable(TThreadProcedure &ref, TMySyncProcedure1<MemTable *>::Callback callback,
                                             MemTable *table);

// Grid forms: the grid and indicator types belong to the window layer, so
// these are templates over them.
template <class Grid>
TThreadProcedure &MakeSyncProcedure3MemTableGridInt(
    TThreadProcedure &ref, std::type_identity_t<typename TMySyncProcedure3<MemTable *, Grid *, int>::Callback> callback,
    MemTable *table, Grid *grid, int n)
{
    return MakeSyncProcedure<MemTable *, Grid *, int>(ref, std::move(callback), table, grid, n);
}

template <class Grid, class Indicator>
TThreadProcedure &MakeSyncProcedure3GridIndicatorBool(
    TThreadProcedure &ref,
    std::type_identity_t<typename TMySyncProcedure3<Grid *, Indicator *, bool>::Callback> callback, Grid *grid,
    Indicator *indicator, bool flag)
{
    return MakeSyncProcedure<Grid *, Indicator *, bool>(ref, std::move(callback), grid, indicator, flag);
}
