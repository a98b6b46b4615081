#pragma once
// The clerk's guide (使用说明) the program ships: admin/guide/guide.html with
// the screenshots of the real windows it shows (screenshots/), built into the
// program (admin/CMakeLists.txt). propfee-setup writes it into the program
// folder as 使用说明.html (kUserGuideFileName, core/paths.h); 帮助 → 使用说明
// and the login window's link open it with the desktop's program for HTML.
#include <QByteArray>
#include <QString>

// The guide as written: its text, the names of the program it marks
// (class "win": windows and commands, class "ui": the other captions) and
// its pictures by file name.
QString UserGuideSource();

// The guide as a program folder gets it: one HTML file with every picture
// inside it (a data: address), so it opens whole wherever it is copied,
// and without the source's comment. Empty, with the reason, when a picture
// it names is not built in.
QByteArray UserGuideHtml(QString *error);

// Writes the guide into the program folder when the folder has none or
// another text (an earlier build's guide: the guide is the program's own
// and follows the program), replacing the file in one step (WriteFileDurably).
// True when the folder holds it afterwards, with *written telling whether it
// was written now; else false with the reason.
bool InstallUserGuide(const QString &programDir, QString *error, bool *written = nullptr);
