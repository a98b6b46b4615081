#pragma once
#include "shell/window/editordialog.h"

#include <memory>

namespace Ui {
class TFrm_Clt_DepartmentEdit1;
}

// The department editor "部门资料" (aa_department): name with its mnemonic
// code, person in charge, bill code, remark and the stopped flag. Opened by
// the department list (新增, 修改) and by the one-column lookup's 新增 on
// departments (with the search text as PresetName). A name must not be
// empty (spaces are a name) and no other department, stopped ones
// included, may have it.
//
// The numbered controls of forms/TFrm_Clt_DepartmentEdit1.ui:
//   BitBtn1    保存新增(&S)
//   BitBtn2    保存退出(&A)
//   BitBtn3    取消退出(&C)
//   CheckBox1  停用标志 column useflag
//   Edit1      名称 column name (box)
//   Edit2      负责人 column controller (box)
//   Edit3      备注 column remark (box)
//   Edit4      单据代号 column billmark (box)
//   Edit5      助记码 column namecode (box)
class TFrm_Clt_DepartmentEdit1 : public EditorDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_DepartmentEdit1(QWidget *parent = nullptr);
    ~TFrm_Clt_DepartmentEdit1() override;

    // Put into the name box the first time the boxes are cleared, then
    // emptied.
    QString PresetName;

protected:
    bool checkBeforeSave(SaveMode mode) override;
    void afterShowRecord(bool fill) override;

private:
    std::unique_ptr<Ui::TFrm_Clt_DepartmentEdit1> ui;
};
