#pragma once
#include "shell/window/eventfilterguard.h"
#include "shell/dialogs/workerdialog.h"

#include <memory>

namespace Ui {
class TFrm_Clt_MyCfg;
}

// 我的设置: the logged-in operator's idle-lock minutes and printing options,
// saved into their own staff row on a worker; the process-wide values follow
// only a successful save.
//
// The numbered controls of forms/TFrm_Clt_MyCfg.ui:
//   BitBtn1    保存(&S) -> onSave
//   BitBtn2    退出(&C)
//   CheckBox1  打印单据前先预览
//   CheckBox2  保存单据后直接打印预览
//   Edit1      the idle lock minutes (box)
class TFrm_Clt_MyCfg : public WorkerDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_MyCfg(QWidget *parent = nullptr);
    ~TFrm_Clt_MyCfg() override;

    void onSave(); // 保存, also Enter in the minutes

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TFrm_Clt_MyCfg> ui;
    EventFilterGuard filterGuard_{this}; // the last member: see eventfilterguard.h
};
