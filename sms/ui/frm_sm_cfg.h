#pragma once
#include "shell/dialogs/workerdialog.h"
#include "sms/smsconfig.h"

#include <memory>

namespace Ui {
class TFrm_SM_Cfg;
}

// 短信参数设置: the automatic receipt notice, the gateway account and the six
// templates of the row the program uses. A save replaces the settings and
// sets the gateway type to 0 (config.ini too) and closes with SavedFlag 1;
// the opener then applies the SMS state. A password that cannot be unsealed
// or a typed one that cannot be sealed (a broken secret.key) stays as it is
// stored while the rest is saved, and the message says why and what to do.
// A typed password that would be sealed under another key than the stored
// passwords' (another computer's secret.key, or none) is sealed only after
// the operator answers 是 to a question that says so.
//
// The numbered controls of forms/TFrm_SM_Cfg.ui:
//   BitBtn1    退出(&C)
//   BitBtn4    保存(&S) -> onSaveSettings
//   Edit3      账号 (box)
//   MaskEdit2  密码 (box)
//   Memo1      text box
//   Memo2      text box
//   Memo3      text box
//   Memo4      text box
//   Memo5      text box
//   Memo6      text box
class TFrm_SM_Cfg : public WorkerDialog {
    Q_OBJECT
public:
    explicit TFrm_SM_Cfg(QWidget *parent = nullptr);
    ~TFrm_SM_Cfg() override;

    int SavedFlag = 0;

    void onSaveSettings(); // 保存(&S)

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ShowSettings(const SmsConfigRow &row);
    SmsConfigValues EnteredValues() const;
    // Saves on a worker; when the typed password would be sealed under a
    // key that did not seal the stored passwords, asks first (nothing is
    // saved before the answer; 否 leaves the window open).
    void StartSave(const SmsConfigValues &values, bool keep, bool sealUnderThisKey);
    // After the save's worker: the settings applied and what was not saved said.
    void FinishSave(SmsConfigValues values, const SmsConfigSave &save);

    std::unique_ptr<Ui::TFrm_SM_Cfg> ui;
    SmsConfigRow loaded_;
    bool shown_ = false;
};
