// Where a printer's device writes: only a "file:" device on this computer
// names a local path, in each spelling CUPS accepts.
#include "receipts/printerdevice.h"

#include <QString>
#include <gtest/gtest.h>

#include <unistd.h>

TEST(PrinterDevice, AFileDeviceNamesItsLocalPathAndNoOtherDeviceDoes)
{
    const struct {
        const char *uri;
        const char *decoded; // the path; empty: no local file
        const char *asWritten;
    } cases[] = {
        {"file:/srv/p/TP_datacfg22.1.db", "/srv/p/TP_datacfg22.1.db", "/srv/p/TP_datacfg22.1.db"},
        {"file:///srv/p/TP_datacfg22.1.db-wal", "/srv/p/TP_datacfg22.1.db-wal", "/srv/p/TP_datacfg22.1.db-wal"},
        {"file://localhost/srv/p/x.pdf", "/srv/p/x.pdf", "/srv/p/x.pdf"},
        {"FILE:///srv/p/x.pdf", "/srv/p/x.pdf", "/srv/p/x.pdf"},
        {"file:///srv/p/%54P_datacfg22.1.db", "/srv/p/TP_datacfg22.1.db", "/srv/p/%54P_datacfg22.1.db"},
        {"file:///srv/p/../p/config.ini", "/srv/p/../p/config.ini", "/srv/p/../p/config.ini"},
        {"file://otherpc/srv/p/x.pdf", "", ""},
        {"file:/dev/null", "/dev/null", "/dev/null"},
        {"usb://HP/LaserJet?serial=1", "", ""},
        {"ipp://printer.local/ipp/print", "", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(FileDevicePath(QString::fromUtf8(c.uri)), QString::fromUtf8(c.decoded));
        EXPECT_EQ(FileDevicePath(QString::fromUtf8(c.uri), false), QString::fromUtf8(c.asWritten));
    }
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
        if (c.forwards) {
            EXPECT_EQ(f.server.port, c.port);
        }
    }
}
