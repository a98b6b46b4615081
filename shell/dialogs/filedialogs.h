#pragma once

#include <QFileDialog>

// The program's file dialog: every file dialog the program opens is one of
// these (directly, or through ChooseFileName).
//
// Its list reads no file's content. Qt's file model asks its icon provider
// for every listed file's icon and type, and the default one guesses them
// from the file's first bytes where the name does not tell (it opens, reads
// and closes the file, also for files the name filter hides). Closing any
// descriptor of a file drops every POSIX lock the process holds on it, so
// listing the program folder would loosen SQLite's locks on the databases
// and their -wal/-shm: an outside SQLite client would then think it alone
// and could delete the live WAL. Here icons and types come from the names
// alone ("SQLite" files show as unknown), set before the dialog lists or
// selects anything; sizes and dates come from the folder's entries.
//
// It is the program's own dialog (never the desktop's), in the program's
// language whatever the system locale: Qt's file model writes dates and
// sizes in the system's locale and names folders from a text the Chinese
// translation does not hold, so under a C locale its columns would read
// "Folder" and "14 Dec 2026 …". The dialog's list shows them in the
// default locale (Chinese, set at start-up). Its size, type and date
// columns are as wide as the widest texts they show, and the dialog opens
// wide enough to show every column beside the name column and the side bar,
// inside the screen's available area.
class ProgramFileDialog : public QFileDialog {
public:
    // `start`: the folder to show, or a file whose folder is shown and whose
    // name is proposed; empty: the folder Qt shows by default. `filter`: the
    // name filters, as QFileDialog takes them.
    explicit ProgramFileDialog(QWidget *parent, const QString &caption = {}, const QString &start = {},
                               const QString &filter = {});
};

// A file name asked in a ProgramFileDialog, to open (an existing file) or to save
// (asking before a file of that name is replaced); empty when cancelled. A
// name to save typed without a suffix gets the suffix of the chosen filter
// ("report" with "PDF 文件 (*.pdf)" is report.pdf).
QString ChooseFileName(QWidget *parent, QFileDialog::AcceptMode mode, const QString &caption, const QString &start,
                       const QString &filter);

// The suffix of a name filter's first pattern: "pdf" of "PDF 文件 (*.pdf)",
// empty when it names none ("*").
QString FilterSuffix(const QString &nameFilter);
