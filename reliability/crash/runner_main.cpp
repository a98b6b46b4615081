// propfee-crash-runner [kills] [seed] [longest delay in ms]
// The long crash round: kills the driver that many times (default 1000),
// then a tenth as many times (at least 15, a multiple of three: a third
// per folder) during the upgrade of folders
// that earlier builds left, and prints the figures; exit 1 when an invariant
// broke.
#include "reliability/crash/crashwork.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int kills = args.size() > 1 ? args[1].toInt() : 1000;
    const quint32 seed = args.size() > 2 ? args[2].toUInt() : 1;
    const int maxDelay = args.size() > 3 ? args[3].toInt() : 600;
    QElapsedTimer clock;
    clock.start();
    const crash::RoundResult r = crash::RunFreshRound(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("propfee-crash-driver")), kills, seed,
        maxDelay);
    const auto print = [&clock](const crash::RoundResult &round) {
        std::printf("kills: %d\nacknowledged steps: %d\n", round.kills, round.acknowledged);
        for (auto it = round.perKind.constBegin(); it != round.perKind.constEnd(); ++it)
            std::printf("  %s: %d\n", it.key().toUtf8().constData(), it.value());
        std::printf("breaches: %d\nseconds: %.1f\n", int(round.breaches.size()), double(clock.elapsed()) / 1000.0);
        for (const QString &b : round.breaches)
            std::printf("  %s\n", b.toUtf8().constData());
    };
    print(r);
    const int upgradeKills = qMax(15, kills / 10) / 3 * 3; // a third per folder of the round
    std::printf("the upgrade of old folders:\n");
    const crash::RoundResult u = crash::RunUpgradeRound(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("propfee-crash-driver")), upgradeKills,
        seed);
    print(u);
    return r.breaches.isEmpty() && r.kills == kills && u.breaches.isEmpty() && u.kills == upgradeKills ? 0 : 1;
}
