#pragma once
// A file dialog made to show a folder, as a person who types or picks it.
#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

// Shows `folder` in the file dialog and waits until its list is filled:
// every entry of the folder listed with its icon and type worked out, as
// the dialog shows them, and the dialog painted once; false after the
// timeout. A dialog that shows the folder already is shown it again through
// a link to it (a model lists a folder once; through the link it lists the
// same files anew).
bool ShowFolderInFileDialog(QFileDialog *dialog, const QString &folder, int timeoutMs = 30000);

// What in a dialog could name or list a file: a box to type into (other
// than a number box's or a fixed list's own), an editable list, a
// completer, Qt's file model; one line each, empty when there is none.
QStringList WaysToNameAFile(QWidget *dialog);
