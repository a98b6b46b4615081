#pragma once
// Where an installed printer writes, asked of the print system (CUPS), and
// the rule that keeps a printer from writing onto the program's files.
//
// A print server that accepts file devices can have a printer whose device
// is "file:///…/TP_datacfg22.1.db": whatever is printed on it is written by
// the print server over that file. The program's own output file check
// (QPrinter::outputFileName) never sees it, so before anything is sent to a
// printer its device is asked for and a file device that reaches a file the
// program lives on, or anything inside the program folder, is refused.
#include <QString>
#include <QStringList>

// What the print system says of one printer.
struct PrinterDevice {
    // The server answered about this printer (false: it does not know it, or
    // `error` says why it could not be asked).
    bool known = false;
    QString uri;         // its device URI ("file:///tmp/x.pdf", "usb://…"); empty for a class
    QStringList members; // a class: the printers it prints on
    QString error;       // the server could not be asked: why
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
// path such as the print server's), or a "dnssd" device whose printer is
// one of this process's print server (by its uuid). `forwards` is false for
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

// The local path a device URI writes, for a "file:" device ("file:/p",
// "file:///p", "file://localhost/p"), its percent-encoding `decoded` or kept
// as written; empty for any other.
QString FileDevicePath(const QString &deviceUri, bool decoded = true);

// Empty when `printer` may print; otherwise the message that refuses it:
// its device (or a device of a printer of its class, or of a queue of this
// computer it forwards to, followed queue by queue: ForwardingOf) is a file
// that reaches a file the program lives on or into the program folder
// (ProgramFileReachedBy, core/programfiles.h) or a path that cannot be
// resolved (KernelPath); or the print server does not know the printer,
// cannot be asked where it writes, or a forwarding cannot be followed.
QString PrinterDeviceRefusal(const QString &printer);
