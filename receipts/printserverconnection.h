#pragma once
// A connection of our own to a print server (CUPS) whose every wait ends
// after its time: what printerdevice.* and printjob.* ask and hand over on.
#include <QByteArray>

#include <cups/cups.h>

#include <memory>

namespace printserver {

struct HttpClose {
    void operator()(http_t *http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

// Connects to `host` (a name, an address or a socket's path; empty: this
// process's print server) at `port` (0: the print system's), the
// connection and each read bounded by `timeoutMs`; null when it cannot.
inline Http Connect(const QByteArray &host, int port, int timeoutMs)
{
    const QByteArray name = host.isEmpty() ? QByteArray(cupsServer()) : host;
    Http http(httpConnect2(name.constData(), port > 0 ? port : ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                           timeoutMs, nullptr));
    if (http)
        httpSetTimeout(http.get(), timeoutMs / 1000.0, [](http_t *, void *) { return 0; }, nullptr); // 0 ends the wait
    return http;
}

} // namespace printserver
