#pragma once
// A file dialog made to show a folder, as a person who types or picks it.
#include <QString>

class QFileDialog;

// Shows `folder` in the file dialog and waits until its list is filled:
// every entry of the folder listed with its icon and type worked out, as
// the dialog shows them, and the dialog painted once; false after the
// timeout. A dialog that shows the folder already is shown it again through
// a link to it (a model lists a folder once; through the link it lists the
// same files anew).
bool ShowFolderInFileDialog(QFileDialog *dialog, const QString &folder, int timeoutMs = 30000);
