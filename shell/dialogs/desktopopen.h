#pragma once
// Handing a file, a folder, an address or a program to the desktop. When
// nothing opens it the operator is told so ("无法打开：" and what it was);
// a command never ends without an answer.

#include <QStringList>

class QUrl;

inline const QString kCannotOpenText = QStringLiteral("无法打开：");

// Opens a local file or folder with the desktop's program for it; false and
// "无法打开：" + the path when that fails.
bool OpenLocalPath(const QString &path);
// Opens an address (a web site) the same way; the message names the address.
bool OpenAddress(const QUrl &url);
// Starts the first of `programs` that starts; false and "无法打开：" + the
// programs tried when none does.
bool StartFirstProgram(const QStringList &programs);
