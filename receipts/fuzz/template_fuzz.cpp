// libFuzzer entry: template load + prepare + paint.
#include "receipts/report/robustness.h"

#include <QGuiApplication>

// Each fuzz input is handed as bytes to template load, prepare and paint.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    // Created once per process on the offscreen platform. argc and argv are static because the
    // application keeps references to them.
    static QGuiApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    Q_UNUSED(app);
    report::exerciseTemplateBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
