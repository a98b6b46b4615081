#include "core/paths.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    InitExeDir();
    return 0;
}
