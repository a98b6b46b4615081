// Where a printer's device writes: a "file:" device writes into a file
// whatever its path or spelling; no other device does. An instance prints
// on its queue.
#include "receipts/printerdevice.h"

#include <QString>
#include <gtest/gtest.h>

#include <unistd.h>

TEST(PrinterDevice, AnyFileDeviceWritesAFileAndAnInstancePrintsOnItsQueue)
{
    const struct {
        const char *uri;
        bool file;
    } cases[] = {
        {"file:/srv/p/TP_datacfg22.1.db", true},
        {"file:///x/d?/../../pf/TP_datacfg22.1.db", true},
        {"file:///x/d#/../../pf/TP_datacfg22.1.db", true},
        {"file:tmp/out.pdf", true},
        {"file://localhost/srv/p/x.pdf", true},
        {"FILE:///srv/p/x.pdf", true},
        {"file://otherpc/srv/p/x.pdf", true},
        {"file:/dev/null", true},
        {"usb://HP/LaserJet?serial=1", false},
        {"ipp://printer.local/ipp/print", false},
        {"socket://192.0.2.1:9100/file:x", false},
        {"/dev/null", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(IsFileDevice(QString::fromUtf8(c.uri)), c.file);
    }
    EXPECT_EQ(QueueOfPrinter(QStringLiteral("Safe/two")), QStringLiteral("Safe"));
    EXPECT_EQ(QueueOfPrinter(QStringLiteral("Safe")), QStringLiteral("Safe"));
}

// A device that hands its jobs to a print server of this computer, by any
// of its names or addresses, forwards (to the queue its path names, or to
// none that can be followed); a device of its own or another computer's
// queue does not.
TEST(PrinterDevice, ADeviceAimedAtThisComputersPrintServerForwardsToTheQueueItNames)
{
    char own[256] = {};
    ASSERT_EQ(::gethostname(own, sizeof own - 1), 0);
    const QString host = QString::fromLocal8Bit(own).section(u'.', 0, 0);
    const struct {
        QString uri;
        bool forwards;
        QString queue;
        int port;
    } cases[] = {
        {QStringLiteral("ipp://localhost/printers/Trap"), true, QStringLiteral("Trap"), 631},
        {QStringLiteral("ipps://127.0.0.1:8631/classes/All"), true, QStringLiteral("All"), 8631},
        {QStringLiteral("http://[::1]:631/printers/Trap?waitjob=false"), true, QStringLiteral("Trap"), 631},
        {QStringLiteral("https://LOCALHOST./printers/Trap"), true, QStringLiteral("Trap"), 443},
        {QStringLiteral("ipp://") + host + QStringLiteral("/printers/Trap"), true, QStringLiteral("Trap"), 631},
        {QStringLiteral("ipp://") + host + QStringLiteral(".local:631/printers/Trap"), true, QStringLiteral("Trap"), 631},
        {QStringLiteral("ipp://%2Frun%2Fcups%2Fcups.sock/printers/Trap"), true, QStringLiteral("Trap"), 631},
        {QStringLiteral("ipp://localhost/ipp/print"), true, QString(), 631},
        {QStringLiteral("ipp://localhost/printers/a/b"), true, QString(), 631},
        {QStringLiteral("lpd://localhost/Trap"), true, QStringLiteral("Trap"), 0},
        {QStringLiteral("lpd://127.0.0.1:515/Trap?reserve=none"), true, QStringLiteral("Trap"), 0},
        {QStringLiteral("lpd://") + host + QStringLiteral("/a/b"), true, QString(), 0},
        {QStringLiteral("lpd://192.0.2.10/Trap"), false, QString(), 0},
        {QStringLiteral("ipp://192.0.2.10/printers/Trap"), false, QString(), 0},
        {QStringLiteral("usb://HP/LaserJet?serial=1"), false, QString(), 0},
        {QStringLiteral("file:///tmp/x.pdf"), false, QString(), 0},
        {QStringLiteral("socket://localhost:9100"), false, QString(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uri.toStdString());
        const DeviceForwarding f = ForwardingOf(c.uri);
        EXPECT_EQ(f.forwards, c.forwards);
        EXPECT_EQ(f.queue.toStdString(), c.queue.toStdString());
        if (c.forwards && c.port != 0) {
            EXPECT_EQ(f.server.port, c.port);
        }
    }
}
