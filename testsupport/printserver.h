#pragma once
// A printer for the tests: the print server of scripts/printserver.sh (a
// CUPS scheduler of the test's own, in a temporary folder, never the
// system's) with one PDF printer, the default, whose jobs are written into
// outputFile() by a backend of the server's own. While it lives, this
// process prints to it and sees no other printer (CUPS_SERVER names its
// socket).
//
// CUPS keeps the server it found first for the rest of the process, so the
// servers of a process all lie in one folder of that process, one after the
// other (a second TestPrintServer while one lives is not ok()), and the
// process must not have asked CUPS for printers before the first: ok() is
// false then, with the reason. That folder is the process's alone (its id
// and a random part), so test programs running side by side, and two CTest
// runs on one machine, each have servers of their own.
#include <QString>

#include <functional>

class TestPrintServer {
public:
    // Which printers the server lets an administrator add.
    enum class FileDevices {
        Off, // as the print system ships: no "file:" device but /dev/null
        On,  // FileDevice Yes: "file:" devices anywhere
    };
    // Starts the server; every wait is bounded (the script's, and
    // kScriptBoundMs for the script as a whole). The server ends with this
    // process, however it ends. When it does not start, error() holds what
    // the script saw (the scheduler's own output and log).
    explicit TestPrintServer(FileDevices fileDevices = FileDevices::Off);
    // Stops it (bounded) and gives CUPS_SERVER back.
    ~TestPrintServer();
    TestPrintServer(const TestPrintServer &) = delete;
    TestPrintServer &operator=(const TestPrintServer &) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    static QString printerName() { return QStringLiteral("PropfeePDF"); }
    // Where the printer writes each job (the last one replaces the one before).
    QString outputFile() const;
    // Adds a printer named `name` whose device is `deviceUri` (a "file:"
    // device only where the server accepts them); empty, or what lpadmin said.
    QString addPrinter(const QString &name, const QString &deviceUri) const;
    // A device that prints as the server's own printer does, into `file`.
    static QString captureDevice(const QString &file);
    // Runs an administration tool of the print system against this server
    // (cupsreject, cupsdisable, lpadmin, …); empty, or what it said.
    QString admin(const QString &tool, const QStringList &args) const;
    // The server's settings folder: where the print system of this process
    // reads the saved printer instances (lpoptions) while CUPS_SERVERROOT
    // names it.
    QString settingsFolder() const;
    // The jobs the server was ever given for `printer` (lpstat -W all -o),
    // one a line; "(lpstat failed: …)" when it cannot say.
    QString jobsOf(const QString &printer) const;
    // The text of the last job that came out (pdftotext), once `done` holds
    // for it; empty after `timeoutMs` without one.
    QString waitForPrinted(const std::function<bool(const QString &text)> &done, int timeoutMs = 60000) const;

    // The script's own bounds (a start's 90 s, a stop's 20 s, a wait for
    // the folder's lock) fit in this.
    static constexpr int kScriptBoundMs = 240000;

private:
    // `owner`: the process whose end stops the server (0: none).
    bool runScript(const QString &action, QString *output, qint64 owner = 0);


    QString folder_;
    QByteArray previousServer_;
    bool hadServer_ = false;
    bool owns_ = false; // this is the process's server (not refused as a second one)
    QString error_;
    FileDevices fileDevices_;
};
