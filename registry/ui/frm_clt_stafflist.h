#pragma once
#include "core/db/memtable.h"
#include "registry/stafflistfilter.h"
#include "shell/window/listcontroller.h"
#include "shell/window/windowworkers.h"

#include <QWidget>

#include <memory>

class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class TFrm_Clt_StaffList;
}

// The staff list "员工目录" (a child window of the main window): the
// employees a page at a time in the columns of the operator's layout
// "员工目录主项", filtered by the department tree (by name; the root "全部"
// names none), by 全部 / 在职 / 离职 and by the search box; 新增 / 修改
// through the staff editor, 删除 (the rights rows go with the employee),
// 重置密码 (administrators only: the focused employee's password becomes the
// empty one), 导出数据 and 表格列配置.
//
// The numbered controls of forms/TFrm_Clt_StaffList.ui and of the menus made here:
//   N3            menu
//   RadioButton1  全部
//   RadioButton2  在职
//   RadioButton3  离职
//   Splitter1     splitter
//   TreeView1     tree
//   cxGrid1       grid
class TFrm_Clt_StaffList : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_Clt_StaffList(QWidget *parent = nullptr);
    ~TFrm_Clt_StaffList() override;

    MemTable FDM_Master1; // the page shown
    ListController &list() { return list_; }
    bool isBusy() const { return list_.isBusy() || treeWorkers_.isBusy(); }
    QTreeWidget *tree() const;
    QMenu *treeMenu() const { return treeMenu_; }

    // The department of the selected node ("" for the root or none) and its key.
    QString selectedDepartment(int *departmentId = nullptr) const;
    Employment employment() const;

    void StartLoadTree();
    void StartResetPassword(); // 重置密码, with its checks and question

private:
    void openEditor(bool adding);
    // The layout rows whose field (and by-field) is a column of aa_staff.
    static QVector<GridLayoutRow> StaffColumnsOnly(const QVector<GridLayoutRow> &rows, const QStringList &staffColumns);

    std::unique_ptr<Ui::TFrm_Clt_StaffList> ui;
    ListController list_{this, FDM_Master1};
    WindowWorkers treeWorkers_{this};
    QMenu *treeMenu_ = nullptr;
};
