#pragma once
#include "shell/window/editordialog.h"

#include <memory>

class QLineEdit;

namespace Ui {
class TFrm_Clt_StepItemEdit1;
}

// 阶梯方案资料: one tier of a step-price plan (起始值, 结束值, 单价, 备注,
// 停用标志). On the editor base: loads and saves on workers, writes the saved
// tier into the plans window's grid, goes on in add mode after 保存新增.
// Tiers of a plan are not compared with each other (they may overlap).
//
//   TFrm_Clt_StepItemEdit1 e(this);
//   e.EditMode = 0;          // 1: the current row of the grid
//   e.StepId = id;
//   e.StepName = name;
//   e.ListView = ui->cxGrid1;
//   e.exec();
//
// The numbered controls of forms/TFrm_Clt_StepItemEdit1.ui:
//   CheckBox1  停用标志 column useflag
//   Edit1      方案名称 (box)
//   Edit2      结束值 column endqty (box)
//   Edit3      备注 column remark (box)
//   Edit4      单价 column price (box)
//   Edit5      起始值 column startqty (box)
class TFrm_Clt_StepItemEdit1 : public EditorDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_StepItemEdit1(QWidget *parent = nullptr);
    ~TFrm_Clt_StepItemEdit1() override;

    // Set by the opener before showing.
    int &EditMode = EditFlag; // 0 a new tier, 1 the current row of ListView
    int StepId = 0;
    QString StepName;
    DataGrid *ListView = nullptr;

    // The key of the tier shown; 0 for a new one (also after 保存新增).
    int StepItemId = 0;

    // A field's number as it is saved: a plain decimal (ReadNumberText) that
    // is not negative stays as typed; anything else ("-5", "abc", "", "inf",
    // "1e3", "0x10", too many digits) becomes "0".
    static QString NormaliseNumber(const QString &text);

protected:
    void prepareToShow() override; // the plan and the setup
    // The numbers normalised, then 结束值 not below 起始值.
    bool checkBeforeSave(SaveMode mode) override;
    void afterShowRecord(bool fill) override;

private:
    void normalise(QLineEdit *edit);

    std::unique_ptr<Ui::TFrm_Clt_StepItemEdit1> ui;
};
