#pragma once
// The readers of outside input, each as one entry taking arbitrary bytes: the
// libFuzzer executables (fuzz_main.cpp) and the suite's bounded rounds
// (tests/fuzz_test.cpp) call the same entries. An entry never crashes, hangs
// or grows without bound on any input; where a reader promises more (a value
// written reads back, a change set survives its own JSON form) the entry
// checks it and aborts when it does not hold, so that the fuzzer reports it.
#include <QByteArray>
#include <QList>
#include <QString>

namespace fuzzing {

struct Target {
    const char *name;                     // also the corpus folder's name
    void (*run)(const QByteArray &bytes); // one input
};

// Every target, in a fixed order.
const QList<Target> &Targets();
// The target of that name, or nullptr.
const Target *FindTarget(const QString &name);

// Ends the process with a message on stderr (a broken promise of a reader).
[[noreturn]] void Fail(const QString &what);

} // namespace fuzzing
