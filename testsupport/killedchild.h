#pragma once
// A step of the program killed (SIGKILL) in the middle, in a child process:
// the test program starts itself again running one test (the child's body,
// which says "ready" on its standard output once it is about to begin and
// then works until it is killed).
#include <QProcessEnvironment>
#include <QString>

#include <functional>

// Starts this test program as a child that runs only the tests of `filter`
// (a --gtest_filter) with `env` added to the environment, waits until it
// wrote "ready", then until `killNow` holds (looked at every millisecond,
// also before the first), and kills it. Every wait is bounded (60 s for the
// ready line and for `killNow`, 10 s for the end). Empty when the child was
// killed as asked; otherwise what went wrong (it ended by itself, it never
// got ready, `killNow` never held), with what it wrote.
QString RunChildAndKill(const QString &filter, const QProcessEnvironment &env, const std::function<bool()> &killNow);
