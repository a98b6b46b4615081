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
class TFrm_Clt_UserChangePWD : public WorkerDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_UserChangePWD(QWidget *parent = nullptr);
    ~TFrm_Clt_UserChangePWD() override;

    int Mode = kPasswordChange; // 2 change, 0 reset

    void BitBtn1Click();      // 保存
    void SpeedButton1Click(); // 重置密码为空

protected:
    void showEvent(QShowEvent *event) override;

private:
    void StartSave();

    std::unique_ptr<Ui::TFrm_Clt_UserChangePWD> ui;
};
