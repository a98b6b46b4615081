/*
 * Builds a modal print dialog from printer facts gathered beforehand, a page count, the preview's
 * current page and a starting number of copies, and turns the clerk's picks into a PrintChoice.
 * The constructor lays out three groups for the printer, the page range and the copies, and it
 * wires the two range spin boxes so the first page cannot pass the last. Changing the printer
 * calls showPrinter, which refills the status labels and the duplex list from the stored
 * printers_. choice() reads the widgets as they are at the time of the call.
 */
#include "receipts/ui/programprintdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Makes a page spin box limited to 1..pageCount, treating a page count below 1 as 1 and clamping
// the start value into that range; for pageCount 0 and value 5 the box ranges over 1..1 and shows
// 1.
QSpinBox *PageBox(QWidget *parent, int pageCount, int value, const char *name)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(1, qMax(1, pageCount));
    box->setValue(qBound(1, value, qMax(1, pageCount)));
    return box;
}

} // namespace

ProgramPrintDialog::ProgramPrintDialog(QWidget *parent, const QList<PrinterFacts> &printers, const QString &chosen,
                                       int pageCount, int currentPage, int copies)
    : QDialog(parent), printers_(printers), pageCount_(qMax(1, pageCount)), currentPage_(currentPage)
{
    setWindowTitle(QStringLiteral("打印"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);

    // the printer
    auto *printerBox = new QGroupBox(QStringLiteral("打印机"), this);
    auto *printerForm = printerForm_ = new QFormLayout(printerBox);
    printer_ = new QComboBox(printerBox);
    printer_->setObjectName(QStringLiteral("printer"));
    printer_->setEditable(false); // printers only: nothing to type, no file to name
    for (const PrinterFacts &p : printers)
        printer_->addItem(p.name);
    // findText gives -1 when the chosen name is not listed, so the first printer is picked
    // instead; with no printers the combo stays empty and the print button below is disabled.
    printer_->setCurrentIndex(qMax(0, printer_->findText(chosen)));
    printer_->setMinimumContentsLength(24);
    printerForm->addRow(QStringLiteral("名称："), printer_);
    state_ = new QLabel(printerBox);
    type_ = new QLabel(printerBox);
    location_ = new QLabel(printerBox);
    state_->setObjectName(QStringLiteral("printerState"));
    printerForm->addRow(QStringLiteral("状态："), state_);
    printerForm->addRow(QStringLiteral("型号："), type_);
    printerForm->addRow(QStringLiteral("位置："), location_);
    duplex_ = new QComboBox(printerBox);
    duplex_->setObjectName(QStringLiteral("duplex"));
    printerForm->addRow(QStringLiteral("双面："), duplex_);
    layout->addWidget(printerBox);

    // the pages and the copies, side by side
    auto *row = new QHBoxLayout;
    auto *rangeBox = new QGroupBox(QStringLiteral("打印范围"), this);
    auto *rangeGrid = new QGridLayout(rangeBox);
    all_ = new QRadioButton(QStringLiteral("全部（共 %1 页）").arg(pageCount_), rangeBox);
    all_->setObjectName(QStringLiteral("allPages"));
    // The label shows at least page 1, but with currentPage 0 or less the button is hidden and
    // choice() ignores it as well.
    current_ = new QRadioButton(QStringLiteral("当前页（第 %1 页）").arg(qMax(1, currentPage)), rangeBox);
    current_->setObjectName(QStringLiteral("currentPage"));
    current_->setVisible(currentPage > 0);
    range_ = new QRadioButton(QStringLiteral("页码范围："), rangeBox);
    range_->setObjectName(QStringLiteral("pageRange"));
    from_ = PageBox(rangeBox, pageCount_, 1, "fromPage");
    to_ = PageBox(rangeBox, pageCount_, pageCount_, "toPage");
    rangeGrid->addWidget(all_, 0, 0, 1, 4);
    rangeGrid->addWidget(current_, 1, 0, 1, 4);
    rangeGrid->addWidget(range_, 2, 0);
    rangeGrid->addWidget(from_, 2, 1);
    rangeGrid->addWidget(new QLabel(QStringLiteral("至"), rangeBox), 2, 2);
    rangeGrid->addWidget(to_, 2, 3);
    all_->setChecked(true);
    // The spin boxes are usable only while the range button is checked; the direct call sets the
    // starting state, because toggled has not fired when all_ was checked.
    const auto rangeChosen = [this] {
        from_->setEnabled(range_->isChecked());
        to_->setEnabled(range_->isChecked());
    };
    connect(range_, &QRadioButton::toggled, this, rangeChosen);
    rangeChosen();
    // the range never runs backwards
    connect(from_, &QSpinBox::valueChanged, this, [this](int v) { to_->setValue(qMax(v, to_->value())); });
    connect(to_, &QSpinBox::valueChanged, this, [this](int v) { from_->setValue(qMin(v, from_->value())); });
    row->addWidget(rangeBox, 1);

    auto *copiesBox = new QGroupBox(QStringLiteral("份数"), this);
    auto *copiesForm = new QFormLayout(copiesBox);
    copies_ = new QSpinBox(copiesBox);
    copies_->setObjectName(QStringLiteral("copies"));
    copies_->setRange(1, 999);
    copies_->setValue(qBound(1, copies, 999));
    copiesForm->addRow(QStringLiteral("份数："), copies_);
    collate_ = new QCheckBox(QStringLiteral("逐份打印"), copiesBox);
    collate_->setObjectName(QStringLiteral("collate"));
    collate_->setChecked(true);
    copiesForm->addRow(collate_);
    row->addWidget(copiesBox);
    layout->addLayout(row);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *print = buttons->addButton(QStringLiteral("打印"), QDialogButtonBox::AcceptRole);
    print->setObjectName(QStringLiteral("print"));
    print->setDefault(true);
    print->setEnabled(printer_->count() > 0);
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Connected only after every widget exists, because showPrinter touches the labels and the
    // duplex list; the direct call fills them for the first printer, whose selection earlier
    // happened before this connection.
    connect(printer_, &QComboBox::currentTextChanged, this, &ProgramPrintDialog::showPrinter);
    showPrinter(printer_->currentText());
}

void ProgramPrintDialog::showPrinter(const QString &name)
{
    // info keeps its default-constructed values when no entry matches, for instance with an empty
    // combo's empty name; if names repeat, the last match wins.
    PrinterFacts info;
    for (const PrinterFacts &p : std::as_const(printers_))
        if (p.name == name)
            info = p;
    state_->setText(info.state);
    type_->setText(info.model);
    location_->setText(info.location);
    // a line the printer says nothing on is left out
    for (QLabel *label : {state_, type_, location_})
        printerForm_->setRowVisible(label, !label->text().isEmpty());
    // The duplex list is rebuilt on each printer change, so the selection goes back to one-sided;
    // each item carries its QPrinter::DuplexMode as int data for choice() to read back, and the
    // row shows only when a two-sided mode is offered.
    duplex_->clear();
    duplex_->addItem(QStringLiteral("单面"), int(QPrinter::DuplexNone));
    if (info.longSide)
        duplex_->addItem(QStringLiteral("双面（长边翻转）"), int(QPrinter::DuplexLongSide));
    if (info.shortSide)
        duplex_->addItem(QStringLiteral("双面（短边翻转）"), int(QPrinter::DuplexShortSide));
    printerForm_->setRowVisible(duplex_, duplex_->count() > 1);
}

PrintChoice ProgramPrintDialog::choice() const
{
    PrintChoice c;
    c.printer = printer_->currentText();
    c.copies = copies_->value();
    c.collate = collate_->isChecked();
    c.duplex = QPrinter::DuplexMode(duplex_->currentData().toInt());
    // An explicit range comes first, then the current page if there is one, else all pages; the
    // current page is capped at pageCount_, so with 3 pages and currentPage 5 the choice is pages
    // 3 to 3.
    if (range_->isChecked()) {
        c.fromPage = from_->value();
        c.toPage = to_->value();
    } else if (current_->isChecked() && currentPage_ > 0) {
        c.fromPage = c.toPage = qMin(currentPage_, pageCount_);
    } else {
        c.fromPage = 1;
        c.toPage = pageCount_;
    }
    return c;
}
