/*
 * Edits one tier of a step-price plan on the editor base. The constructor binds the boxes to the
 * aa_stepitem columns. prepareToShow attaches the opener's grid as the target and sets up the
 * table, key, rights and the new tier's stepid. afterShowRecord shows the plan name and keeps
 * StepItemId in step with the record shown. checkBeforeSave rewrites the three number boxes before
 * it compares 起始值 with 结束值.
 */
#include "charging/ui/frm_clt_stepitemedit1.h"

#include "ui_TFrm_Clt_StepItemEdit1.h"

#include "charging/numbertext.h"

#include <cmath>

TFrm_Clt_StepItemEdit1::TFrm_Clt_StepItemEdit1(QWidget *parent)
    : EditorDialog(parent), ui(std::make_unique<Ui::TFrm_Clt_StepItemEdit1>())
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    bindNumber(ui->Edit5, QStringLiteral("startqty"));
    bindNumber(ui->Edit2, QStringLiteral("endqty"));
    bindNumber(ui->Edit4, QStringLiteral("price"));
    bindText(ui->Edit3, QStringLiteral("remark"));
    bindFlag(ui->CheckBox1, QStringLiteral("useflag"));
    // Enter: the plan's name, the three numbers, the remark, then the buttons
    setEnterOrder({ui->Edit1, ui->Edit5, ui->Edit2, ui->Edit4, ui->Edit3});
}

TFrm_Clt_StepItemEdit1::~TFrm_Clt_StepItemEdit1() = default;

QString TFrm_Clt_StepItemEdit1::NormaliseNumber(const QString &text)
{
    double value = 0;
    // Text that does not parse, or that parses to infinity, NaN or a negative value, becomes "0".
    // For example, "-5" gives "0", while "12.5" comes back exactly as typed and is not
    // reformatted.
    if (!ReadNumberText(text, &value) || !std::isfinite(value) || value < 0)
        return QStringLiteral("0");
    return text;
}

void TFrm_Clt_StepItemEdit1::prepareToShow()
{
    // The grid's own table becomes the target only when no target was set before. This is how a
    // saved tier gets written into the grid the opener passed.
    if (ListView && !targetTable())
        setTarget(ListView->memTable(), ListView);
    EditorSetup s;
    s.table = QStringLiteral("aa_stepitem");
    s.key = QStringLiteral("stepitemid");
    // A new tier belongs to the plan the opener named in StepId.
    s.newRecordValues = {{QStringLiteral("stepid"), StepId}};
    s.addRight = QStringLiteral("0100203");
    s.editRight = QStringLiteral("0100204");
    s.useStandardButtons(this);
    s.firstField = ui->Edit5;
    setUpEditor(s);
}

void TFrm_Clt_StepItemEdit1::afterShowRecord(bool fill)
{
    ui->Edit1->setText(StepName);
    // StepItemId follows the key of the shown record only when a record was filled; otherwise it
    // is 0.
    StepItemId = fill ? recordKey().toInt() : 0;
}

void TFrm_Clt_StepItemEdit1::normalise(QLineEdit *edit)
{
    const QString text = NormaliseNumber(edit->text());
    if (text != edit->text())
        edit->setText(text);
}

bool TFrm_Clt_StepItemEdit1::checkBeforeSave(SaveMode)
{
    // The boxes are rewritten first, so the comparison below and the saved values see the same
    // text. For example, an 起始值 of "-3" becomes "0" before the check.
    for (QLineEdit *edit : {ui->Edit5, ui->Edit2, ui->Edit4})
        normalise(edit);
    double start = 0, end = 0;
    ReadNumberText(ui->Edit5->text(), &start);
    ReadNumberText(ui->Edit2->text(), &end);
    // Equal values pass, so 5 to 5 is a valid tier. A tier from 10 to 5 is refused on the 起始值 box.
    if (end < start)
        return refuse(ui->Edit5, QStringLiteral("起始值不能大于结束值！"));
    return true;
}
