#pragma once
#include "core/db/memtable.h"
#include "shell/dialogs/workerdialog.h"

#include <memory>

namespace Ui {
class TFrm_Clt_SysCfg;
}

// 系统设置: the system options (功能设置, only 值 editable) and the numbering
// schemes (编号设置, with their example code) in two grids over change-logged
// tables; 保存 sends the changed rows of both as one change set. Rows are
// neither added nor removed here. The rules are in admin/systemoptions.h.
//
// The numbered controls of forms/TFrm_Clt_SysCfg.ui:
//   BitBtn1  退出(&C)
//   BitBtn4  保存(&S) -> onSaveOptions
//   cxGrid1  grid
//   cxGrid2  grid
class TFrm_Clt_SysCfg : public WorkerDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_SysCfg(QWidget *owner = nullptr);
    ~TFrm_Clt_SysCfg() override;

    int SavedFlag = 0; // 1 after a successful save
    MemTable FDM_Master1; // options
    MemTable FDM_Master2; // numbering schemes

    void onSaveOptions(); // 保存(&S)
    // Both loads have finished.
    bool isLoaded() const { return loads_ == 0; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void StartLoadOptions();
    void StartLoadSchemes();

    std::unique_ptr<Ui::TFrm_Clt_SysCfg> ui;
    int loads_ = 0;
    bool shownOnce_ = false;
};

// Shows the window modally (the 系统设置 command); true when it saved.
bool RunSystemSettingsDialog(QWidget *owner);
