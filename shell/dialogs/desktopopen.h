#pragma once
// Handing a file, a folder, an address or a program to the desktop. When
// nothing opens it the operator is told so ("无法打开：" and what it was);
// a command never ends without an answer.

#include <QStringList>

class QUrl;

inline const QString kCannotOpenText = QStringLiteral("无法打开：");

// Opens a local file or folder with the desktop's program for it; false and
// "无法打开：" + the path when the desktop takes no such hand-off. With
// xdg-open (below) the answer comes after the call: "无法打开：" is said then.
bool OpenLocalPath(const QString &path);
// Opens an address (a web site) the same way; the message names the address.
bool OpenAddress(const QUrl &url);
// Starts the first of `programs` that starts; false and "无法打开：" + the
// programs tried when none does.
bool StartFirstProgram(const QStringList &programs);

// Where the desktop has xdg-open, files, folders and web addresses go
// through it, and its exit status tells whether something opened them: Qt
// alone counts a started xdg-open as success, even when nothing on the
// desktop handles a folder. The windows go on while it runs; an opener
// still running after a few seconds has opened something that runs in its
// foreground. Installed at start-up; without xdg-open on the PATH Qt's own
// hand-off stays.
void InstallDesktopOpener();
// Hand-offs whose opener has not answered yet (each for a few seconds at most).
int DesktopHandOffsAwaitingAnswer();
void UninstallDesktopOpener();
