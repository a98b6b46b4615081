#pragma once
// Every call into the print system (the printers, the default one, a
// printer's page, a job handed over) runs on a thread of its own and is
// waited for within a bound: a print server may accept a connection and
// never answer (a hung scheduler, a network server that is down), and
// libcups, and Qt's printer classes over it, would then hold the caller for
// minutes. The window thread keeps its events going while it waits (the
// clerk's input aside), so no window freezes; a worker waits as long. A
// call that outlives its bound is left to end on its own thread, its answer
// dropped, and the caller says kPrintServiceSilentText.
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// What the print dialog shows of one printer (asked of the print system
// before the dialog opens, never by the dialog itself).
struct PrinterFacts {
    QString name;
    QString state, model, location; // empty where the printer says nothing
    bool longSide = false, shortSide = false; // the duplex modes it offers
};

// What the clerk reads when the print server did not answer in time.
inline const QString kPrintServiceSilentText = QStringLiteral("打印服务没有响应！");
// The bound of one question to the print system.
inline constexpr int kPrintSystemBoundMs = 5000;
// The bound of a job handed to a printer: the question's, twice, and a
// second for each page painted on the way.
inline int PrintJobBoundMs(qsizetype pages)
{
    return 2 * kPrintSystemBoundMs + 1000 * int(qMin<qsizetype>(pages, 100000));
}

namespace printsystem {
// Runs `work` on a new thread and waits for it at most `boundMs`: true when
// it ended within that time (an exception it raised is thrown here).
bool RunWithin(std::function<void()> work, int boundMs);
} // namespace printsystem

// `ask` on a thread of its own: its answer, or nothing when it did not come
// within `boundMs`.
template <class T>
std::optional<T> AskPrintSystem(std::function<T()> ask, int boundMs = kPrintSystemBoundMs)
{
    auto answer = std::make_shared<std::optional<T>>();
    if (!printsystem::RunWithin([ask = std::move(ask), answer] { answer->emplace(ask()); }, boundMs))
        return std::nullopt;
    return std::move(*answer);
}

// The questions to the print system that outlived their bound and still
// run (tests wait for them before they go).
int PrintSystemCallsLeftRunning();

// While it lives, the print system calls of this thread reach no print
// server (libcups keeps its server per thread): what Qt asks while a
// printer that only draws (the preview's) is made fails at once, and the
// printer it makes writes PDF. The thread's server is its own again after.
class NoPrintServerOnThisThread {
public:
    NoPrintServerOnThisThread();
    ~NoPrintServerOnThisThread();
    NoPrintServerOnThisThread(const NoPrintServerOnThisThread &) = delete;
    NoPrintServerOnThisThread &operator=(const NoPrintServerOnThisThread &) = delete;
};
