// libFuzzer entry of one target of targets.cpp; the build names it with
// PROPFEE_FUZZ_TARGET (one executable per target: propfee_fuzz_<name>).
#include "reliability/fuzz/targets.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "propfee-fuzz";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv); // fonts and pictures of the template target
    if (!fuzzing::FindTarget(QStringLiteral(PROPFEE_FUZZ_TARGET))) {
        std::fprintf(stderr, "no fuzz target %s\n", PROPFEE_FUZZ_TARGET);
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const fuzzing::Target *target = fuzzing::FindTarget(QStringLiteral(PROPFEE_FUZZ_TARGET));
    target->run(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
