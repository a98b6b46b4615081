#pragma once
#include "admin/backupconfig.h"
#include "shell/dialogs/workerdialog.h"

#include <memory>

namespace Ui {
class TFrm_Clt_BakCfg;
}

// 备份配置: edits config.ini [Bak_Cfg], [Email_Cfg] and [Ftp_Cfg]. Loads when
// shown (nothing is written before a save); saves every key in one
// replacement of the file on a worker under its own busy window; tests the
// mailbox or the FTP server with the values on screen on a copy of the live
// settings (the data module's settings change only through a save). A typed
// password that would be sealed under another key than the stored
// passwords' (another computer's secret.key, or none) is sealed only after
// the operator answers 是 to a question that says so.
//
// The numbered controls of forms/TFrm_Clt_BakCfg.ui:
//   BitBtn1          保存(&S) -> onSaveSettings
//   BitBtn2          取消(&C) -> onCancel
//   BitBtn3          验证发件邮箱 -> onTestMailbox
//   BitBtn4          验证ftp服务器 -> onTestFtpServer
//   CheckBox0        退出备份
//   CheckBox1        软件定时备份
//   CheckBox2        数据库定时备份
//   CheckBox3        备份后发到邮箱
//   CheckBox4        备份后发到ftp服务器
//   CheckBox5        含打印样式
//   DateTimePicker1  time (timeedit)
//   Edit1            邮件服务器 (box)
//   Edit2            发件邮箱 (box)
//   Edit3            mailPassword (box)
//   Edit4            收件邮箱 (box)
//   Edit5            ftp服务器 (box)
//   Edit6            retentionDays (box)
//   Edit7            端口号 (box)
//   Edit8            端口号 (box)
//   Edit9            用户名 (box)
//   Edit10           密码 (box)
//   Edit11           存放目录 (box)
//   Edit12           intervalDays (box)
//   Label18          朔禾软件 版权所有
//   Label19          ？
//   Panel1           panel
class TFrm_Clt_BakCfg : public WorkerDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_BakCfg(QWidget *owner = nullptr);
    ~TFrm_Clt_BakCfg() override;

    int SavedFlag = 0;      // 1 after a successful save
    int TestKind = 0;       // the last test: 0 mail, 1 FTP
    QString LoadedNextDate; // B_nextdate1 as found when shown

    void onSaveSettings();  // 保存(&S)
    void onCancel();        // 取消(&C)
    void onTestMailbox();   // 验证发件邮箱
    void onTestFtpServer(); // 验证ftp服务器
    // The folder chooser of the backup path.
    void Edit_OldPathPropertiesButtonClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    BackupForm typedForm() const;
    void showForm(const BackupForm &form);
    void showNumbers(const BackupForm &form);
    void refuse(const FormRefusal &refusal);
    QWidget *fieldWidget(BackupField field) const;
    // Saves on a worker; when a typed password would be sealed under a key
    // that did not seal the stored passwords, asks first (nothing is saved
    // before the answer; 否 leaves the window open).
    void StartSaveSettings(const BackupForm &form, bool sealUnderThisKey);
    void testChannel(int kind); // 0 mail, 1 FTP
    void StartTest(const BackupSettings &settings);

    std::unique_ptr<Ui::TFrm_Clt_BakCfg> ui;
    QDateTime cfgDate_; // the date part of B_cfgdate (the picker shows the time)
    UnreadableSecrets unreadable_; // the passwords shown empty because they cannot be unsealed
    bool shownOnce_ = false;
};

// Shows the window modally (the 备份配置 command); true when it saved.
bool RunBackupSettingsDialog(QWidget *owner);
