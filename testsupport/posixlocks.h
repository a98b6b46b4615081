#pragma once
// The POSIX record locks (fcntl, as SQLite takes them) a process holds on a
// file, read from /proc/locks: what the tests compare before and after a step
// that must leave SQLite's locks alone.
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <string>

// One entry per locked range of `path` held by `pid`, as "READ 1073741826
// 1073741826" (kind, first and last byte), sorted; empty when it holds none
// (or the file is missing).
QStringList PosixLocksOn(const QString &path, qint64 pid = QCoreApplication::applicationPid());

// PosixLocksOn of a database file and of its -wal and -shm in one line, each
// entry led by the file's suffix ("db READ 1073741826 1073742335; shm READ
// 128 128"), for tests to compare and print.
std::string DatabaseLocks(const QString &databasePath, qint64 pid = QCoreApplication::applicationPid());

// The locks of `held` (a DatabaseLocks line) that `now` no longer holds, in
// the same form; empty when every one is still held. A step must lose none:
// one more lock meanwhile (another connection of the process reading) is no
// fault of the step.
std::string LostLocks(const std::string &held, const std::string &now);
