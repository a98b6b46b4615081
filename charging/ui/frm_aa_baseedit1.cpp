/*
 * Edits one dictionary entry on the EditorDialog base. The constructor binds the name, mnemonic
 * code and two flags to columns. The opener then sets the kind fields, and prepareToShow turns
 * them into the editor setup, so they must be set before the dialog shows. afterShowRecord puts a
 * preset name into a new entry and keeps RecordId, and checkBeforeSave requires a name. For the
 * formula table the name is read-only and is set only through onEditFormula.
 */
#include "charging/ui/frm_aa_baseedit1.h"

#include "ui_TFrm_AA_BaseEdit1.h"

#include "charging/dictionarykinds.h"
#include "charging/ui/frm_clt_calcformulaedit1.h"
#include "core/db/records.h"
#include "shell/dialogs/namecodefill.h"

#include <QEvent>

TFrm_AA_BaseEdit1::TFrm_AA_BaseEdit1(QWidget *parent)
    : EditorDialog(parent), ui(std::make_unique<Ui::TFrm_AA_BaseEdit1>())
{
    ui->setupUi(this);
    bindText(ui->Edit1, QStringLiteral("name"));
    bindText(ui->Edit2, QStringLiteral("namecode"));
    bindFlag(ui->CheckBox1, QStringLiteral("defaultflag"));
    bindFlag(ui->CheckBox2, QStringLiteral("useflag"));
    // Enter: name, mnemonic code, then the first enabled save button
    setEnterOrder({ui->Edit1, ui->Edit2});
    FillNameCodeOnExit(ui->Edit1, ui->Edit2);
    // Stays hidden unless prepareToShow finds the formula table.
    ui->BitBtn4->hide();
    connect(ui->BitBtn4, &QPushButton::clicked, this, &TFrm_AA_BaseEdit1::onEditFormula);
}

TFrm_AA_BaseEdit1::~TFrm_AA_BaseEdit1() = default;

void TFrm_AA_BaseEdit1::setKind(const DictionaryKind &kind)
{
    TableName = kind.table;
    KeyField = kind.keyField;
    KindCaption = kind.itemLabel;
    KindName = kind.listName;
    TypeFlag = kind.typeFlag;
}

void TFrm_AA_BaseEdit1::prepareToShow()
{
    // An opener that set only TargetView gets the grid's own table as the target; a target already
    // set through setTarget is kept.
    if (TargetView && !targetTable())
        setTarget(TargetView->memTable(), TargetView);
    // Both boxes take the kind's text length, or 50 when no kind has this name.
    const int length = DictionaryKindNamed(KindName) ? DictionaryKindNamed(KindName)->textLength() : 50;
    ui->Edit1->setMaxLength(length);
    ui->Edit2->setMaxLength(length);
    ui->Label1->setText(KindCaption + QStringLiteral("："));
    setWindowTitle(KindCaption);
    if (TableName.compare(kFormulaTable, Qt::CaseInsensitive) == 0) {
        ui->BitBtn4->show();
        ui->Edit1->setReadOnly(true);
        ui->Edit1->setPlaceholderText(QStringLiteral("点击编辑收费公式"));
    }
    EditorSetup s;
    s.table = TableName;
    s.key = KeyField;
    s.codeColumn = NameField; // the duplicate check is on the name
    s.codeCaption = KindCaption;
    // With TypeFlag -1, names are checked across the whole table. For aa_remark with TypeFlag 1, a
    // name need only be unique among rows with typeflag 1, and new rows get that flag.
    if (TypeFlag >= 0) {
        s.duplicateScope = SqlCondition(QStringLiteral("typeflag=?"), {TypeFlag});
        s.newRecordValues = {{QStringLiteral("typeflag"), TypeFlag}};
    }
    s.addRight = QStringLiteral("0100103");
    s.editRight = QStringLiteral("0100104");
    s.useStandardButtons(this);
    s.firstField = ui->Edit1;
    setUpEditor(s);
}

void TFrm_AA_BaseEdit1::afterShowRecord(bool fill)
{
    if (!fill) {
        ui->Edit1->setText(PresetName); // once: the next new entry starts empty
        PresetName.clear();
    }
    // The key of the shown record, or 0 for a new entry.
    RecordId = fill ? recordKey().toInt() : 0;
}

bool TFrm_AA_BaseEdit1::checkBeforeSave(SaveMode)
{
    return requireFilled(ui->Edit1, ui->Label1);
}

void TFrm_AA_BaseEdit1::onEditFormula()
{
    TFrm_Clt_CalcformulaEdit1 formula(this);
    formula.setFormula(ui->Edit1->text());
    formula.exec();
    // Anything but a confirmed formula leaves the name as it was.
    if (formula.Confirmed != 1)
        return;
    ui->Edit1->setText(formula.formula());
    // The mnemonic code is refilled from the new formula text.
    FillNameCode(ui->Edit1, ui->Edit2);
    ui->Edit1->setFocus();
}
