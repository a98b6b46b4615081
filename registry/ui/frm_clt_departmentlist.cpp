/*
 * Builds the modal department list on a ListController. It loads all of aa_department in one
 * unpaged select ordered by name, shows six fixed grid columns, applies the module rights and
 * deletes rows from aa_department. 新增 and 修改 open the department editor, aimed at FDM_Master1 and
 * the grid.
 */
#include "registry/ui/frm_clt_departmentlist.h"

#include "ui_TFrm_Clt_DepartmentList.h"

#include "registry/ui/frm_clt_departmentedit1.h"
#include "shell/grid/gridcolumn.h"
#include "shell/main/windowsizing.h"

#include <QAction>

TFrm_Clt_DepartmentList::TFrm_Clt_DepartmentList(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrm_Clt_DepartmentList>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    ListSetup s;
    s.select = {QStringLiteral("aa_department a"), QStringLiteral("a.departmentid"), {}, QStringLiteral("a.*"),
                QStringLiteral("a.name asc")};
    // Not paged: the whole select fills FDM_Master1 in one load.
    s.paged = false;
    // fixed columns, no layout of their own
    s.afterColumns = [this](const QVector<GridLayoutRow> &) {
        // The layout rows passed in are ignored, so every load sets these same six columns.
        ui->cxGrid1->setColumns({
            MakeGridColumn(QStringLiteral("name"), QStringLiteral("名称"), 150),
            MakeGridColumn(QStringLiteral("namecode"), QStringLiteral("助记码"), 80),
            MakeGridColumn(QStringLiteral("controller"), QStringLiteral("负责人"), 80),
            MakeGridColumn(QStringLiteral("billmark"), QStringLiteral("单据代号"), 80),
            MakeGridColumn(QStringLiteral("remark"), QStringLiteral("备注"), 160),
            MakeGridColumn(QStringLiteral("useflag"), QStringLiteral("停用标志"), 80, EditorKind::CheckBox),
        });
    };
    s.rights = ListRights::ofModule(QStringLiteral("基础数据->员工资料->部门目录"), QStringLiteral("01003"));
    s.deleteTable = QStringLiteral("aa_department");
    s.openEditor = [this](bool adding) { openEditor(adding); };
    list_.setUp(s);
    if (QAction *layout = list_.layoutAction())
        layout->setVisible(false); // the menu holds 刷新 and 导出数据 only
    SizeFormToMainWindow(this);
    EnforceMinFormSize(this);
}

TFrm_Clt_DepartmentList::~TFrm_Clt_DepartmentList() = default;

void TFrm_Clt_DepartmentList::openEditor(bool adding)
{
    // The editor lives on the stack for the modal exec. EditFlag 0 means adding and 1 editing.
    // setTarget hands it the shown table and grid.
    TFrm_Clt_DepartmentEdit1 editor(this);
    editor.EditFlag = adding ? 0 : 1;
    editor.setTarget(&FDM_Master1, ui->cxGrid1);
    editor.exec();
}

void TFrm_Clt_DepartmentList::resizeEvent(QResizeEvent *event)
{
    // The base handling runs first, then the minimum size is checked again against the new size.
    QDialog::resizeEvent(event);
    EnforceMinFormSize(this);
}
