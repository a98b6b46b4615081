#pragma once
#include "core/net/http.h"

#include <QtGlobal>

#include <functional>

// The SMS sender: one long-lived thread that delivers the queue sm_sms
// through the gateway, one message per queue read, and asks the gateway for
// the balance now and then. It works only while gSmsSenderState is 1 (ready;
// the main window switches it between 0 and 1 as the settings say):
//   - a queue read at most every 3 whole seconds; a message read sets state
//     2 and goes out in the next cycle;
//   - a balance query every 60 whole seconds in any state but 0;
//   - reads go round the queue by smsid (the next row after the last one
//     sent, wrapping), so a message that fails never holds back the others;
//   - a row without text or without a valid mobile number is given up
//     without a request;
//   - an accepted message whose booking failed is booked again before the
//     next read, never sent again.
// It ends when gSmsSenderStop becomes 1 and answers with 2.

struct SmsSenderOptions {
    // Monotonic milliseconds; the loop counts whole seconds of it.
    std::function<qint64()> clockMs;
    // Sleeps between cycles (100 ms at a time).
    std::function<void(int ms)> pause;
    // Limits of each gateway request.
    HttpLimits limits;
    // Called after each queue read (tests count them).
    std::function<void()> queueRead;
};

// Milliseconds of std::chrono::steady_clock.
qint64 SteadyClockMs();

// The options of the real program: steady clock, real sleeps, the standard
// request limits.
SmsSenderOptions DefaultSmsSenderOptions();

// The body of the sender thread, holding the sender's side of the stop
// handshake (SmsSenderRun): returns after a stop request (gSmsSenderStop 1),
// having answered it with 2. A stop requested before it starts ends it at
// once.
void SmsSenderLoop(const SmsSenderOptions &options);

// Starts the sender thread with the default options, marking
// gSmsSenderStarted first. Does nothing while it runs; after its loop has
// ended on a stop request (a restore stops it) it starts it again.
void StartSmsSender();
// How long the exit waits for the sender thread at most.
inline constexpr int kSmsSenderJoinLimitMs = 15000;

// Asks the sender thread to stop, whatever its state, and joins it once its
// loop has ended, waiting at most `limitMs`; false when the thread was still
// busy then (it is left to end with the process). Runs after the main
// window's event loop on every exit path.
bool JoinSmsSender(int limitMs = kSmsSenderJoinLimitMs);
// True while the sender thread runs.
bool SmsSenderRunning();
