#pragma once
// Where an installed printer writes, asked of the print system (CUPS), and
// the rule that keeps a receipt from being printed into a file.
//
// A print server whose administrator turned file devices on can have a
// printer whose device is "file:…": whatever is printed on it is written by
// the print server into that file, wherever the path leads (the database,
// its log, …), and nothing reaches paper. So before anything is sent to a
// printer its device is asked for, and a printer whose output is a file,
// whatever its path, is refused whole: a file is what 导出 makes.
#include <QString>
#include <QStringList>

// What the print system says of one printer.
struct PrinterDevice {
    // The server answered about this printer (false: it does not know it, or
    // `error` says why it could not be asked).
    bool known = false;
    QString uri;         // its device URI ("file:///tmp/x.pdf", "usb://…"; a class's says nothing)
    bool isClass = false;
    QStringList members; // a class: the printers it prints on
    QString error;       // the server could not be asked: why
    bool accepting = true; // it takes jobs (not turned away with cupsreject)
    bool stopped = false;  // it is stopped (cupsdisable): jobs wait
};

// A print server: the host (a name, an address, or a socket's path) and
// its port; an empty host is the one of this process (CUPS_SERVER, or the
// system's).
struct PrintServerAddress {
    QString host;
    int port = 0;
};

// Asks the print server `server` for the device of `printer` (a printer or
// a class). Every wait is bounded (`timeoutMs` for the connection and for
// each read).
PrinterDevice AskPrinterDevice(const QString &printer, int timeoutMs = 10000, const PrintServerAddress &server = {});

// Where a device forwards its jobs to a queue of a print server on this
// computer: an "ipp", "ipps", "http" or "https" device whose host is this
// computer (its name, "localhost", an address of its own, or a socket's
// path such as the print server's), an "lpd" device whose host is this
// computer (its queue asked of this process's print server, which the line
// printer daemon of this computer hands its jobs to), or a "dnssd" device
// whose printer is one of this process's print server (by its uuid). `forwards` is false for
// any other device (a printer of its own, another computer's queue). When
// it forwards, `queue` names the queue ("" when the device names none that
// can be followed: no "/printers/…" or "/classes/…" path, a dnssd printer
// of this computer found nowhere).
struct DeviceForwarding {
    bool forwards = false;
    PrintServerAddress server;
    QString queue;
};
DeviceForwarding ForwardingOf(const QString &deviceUri, int timeoutMs = 10000);

// Whether a device URI writes into a file ("file:…", whatever its path).
bool IsFileDevice(const QString &deviceUri);

// The queue a printer name prints on: an instance ("Safe/two", a set of
// options the office saved with lpoptions) prints on its queue ("Safe").
QString QueueOfPrinter(const QString &printer);

// Empty when `printer` (a queue, a class or an instance of one) may print;
// otherwise the message that refuses it, naming it: its output is a file
// (its own device, a device of a printer of its class, or of a queue of
// this computer it forwards to, followed queue by queue: ForwardingOf); it
// does not accept jobs or is stopped (the printer itself, or a queue it
// forwards to); or the print server does not know it, cannot be asked
// where it writes, or a forwarding cannot be followed.
QString PrinterDeviceRefusal(const QString &printer);
