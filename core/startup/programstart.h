#pragma once
// Starting the program anew (after a restore) and knowing whether the new
// instance came up: it tells so through a pipe it inherits, or it ends, and
// the starter waits for one of the two at most a given time.

#include <QString>
#include <QStringList>

struct ProgramStart {
    enum Outcome { Up, NotStarted, Ended };
    Outcome outcome = NotStarted;
    QString reason; // NotStarted: the system's; Ended: how it ended ("退出码 127")
    bool up() const { return outcome == Up; }
};

// Starts `program` with `arguments` in a session of its own, not waiting
// for it to end, and waits at most `limitMs` milliseconds for it to call
// SignalProgramUp() or to end. Up also when the time passes while it still
// runs, or when it lets go of the pipe and still runs.
ProgramStart StartProgramAndWatch(const QString &program, const QStringList &arguments, int limitMs);

// In a program started by StartProgramAndWatch: tells the starter it is up
// (once; nothing in a program started otherwise).
void SignalProgramUp();
