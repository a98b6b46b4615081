#pragma once
#include "shell/window/editordialog.h"

#include <memory>

namespace Ui {
class TFrm_PR_PrintCfgEdit1;
}

// 打印资料: the editor of one print style. In add mode (新增样式, 导入样式) it
// proposes the kind's next running number and file name and saves a copy of
// the source template (the kind's sample, or the imported file) under that
// name with a new row; in edit mode (修改抬头) it changes the name, the
// custom title, the description and the default mark of the list's current
// style. The name is unique within the kind. The saved row goes into the
// list's table.
//
//   TFrm_PR_PrintCfgEdit1 e(this);
//   e.EditFlag = 0;
//   e.Kind = 0;
//   e.SourceFile = chosenFile; // 导入样式; empty: the kind's sample
//   e.setTarget(&FDM_Master1, ui->cxGrid1);
//   e.exec();
//
// The numbered controls of forms/TFrm_PR_PrintCfgEdit1.ui:
//   BitBtn1    保存(&S)
//   BitBtn2    取消(&C)
//   CheckBox1  默认样式 column defaultstyle
//   ComboBox1  样式类别 (list)
//   Edit1      样式名称 column stylename (box)
//   Edit2      自定义抬头 column MydefineName (box)
//   Edit3      打印文件名称 (box)
//   Edit4      说明 column remark (box)
class TFrm_PR_PrintCfgEdit1 : public EditorDialog {
    Q_OBJECT
public:
    explicit TFrm_PR_PrintCfgEdit1(QWidget *parent = nullptr);
    ~TFrm_PR_PrintCfgEdit1() override;

    // Set by the opener before showing.
    int Kind = 0;         // 0 收据, 1 收押金, 2 退押金
    QString SourceFile;   // an imported template; empty: the kind's sample
    QString PresetName;   // the proposed style name of an import

    // The largest running number of the kind (add mode), and the new style's.
    MemTable FDM_MaxNo;
    int CurNo = 0;
    QString NewFileName;

protected:
    void prepareToShow() override;
    void afterShowRecord(bool fill) override;
    bool checkBeforeSave(SaveMode mode) override;
    QString saveRecord(const EditorValues &values, SaveMode mode, MemTable &saved) override;

private:
    void showNewFileName();

    std::unique_ptr<Ui::TFrm_PR_PrintCfgEdit1> ui;
    QString sourcePath_; // what an add copies, fixed before the save starts
};
