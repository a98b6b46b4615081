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
// the opener then applies the SMS state.
class TFrm_SM_Cfg : public WorkerDialog {
    Q_OBJECT
public:
    explicit TFrm_SM_Cfg(QWidget *parent = nullptr);
    ~TFrm_SM_Cfg() override;

    int SavedFlag = 0;

    void BitBtn4Click(); // 保存(&S)

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ShowSettings(const SmsConfigRow &row);
    SmsConfigValues EnteredValues() const;

    std::unique_ptr<Ui::TFrm_SM_Cfg> ui;
    SmsConfigRow loaded_;
    bool shown_ = false;
};
