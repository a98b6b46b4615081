/*
 * Creates the application and runs the program, reporting any escaping exception.
 */
#include "app/startup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return RunCatchingEscapes([&app] { return RunProgram(app); });
}
