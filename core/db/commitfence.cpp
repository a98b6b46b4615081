#include "core/db/commitfence.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::mutex gMutex;
std::condition_variable gCommitEnded;
std::atomic<bool> gClosed{false}; // read without the mutex on every write statement
std::thread::id gOwner;
int gUnderWay = 0; // commits let through and still being written

} // namespace

CommitFence::CommitFence()
{
    std::lock_guard lock(gMutex);
    gOwner = std::this_thread::get_id();
    gClosed.store(true);
}

CommitFence::~CommitFence()
{
    std::lock_guard lock(gMutex);
    gClosed.store(false);
    gOwner = {};
}

bool CommitFence::waitForCommitsUnderWay(QDeadlineTimer deadline)
{
    std::unique_lock lock(gMutex);
    // a deadline without end (remainingTime() -1) looks once: every wait has its bound
    return gCommitEnded.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())),
                                 [] { return gUnderWay == 0; });
}

namespace commitfence {

bool WritesAllowedHere()
{
    if (!gClosed.load())
        return true;
    std::lock_guard lock(gMutex);
    return !gClosed.load() || gOwner == std::this_thread::get_id();
}

bool LetCommit()
{
    std::lock_guard lock(gMutex);
    if (gClosed.load() && gOwner != std::this_thread::get_id())
        return false;
    ++gUnderWay;
    return true;
}

void CommitsEnded(int count)
{
    if (count <= 0)
        return;
    {
        std::lock_guard lock(gMutex);
        gUnderWay -= count;
    }
    gCommitEnded.notify_all();
}

} // namespace commitfence
