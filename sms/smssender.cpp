#include "sms/smssender.h"

#include "core/auth/operator.h"
#include "core/db/memtable.h"
#include "core/settings/runtimestate.h"
#include "core/util/errorlog.h"
#include "core/util/personalnumbers.h"
#include "sms/smsgatewayclient.h"
#include "sms/smsqueue.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr int kCycleMs = 100;
constexpr qint64 kReadEverySeconds = 3;
constexpr qint64 kBalanceEverySeconds = 60;
// Rows given up in one read before the read ends (each costs an update).
constexpr int kGiveUpsPerRead = 50;
// How long the same failure stays out of the error log after it was written.
constexpr qint64 kRepeatedFailureLogMs = 3600 * 1000;

std::mutex gThreadMutex;
std::thread gThread;
std::atomic<bool> gRunning{false};

// The private state of one run of the loop.
class SenderLoop {
public:
    explicit SenderLoop(const SmsSenderOptions &o) : o_(o), lastRead_(seconds()), lastBalance_(lastRead_) {}

    void run(const SmsSenderRun &handshake)
    {
        while (handshake.keepRunning())
            cycle();
        if (unbooked_) // the last chance to book what went out
            SetSmsSendResult(*unbooked_, 1, CurrentOperator());
    }

private:
    qint64 seconds() const { return o_.clockMs() / 1000; }

    void cycle()
    {
        if (loaded_) {
            o_.pause(kCycleMs);
            sendLoaded();
            return;
        }
        const int state = gSmsSenderState.load();
        if (state == 0) {
            o_.pause(kCycleMs);
            return;
        }
        if (state == 1) {
            o_.pause(kCycleMs);
            if (seconds() - lastRead_ >= kReadEverySeconds && gSmsSenderState.load() == 1) {
                lastRead_ = seconds();
                readQueue();
                return;
            }
        }
        balanceStep();
    }

    void balanceStep()
    {
        o_.pause(kCycleMs);
        if (seconds() - lastBalance_ < kBalanceEverySeconds)
            return;
        lastBalance_ = seconds();
        SmsGatewayRequest(0, {}, {}, -1, o_.limits);
    }

    void readQueue()
    {
        if (unbooked_ && SetSmsSendResult(*unbooked_, 1, CurrentOperator()))
            unbooked_.reset();
        if (unbooked_)
            return; // reading now could send that message again
        for (int i = 0; i < kGiveUpsPerRead; ++i) {
            std::optional<QueuedSms> sms = ReadNextQueuedSms(lastTried_, FDM_SmsSend);
            if (!sms)
                break;
            sms->mobile = NormalizeMobileNumber(sms->mobile);
            if (sms->content.isEmpty() || sms->mobile.isEmpty()) {
                GiveUpSms(sms->smsId);
                lastTried_ = sms->smsId;
                continue;
            }
            int ready = 1;
            if (gSmsSenderState.compare_exchange_strong(ready, 2))
                loaded_ = std::move(sms);
            break;
        }
        if (o_.queueRead)
            o_.queueRead();
    }

    void sendLoaded()
    {
        const QueuedSms sms = *loaded_;
        loaded_.reset();
        if (gSmsSenderState.load() != 2)
            return; // switched meanwhile: the row is read again later
        lastTried_ = sms.smsId;
        const SmsRequestResult r = SmsGatewayRequest(1, sms.mobile, sms.content, sms.smsId, o_.limits);
        if (!r.booked)
            unbooked_ = sms.smsId;
    }

    const SmsSenderOptions &o_;
    MemTable FDM_SmsSend;
    std::optional<QueuedSms> loaded_;
    std::optional<qint64> unbooked_;
    qint64 lastTried_ = -1;
    qint64 lastRead_;
    qint64 lastBalance_;
};

} // namespace

qint64 SteadyClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SmsSenderOptions DefaultSmsSenderOptions()
{
    SmsSenderOptions o;
    o.clockMs = SteadyClockMs;
    o.pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    return o;
}

void SmsSenderLoop(const SmsSenderOptions &options)
{
    const SmsSenderRun handshake; // answers the stop request when the loop ends
    // A failure met at every read (a damaged queue table, a gateway that is
    // down) goes into the error log once, again when it changes, and once an
    // hour while it lasts.
    const ErrorLogRepeatFilter quietRepeats(kRepeatedFailureLogMs, options.clockMs);
    SenderLoop(options).run(handshake);
}

void StartSmsSender()
{
    std::lock_guard lock(gThreadMutex);
    if (gThread.joinable()) {
        if (gRunning.load())
            return;
        gThread.join(); // its loop ended (a restore stopped it): a new one starts
    }
    gSmsSenderStarted.store(true); // before the thread runs: a shut-down then waits for it
    gRunning.store(true);
    gThread = std::thread([] {
        SmsSenderLoop(DefaultSmsSenderOptions());
        gRunning.store(false);
    });
}

bool JoinSmsSender(int limitMs)
{
    std::lock_guard lock(gThreadMutex);
    if (!gThread.joinable())
        return true;
    // Also before the thread has reached its loop: a request made then is
    // kept, so the loop ends at once.
    gSmsSenderStop.store(1);
    // The loop sees the request after its current pause or gateway request,
    // which ends within its own overall limit; past `limitMs` the thread is
    // left to end with the process.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (gRunning.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (gRunning.load()) {
        gThread.detach();
        return false;
    }
    gThread.join();
    gSmsSenderStop.store(2);
    return true;
}

bool SmsSenderRunning()
{
    return gRunning.load();
}
