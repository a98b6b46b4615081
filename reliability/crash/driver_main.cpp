// propfee-crash-driver <program folder> <SMS gateway address> <seed> [steps [beside]]
// Works in a prepared program folder until it is killed or has made its
// steps; "beside" limits it to the work two processes share (crashwork.h).
// propfee-crash-driver --upgrade <program folder>
// Upgrades the folder as the start-up does (the upgrade round).
#include "reliability/crash/crashwork.h"

#include "core/db/sqlerror.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--upgrade"))
        return crash::RunUpgradeDriver(args[2]);
    if (args.size() < 4) {
        std::fputs("usage: propfee-crash-driver <folder> <gateway> <seed> [steps]\n", stderr);
        return 2;
    }
    try {
        return crash::RunDriver(args[1], args[2], args[3].toUInt(), args.value(4).toInt(),
                                args.value(5) == QLatin1String("beside"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "propfee-crash-driver: %s\n", ExceptionText(e).toUtf8().constData());
        return 1;
    }
}
