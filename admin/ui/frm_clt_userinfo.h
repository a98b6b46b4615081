#pragma once
#include "shell/window/editordialog.h"

#include <memory>

namespace Ui {
class TFrm_Clt_UserInfo;
}

// 公司信息: edits the company row (the editor base loads it into FDM_Edit1
// and saves it on workers under the dialog's own busy window). Opened by
// the main window's command (OpenedFromMainWindow 1: "保存成功！" after a
// save) and at the first start of an administrator while the factory entry
// stands (MakeFirstStartRequest). Leaving it saves nothing and asks nothing.
//
// The numbered controls of forms/TFrm_Clt_UserInfo.ui:
//   Edit3 公司名称   Edit1 联系人   Edit2 联系电话   Edit4 传真
//   Edit5 邮编       Edit6 地址     Memo1 公司简介   Label3 公司名称 caption
//   BitBtn2 保存 -> onSave          BitBtn1 退出 / 下次再说 -> onClose
class TFrm_Clt_UserInfo : public EditorDialog {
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

    void onSave(); // 保存
    void onClose(); // 退出 / 下次再说

    void done(int result) override;

protected:
    // The first row, whatever its key; it is updated when there is one.
    SqlCondition recordCondition(const QVariant &key) const override;
    void afterShowRecord(bool fill) override;
    bool checkBeforeSave(SaveMode mode) override;
    void completeValues(EditorValues &values, SaveMode mode) override;
    QString saveRecord(const EditorValues &values, SaveMode mode, MemTable &saved) override;
    void afterSave(SaveMode mode) override;

private:
    std::unique_ptr<Ui::TFrm_Clt_UserInfo> ui;
};

// Shows the dialog modally and destroys it; true when it saved. With
// firstStart set it is the start-up request (no success message).
bool RunCompanyInfoDialog(QWidget *owner, bool firstStart);
