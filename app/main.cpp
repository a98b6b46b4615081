#include "core/db/databasefiles.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/startup/startupchecks.h"
#include "shell/dialogs/infobox.h"
#include "shell/main/frm_main.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    InitGlobalDefaults();
    InitExeDir();
    InstallInfoBox();
    app.setApplicationDisplayName(AppTitle());
    if (!CheckRequiredDataFiles())
        return 0;
    RegisterProgramConnections();
    if (!TestDatabaseEngine())
        return 0;
    // The login comes before the main window once it is in place.
    TFrm_Main mainWindow;
    mainWindow.showMaximized();
    return app.exec();
}
