/*
 * Makes FIFOs and runs a watchdog thread. If the watchdog is not stopped within the limit, it
 * opens the FIFO's write end without blocking every 20 ms until stopped. The destructor sets
 * stopping_ under the mutex, wakes the thread and joins it.
 */
#include "testsupport/fifowatchdog.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool MakeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

FifoWatchdog::FifoWatchdog(const QString &fifo, std::chrono::milliseconds limit) : fifo_(fifo), limit_(limit)
{
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        // The predicate wait returns true only when stopping_ was set before the limit passed,
        // which leaves fired_ false.
        if (stop_.wait_for(lock, limit_, [this] { return stopping_; }))
            return;
        fired_ = true;
        const QByteArray name = QFile::encodeName(fifo_);
        while (!stopping_) {
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            // The lock is released during each wait, so the destructor can set stopping_ between
            // opens.
            stop_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopping_; });
        }
    });
}

FifoWatchdog::~FifoWatchdog()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    thread_.join();
}
