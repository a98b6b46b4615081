/*
 * Builds the Session snapshot and runs the interface-thread check. While the atomic flag is on, a
 * call made on any thread other than the application's records its name in a mutex-guarded list,
 * which a test takes and clears.
 */
#include "core/session.h"

#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>

namespace {
std::atomic<bool> gCheckOn{false};
QMutex gViolationsMutex;
QStringList gViolations; // guarded by gViolationsMutex
} // namespace

QString Session::programPath(const QString &relative) const { return QDir(programFolder).filePath(relative); }

Session CurrentSession()
{
    RequireInterfaceThread("CurrentSession");
    return {CurrentOperator(), ProgramFolder()};
}

void RequireInterfaceThread(const char *what)
{
    if (!gCheckOn.load())
        return;
    const QCoreApplication *app = QCoreApplication::instance();
    // Without an application object, or on the application's own thread, nothing is recorded.
    if (!app || QThread::currentThread() == app->thread())
        return;
    QMutexLocker lock(&gViolationsMutex);
    gViolations.append(QString::fromLatin1(what));
}

void SetInterfaceThreadCheck(bool on) { gCheckOn.store(on); }

QStringList TakeInterfaceThreadViolations()
{
    QMutexLocker lock(&gViolationsMutex);
    // Returns the names in call order and leaves the list empty for the next take.
    return std::exchange(gViolations, {});
}
