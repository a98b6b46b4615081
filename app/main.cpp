#include "core/paths.h"
#include "shell/main/frm_main.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    InitExeDir();
    // The start-up checks and the login come before the main window once
    // they are in place.
    TFrm_Main mainWindow;
    mainWindow.showMaximized();
    return app.exec();
}
