#pragma once
// Lets one thread end another's long step at once (the exit ending a
// compaction or a gateway request). The step says how it is ended for as
// long as it runs (sqlite3_interrupt on its connection, a flag its transfer
// reads); interrupt() does that from any thread, and a step that begins
// after the interrupt is ended as it begins.
#include <atomic>
#include <functional>
#include <list>
#include <mutex>

class Interruption {
public:
    Interruption() = default;
    Interruption(const Interruption &) = delete;
    Interruption &operator=(const Interruption &) = delete;

    // Any thread: every step running now is ended, and so is every step
    // that begins later.
    void interrupt();
    bool interrupted() const { return interrupted_.load(); }

    // How the running step is ended, installed until the returned guard
    // goes. The guard is let go before what `stop` touches (a connection)
    // is: once it is gone `stop` is never called.
    class Guard {
    public:
        Guard() = default;
        Guard(Guard &&other) noexcept : owner_(other.owner_), it_(other.it_) { other.owner_ = nullptr; }
        Guard &operator=(Guard &&) = delete;
        ~Guard();

    private:
        friend class Interruption;
        Guard(Interruption *owner, std::list<std::function<void()>>::iterator it) : owner_(owner), it_(it) {}
        Interruption *owner_ = nullptr;
        std::list<std::function<void()>>::iterator it_;
    };
    [[nodiscard]] Guard whileRunning(std::function<void()> stop);

private:
    std::mutex mutex_;
    std::list<std::function<void()>> stops_;
    std::atomic<bool> interrupted_{false};
};
