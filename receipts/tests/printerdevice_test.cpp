// Where a printer's device writes: only a "file:" device on this computer
// names a local path, in each spelling CUPS accepts.
#include "receipts/printerdevice.h"

#include <gtest/gtest.h>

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
