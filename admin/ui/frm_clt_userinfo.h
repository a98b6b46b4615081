#pragma once
#include "admin/companyinfo.h"
#include "shell/dialogs/workerdialog.h"

#include <memory>
#include <optional>

namespace Ui {
class TFrm_Clt_UserInfo;
}

// 公司信息: edits the company row. Loads and saves on workers under its own
// busy window. Opened by the main window's command (OpenedFromMainWindow 1:
// "保存成功！" after a save) and at the first start of an administrator while
// the factory entry stands (FirstStartRequest).
class TFrm_Clt_UserInfo : public WorkerDialog {
    Q_OBJECT
public:
    // Without an owner window while gUserInfoOwnerless is set.
    explicit TFrm_Clt_UserInfo(QWidget *owner = nullptr);
    ~TFrm_Clt_UserInfo() override;

    int SavedFlag = 0;            // 1 after a successful save
    int OpenedFromMainWindow = 0; // set by the opener before showing

    // The start-up request: caption "请填写您的公司或个人信息", the exit
    // button "下次再说(&C)" and no title-bar buttons.
    void MakeFirstStartRequest();

    void BitBtn2Click(); // 保存
    void BitBtn1Click(); // 退出 / 下次再说

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void StartLoadCompanyInfo();
    void ShowCompanyInfo(const std::optional<CompanyInfo> &info);
    void CheckAndStartSave();
    CompanyInfo typedInfo() const;
    void focusName();

    std::unique_ptr<Ui::TFrm_Clt_UserInfo> ui;
    std::optional<CompanyInfo> loaded_;
    bool loadStarted_ = false;
};

// Shows the dialog modally and destroys it; true when it saved. With
// firstStart set it is the start-up request (no success message).
bool RunCompanyInfoDialog(QWidget *owner, bool firstStart);
