/*
 * Lists failure lines in a fixed-size dialog: text is appended to a plain-text box, and the exit
 * button, focused each time the dialog shows, rejects it. FailedRecordLine builds the CR LF ended
 * lines, and ShowFailedRecords runs the dialog modally on the stack.
 */
#include "shell/dialogs/showbillinfo.h"

#include "ui_TFrm_Clt_ShowBillInfo.h"

TFrm_Clt_ShowBillInfo::TFrm_Clt_ShowBillInfo(QWidget *parent)
    : QDialog(parent), ui(new Ui::TFrm_Clt_ShowBillInfo)
{
    ui->setupUi(this);
    setFixedSize(size());
    connect(ui->BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

TFrm_Clt_ShowBillInfo::~TFrm_Clt_ShowBillInfo()
{
    delete ui;
}

void TFrm_Clt_ShowBillInfo::addText(const QString &text)
{
    QString t = text;
    // CR LF becomes LF and one trailing newline is dropped, because appendPlainText starts its own
    // paragraph; "a\r\nb\r\n" appends as two lines with no blank third one.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    ui->Memo1->appendPlainText(t);
}

QString TFrm_Clt_ShowBillInfo::text() const
{
    return ui->Memo1->toPlainText();
}

void TFrm_Clt_ShowBillInfo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ui->BitBtn3->setFocus();
}

QString FailedRecordLine(int position, const QString &message, bool colonAfterPrefix)
{
    return (colonAfterPrefix ? QStringLiteral("序号：") : QStringLiteral("序号")) + QString::number(position) +
           QStringLiteral("：") + message + QStringLiteral("\r\n");
}

void ShowFailedRecords(QWidget *owner, const QString &lines)
{
    TFrm_Clt_ShowBillInfo dialog(owner);
    dialog.addText(lines);
    dialog.exec();
}
