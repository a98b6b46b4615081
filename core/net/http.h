#pragma once
#include <QString>

// Blocking HTTP helpers through which every web request of the program goes.
// Each call has its own client: connection time-out 3 s, 10 s without data
// ends the reply, and the whole request ends after its overall limit however
// the server drips its reply (all adjustable, see HttpLimits), redirects followed (HTTP and HTTPS only), cookies kept for
// the call, compressed replies decoded. Whatever status the server answers,
// its body is the result; a failed request (no connection, time-out, bad
// address) writes the error log and gives the empty text. Logged addresses
// never carry their query, so a password in a query is never written down.

class Interruption;

// The time limits of one request, and what may end it sooner.
struct HttpLimits {
    int connectTimeoutMs = 3000; // to set up the connection
    int noDataSeconds = 10;      // without a byte of the reply, once connected
    int totalSeconds = 10;       // the whole request, connection included
    Interruption *stop = nullptr; // ends the request at once (the exit)
};

// The overall limit of the update check's GET (a small description file).
inline constexpr int kUpdateCheckTotalSeconds = 30;

// POST with an empty body, all parameters in the URL's query; the reply is
// decoded from code page 936. A failure is logged as W_10000.
QString HttpPost(const QString &url);
// The same within the given limits; `httpStatus` (when given) receives the
// status of the answer, 0 when none came.
QString HttpPost(const QString &url, const HttpLimits &limits, int *httpStatus);

// GET; the reply is decoded as UTF-8 (a byte-order mark is dropped). A
// failure is logged as W_10001. Within kUpdateCheckTotalSeconds overall.
QString HttpGet(const QString &url);
