#pragma once
#include "core/auth/passwordchange.h"
#include "shell/dialogs/workerdialog.h"

#include <memory>

namespace Ui {
class TFrm_Clt_UserChangePWD;
}

// 更改登陆密码: the logged-in operator changes their own password (the old one
// first) or empties it (重置密码为空). Saves on a worker; closes without a
// message on success and stays open with the message otherwise.
//
// The numbered controls of forms/TFrm_Clt_UserChangePWD.ui:
//   BitBtn1       保存(&S) -> onSave
//   BitBtn2       退出(&C)
//   ComboBox1     操作员 (box)
//   MaskEdit1     旧密码 (box)
//   MaskEdit2     新密码 (box)
//   MaskEdit3     重复新密码 (box)
//   SpeedButton1  重置密码为空 -> onResetToEmpty
class TFrm_Clt_UserChangePWD : public WorkerDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_UserChangePWD(QWidget *parent = nullptr);
    ~TFrm_Clt_UserChangePWD() override;

    int Mode = kPasswordChange; // 2 change, 0 reset

    void onSave();         // 保存
    void onResetToEmpty(); // 重置密码为空

protected:
    void showEvent(QShowEvent *event) override;

private:
    void StartSave();

    std::unique_ptr<Ui::TFrm_Clt_UserChangePWD> ui;
};
