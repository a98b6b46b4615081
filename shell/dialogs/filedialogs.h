#pragma once

#include <QFileDialog>

// The program's own file dialog (never the desktop's), in the program's
// language whatever the system locale: Qt's file model writes dates and
// sizes in the system's locale and names folders from a text the Chinese
// translation does not hold, so under a C locale its columns would read
// "Folder" and "14 Dec 2026 …". The dialog's list shows them in the
// default locale (Chinese, set at start-up). Its size, type and date
// columns are as wide as the widest texts they show, and the dialog opens
// wide enough to show every column beside the name column and the side bar,
// inside the screen's available area.
void UseProgramFileDialog(QFileDialog &dialog);

// A file name asked in such a dialog, to open (an existing file) or to save
// (asking before a file of that name is replaced); empty when cancelled. A
// name to save typed without a suffix gets the suffix of the chosen filter
// ("report" with "PDF 文件 (*.pdf)" is report.pdf).
QString ChooseFileName(QWidget *parent, QFileDialog::AcceptMode mode, const QString &caption, const QString &start,
                       const QString &filter);

// The suffix of a name filter's first pattern: "pdf" of "PDF 文件 (*.pdf)",
// empty when it names none ("*").
QString FilterSuffix(const QString &nameFilter);
