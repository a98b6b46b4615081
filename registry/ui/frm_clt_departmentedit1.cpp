#include "registry/ui/frm_clt_departmentedit1.h"

#include "ui_TFrm_Clt_DepartmentEdit1.h"

#include "shell/dialogs/namecodefill.h"

TFrm_Clt_DepartmentEdit1::TFrm_Clt_DepartmentEdit1(QWidget *parent)
    : EditorDialog(parent), ui(std::make_unique<Ui::TFrm_Clt_DepartmentEdit1>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // the binding order is the Enter order (the remark's Enter goes to the buttons)
    bindFlag(ui->CheckBox1, QStringLiteral("useflag"));
    bindText(ui->Edit1, QStringLiteral("name"));
    bindText(ui->Edit5, QStringLiteral("namecode"));
    bindText(ui->Edit2, QStringLiteral("controller"));
    bindText(ui->Edit4, QStringLiteral("billmark"));
    bindText(ui->Edit3, QStringLiteral("remark"));
    FillNameCodeOnExit(ui->Edit1, ui->Edit5);
    EditorSetup s;
    s.table = QStringLiteral("aa_department");
    s.key = QStringLiteral("departmentid");
    // the name is the department's code: tested for duplicates on insert and rename
    s.codeColumn = QStringLiteral("name");
    s.codeCaption = QStringLiteral("名称");
    s.addRight = QStringLiteral("0100303");
    s.editRight = QStringLiteral("0100304");
    s.useStandardButtons(this);
    s.firstField = ui->Edit1;
    setUpEditor(s);
}

TFrm_Clt_DepartmentEdit1::~TFrm_Clt_DepartmentEdit1() = default;

bool TFrm_Clt_DepartmentEdit1::checkBeforeSave(SaveMode)
{
    if (ui->Edit1->text().isEmpty()) // a name of spaces is a name
        return refuse(ui->Edit1, QStringLiteral("名称不能为空，请重新输入！"));
    return true;
}

void TFrm_Clt_DepartmentEdit1::afterShowRecord(bool fill)
{
    if (fill)
        return;
    ui->Edit1->setText(PresetName);
    PresetName.clear();
}
