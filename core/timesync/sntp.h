#pragma once
#include <QString>

#include <functional>

// A small SNTP client (RFC 4330) for the tool 刷新电脑时间.

// The error-log code of a failed 刷新电脑时间.
inline const QString kTimeSyncLogCode = QStringLiteral("T_10000");

struct SntpReply {
    bool ok = false;
    qint64 offsetMs = 0; // server clock minus local clock
    QString error;       // why the reply was refused (for tests and logs)
};

// Asks the server once over UDP. A reply counts only when it comes from the
// server's address and port, is at least 48 bytes, has mode 4 (server),
// stratum 1-15, a leap indicator other than 3, a non-zero transmit time and
// echoes our transmit time as its originate time.
SntpReply QuerySntp(const QString &host, quint16 port = 123, int timeoutMs = 10000);

// Sets the system clock to the given UTC milliseconds; false without the
// privilege to do so or on any other refusal.
bool SetSystemClock(qint64 utcMs);

// The time server named in config.ini [Other] TimeServer (default
// kDefaultTimeServer).
inline const QString kDefaultTimeServer = QStringLiteral("ntp.aliyun.com");
QString TimeServerHost();

// Asks the server and sets the clock: "刷新成功！" or "刷新失败！" (no answer,
// a refused reply or a clock that may not be set).
QString SyncComputerTime(const QString &host, quint16 port, int timeoutMs,
                         const std::function<bool(qint64 utcMs)> &setClock);
QString SyncComputerTime();
