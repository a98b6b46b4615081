/*
 * Edits a charge formula as plain text. Every push button inside the two groups inserts its own
 * caption at the caret. showEvent records the text the dialog opened with, and 確定 runs the
 * character check only when the trimmed text differs from that text.
 */
#include "charging/ui/frm_clt_calcformulaedit1.h"

#include "ui_TFrm_Clt_CalcformulaEdit1.h"

#include "charging/formula.h"
#include "core/util/infobox.h"
#include "core/util/textutil.h"

#include <QPushButton>
#include <QTextCursor>

TFrm_Clt_CalcformulaEdit1::TFrm_Clt_CalcformulaEdit1(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrm_Clt_CalcformulaEdit1>())
{
    ui->setupUi(this);
    for (QGroupBox *group : {ui->GroupBox1, ui->GroupBox2}) {
        for (QPushButton *b : group->findChildren<QPushButton *>())
            connect(b, &QPushButton::clicked, this, [this, b] { InsertButtonText(b->text()); });
    }
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_CalcformulaEdit1::onAccept);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TFrm_Clt_CalcformulaEdit1::~TFrm_Clt_CalcformulaEdit1() = default;

void TFrm_Clt_CalcformulaEdit1::setFormula(const QString &text)
{
    ui->RichEdit1->setPlainText(text);
}

QString TFrm_Clt_CalcformulaEdit1::formula() const
{
    return TrimBlanks(ui->RichEdit1->toPlainText());
}

void TFrm_Clt_CalcformulaEdit1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // This is reset on every show, so a reopened dialog does not stay confirmed from an earlier
    // 确定.
    Confirmed = 0;
    TextAtShow = ui->RichEdit1->toPlainText();
    ui->RichEdit1->setFocus();
    ui->RichEdit1->moveCursor(QTextCursor::End);
}

void TFrm_Clt_CalcformulaEdit1::InsertButtonText(const QString &text)
{
    LastInserted = text;
    ui->RichEdit1->textCursor().insertText(text); // over the selection, if any
    ui->RichEdit1->setFocus();
}

void TFrm_Clt_CalcformulaEdit1::onAccept()
{
    const QString text = formula();
    if (text.isEmpty()) {
        ShowInfoBox(QStringLiteral("收费公式不能为空！"));
        return;
    }
    // An unchanged formula is accepted without the character check. The trimmed text is compared
    // with the untrimmed text at show, so a formula shown as "a+b " is still checked when
    // untouched.
    if (text != TextAtShow) {
        const QString refusal = CheckFormulaCharacters(text);
        if (!refusal.isEmpty()) {
            ShowInfoBox(refusal);
            return;
        }
    }
    Confirmed = 1;
    accept();
}
