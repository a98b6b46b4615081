#pragma once
#include "receipts/printsystem.h"

#include <QDialog>
#include <QPrinter>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QRadioButton;
class QSpinBox;

// What the clerk chose in the print dialog.
struct PrintChoice {
    QString printer;                  // an installed printer, by name
    int copies = 1;
    bool collate = true;              // 逐份打印
    int fromPage = 1, toPage = 1;     // 1-based, inclusive
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
};

// The program's print dialog: which installed printer, which pages, how many
// copies. It prints to printers only. Qt's own print dialog offers "Print to
// File" with a name box and a chooser of Qt's own, and makes a file model
// over the home folder for that box's completion whether or not the file
// output is shown: the box and the chooser could name a database of the
// program (the PDF would replace it), and the model reads the first bytes of
// the files it lists, whose close drops SQLite's locks on the databases.
// Writing a report into a file is 导出, through the program's file dialog
// and its refusal of the program's files. So nothing here names a file or
// lists a folder: a printer list, a page range and numbers.
class ProgramPrintDialog : public QDialog {
    Q_OBJECT
public:
    // `printers`: the installed printers with what they say of themselves,
    // asked of the print system before (PrinterLookup, reportprinting.h):
    // the dialog asks it nothing. `chosen` is the one shown first. `pageCount` pages, `currentPage` the page the
    // preview shows (0: none), `copies` the template's copies.
    ProgramPrintDialog(QWidget *parent, const QList<PrinterFacts> &printers, const QString &chosen, int pageCount,
                       int currentPage, int copies);

    PrintChoice choice() const;

private:
    void showPrinter(const QString &name);

    QList<PrinterFacts> printers_;
    int pageCount_;
    int currentPage_;
    QFormLayout *printerForm_ = nullptr;
    QComboBox *printer_ = nullptr;
    QLabel *state_ = nullptr, *type_ = nullptr, *location_ = nullptr;
    QRadioButton *all_ = nullptr, *current_ = nullptr, *range_ = nullptr;
    QSpinBox *from_ = nullptr, *to_ = nullptr, *copies_ = nullptr;
    QCheckBox *collate_ = nullptr;
    QComboBox *duplex_ = nullptr;
};
