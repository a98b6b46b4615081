#pragma once
#include "core/db/memtable.h"
#include "shell/window/listcontroller.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFrm_Clt_DepartmentList;
}

// The department list "部门目录" (modal): every department, stopped ones
// included, ordered by name, with 新增 / 修改 through the department editor,
// 删除 of the ticked rows, 刷新 (F5) and 导出数据, each with the rights of
// module 003.
//
// The numbered controls of forms/TFrm_Clt_DepartmentList.ui:
//   cxGrid1  grid
class TFrm_Clt_DepartmentList : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_DepartmentList(QWidget *parent = nullptr);
    ~TFrm_Clt_DepartmentList() override;

    MemTable FDM_Master1; // the rows shown
    ListController &list() { return list_; }
    bool isBusy() const { return list_.isBusy(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void openEditor(bool adding);

    std::unique_ptr<Ui::TFrm_Clt_DepartmentList> ui;
    ListController list_{this, FDM_Master1};
};
