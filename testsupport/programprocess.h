#pragma once
// The environment of the real program (the build's app/propfee) started by a
// test on a program folder, with a runtime folder of its own (its single-
// instance lock), its information boxes and start-up stages echoed on its
// standard error ("提示: …", "[startup] login"), and the sanitiser's leak
// report off; the rest (the display, the platform) as `base` has it.
#include <QProcessEnvironment>
#include <QString>

QProcessEnvironment ProgramEnvironment(const QString &home, const QString &runtime,
                                       const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment());

// Where the build put the program.
inline const QString kProgramBinary = QStringLiteral(PROPFEE_BINARY_DIR "/app/propfee");
