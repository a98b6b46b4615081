// propfee-crash-runner [kills] [seed] [longest delay in ms]
// The long crash round: kills the driver that many times (default 1000) and
// prints the figures; exit 1 when an invariant broke.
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
    std::printf("kills: %d\nacknowledged steps: %d\n", r.kills, r.acknowledged);
    for (auto it = r.perKind.constBegin(); it != r.perKind.constEnd(); ++it)
        std::printf("  %s: %d\n", it.key().toUtf8().constData(), it.value());
    std::printf("breaches: %d\nseconds: %.1f\n", int(r.breaches.size()), double(clock.elapsed()) / 1000.0);
    for (const QString &b : r.breaches)
        std::printf("  %s\n", b.toUtf8().constData());
    return r.breaches.isEmpty() && r.kills == kills ? 0 : 1;
}
