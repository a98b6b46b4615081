#include "testsupport/programprocess.h"

QProcessEnvironment ProgramEnvironment(const QString &home, const QString &runtime, const QProcessEnvironment &base)
{
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("PROPFEE_HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("PROPFEE_ECHO_MESSAGES"), QStringLiteral("1"));
    // the sanitizer's options of the test that starts the program (the
    // suite's, see the top CMakeLists.txt); no leak check in any case
    if (!env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return env;
}
