/*
 * Makes a program folder in a temporary directory, with a fake SMS gateway process keeping its
 * rules and request log there, and runs a crash round in it. The gateway starts before the folder
 * is prepared, and RunFreshRound reports a failed setup as one breach.
 */
#include "reliability/crash/crashwork.h"

#include "testsupport/localserver.h"

#include <QTemporaryDir>

namespace crash {

struct CrashFolder::Parts {
    QTemporaryDir dir;
    std::unique_ptr<LocalServer> gateway;
};

CrashFolder::CrashFolder() : d_(std::make_unique<Parts>())
{
    d_->gateway = std::make_unique<LocalServer>(
        QStringLiteral("sms/tests/servers/fake_gateway.py"),
        QStringList{d_->dir.filePath(QStringLiteral("rules.json")), d_->dir.filePath(QStringLiteral("requests.log"))});
    // Without a valid directory and a running gateway, the folder stays unprepared and ready()
    // returns false.
    if (ready())
        PrepareFolder(programFolder());
}

CrashFolder::~CrashFolder() = default;

bool CrashFolder::ready() const { return d_->dir.isValid() && d_->gateway->running(); }
QString CrashFolder::error() const { return d_->gateway->error(); }
QString CrashFolder::programFolder() const { return d_->dir.filePath(QStringLiteral("program")); }
QString CrashFolder::gatewayUrl() const { return d_->gateway->httpBase(); }

RoundResult RunFreshRound(const QString &driverPath, int kills, quint32 seed, int maxDelayMs)
{
    CrashFolder folder;
    if (!folder.ready()) {
        RoundResult result;
        // Kills stay 0, so the runner's kill-count check fails too.
        result.breaches << QStringLiteral("no folder or no fake gateway: ") + folder.error();
        return result;
    }
    return RunRound(driverPath, folder.programFolder(), folder.gatewayUrl(), kills, seed, maxDelayMs);
}

} // namespace crash
