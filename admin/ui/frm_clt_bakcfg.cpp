/*
 * Runs the backup settings window. On the first show it loads a BackupForm into the controls; on a
 * save or a test it reads the controls back into a form, checks it and hands the work to a worker
 * under a busy text. A refusal shows its message and puts the caret in the field it names. The
 * save's completion may ask whether to seal a password under this key, and on 是 it starts the save
 * again. A successful save sets SavedFlag, which RunBackupSettingsDialog turns into its result.
 */
#include "admin/ui/frm_clt_bakcfg.h"

#include "admin/ui/footerlinks.h"

#include "ui_TFrm_Clt_BakCfg.h"

#include "core/db/datamodule.h"
#include "core/db/sqlerror.h"
#include "core/globals.h"
#include "core/net/backupftp.h"
#include "core/net/backupmail.h"
#include "core/settings/systemsettings.h"
#include "core/util/infobox.h"
#include "shell/dialogs/askbox.h"
#include "shell/dialogs/dialogstyle.h"
#include "shell/dialogs/entermovesfocus.h"
#include "shell/main/ribbon.h"
#include "shell/dialogs/filedialogs.h"
#include "shell/dialogs/sealedsecretbox.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QUrl>

namespace {

// The busy text shown while a mailbox or FTP test runs.
const QString kWaitTesting = QStringLiteral("正在验证，请稍候......");

} // namespace

TFrm_Clt_BakCfg::TFrm_Clt_BakCfg(QWidget *owner)
    : WorkerDialog(owner, true), ui(std::make_unique<Ui::TFrm_Clt_BakCfg>())
{
    ui->setupUi(this);
    StyleFormDialog(this, ui->BitBtn1);
    // This is appended to the style set by StyleFormDialog, so disabled boxes look greyed without
    // that style being replaced.
    setStyleSheet(styleSheet() + QStringLiteral("QLineEdit:disabled { background: #f2f4f7; color: #8492a6; }"));
    ui->Panel1->setStyleSheet(QStringLiteral("#Panel1 { background: #f5f8fc; border-bottom: 1px solid #dde3ea; }"
                                             "#LB_Msg { color: #1e3a5f; font-weight: bold; }"));
    ui->Img_Large->setPixmap(ApplicationIcon().pixmap(40, 40));
    ui->Img_Small->setPixmap(style()->standardIcon(QStyle::SP_DialogSaveButton).pixmap(32, 32));
    ui->CheckBox2->setVisible(false); // timed database backups are not offered
    ui->Label19->setStyleSheet(QStringLiteral("color:#1e6fd9; font-weight:bold;"));
    ui->LB_OfficialURL->setStyleSheet(QStringLiteral("color:#1e6fd9;"));
    SetUpFooterLinks(ui->Label18, ui->LB_OfficialURL);
    // Label19 (？) opens the help page on the mail authorisation code under the official address.
    OnLabelClick(ui->Label19, [] {
        QDesktopServices::openUrl(QUrl(gOfficialUrl + QStringLiteral("/help/smtp-authorization-code.html")));
    });

    // A folder button at the trailing end of the path box opens the folder chooser.
    QAction *choose = ui->Edit_OldPath->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    choose->setObjectName(QStringLiteral("Edit_OldPathButton"));
    choose->setToolTip(QStringLiteral("请选择本地备份路径："));
    connect(choose, &QAction::triggered, this, &TFrm_Clt_BakCfg::Edit_OldPathPropertiesButtonClick);

    const QList<QWidget *> chain{ui->Edit_OldPath, ui->Edit6,  ui->Edit1,  ui->Edit7,  ui->Edit2,
                                 ui->Edit3,        ui->Edit4,  ui->Edit5,  ui->Edit8,  ui->Edit9,
                                 ui->Edit10,       ui->Edit11, ui->BitBtn1};
    // Enter moves from each box of the chain to the next, ending on 保存. Edit12 is outside the
    // chain; from it, Enter goes to the time picker and then back to the path box.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        MoveFocusOnEnter(chain[i], chain[i + 1]);
    MoveFocusOnEnter(ui->Edit12, ui->DateTimePicker1);
    MoveFocusOnEnter(ui->DateTimePicker1, ui->Edit_OldPath);

    // the rules of the number fields apply on leaving them
    const auto rewrite = [](QLineEdit *edit, QString (*rule)(const QString &)) {
        // editingFinished fires on Enter or on losing focus. The box then shows what its own rule
        // returns, so a value that is typed and left is replaced before any save or test reads it.
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, rule] { edit->setText(rule(edit->text())); });
    };
    rewrite(ui->Edit6, &NormalizedRetentionDays);
    rewrite(ui->Edit7, &NormalizedMailPort);
    rewrite(ui->Edit8, &NormalizedFtpPort);
    rewrite(ui->Edit12, &NormalizedIntervalDays);

    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_BakCfg::onSaveSettings);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFrm_Clt_BakCfg::onCancel);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TFrm_Clt_BakCfg::onTestMailbox);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &TFrm_Clt_BakCfg::onTestFtpServer);
}

TFrm_Clt_BakCfg::~TFrm_Clt_BakCfg()
{
    // A test send still under way hands over nothing once the window's parts
    // are going.
    workers().cancelAndWait();
}

void TFrm_Clt_BakCfg::showEvent(QShowEvent *event)
{
    WorkerDialog::showEvent(event);
    // Loading only on the first show keeps the typed values when the window is hidden and shown
    // again.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    FormShow();
}

void TFrm_Clt_BakCfg::FormShow()
{
    // LoadBackupForm also stores the next backup date it found in LoadedNextDate, which
    // StartSaveSettings later hands to SettingsOfForm.
    showForm(LoadBackupForm(QDateTime::currentDateTime(), &LoadedNextDate));
    FocusAtEnd(ui->Edit_OldPath);
}

// --- the fields --------------------------------------------------------------------

void TFrm_Clt_BakCfg::showForm(const BackupForm &f)
{
    ui->CheckBox0->setChecked(f.exitBackup);
    ui->CheckBox1->setChecked(f.timedProgram);
    ui->CheckBox2->setChecked(f.timedDatabase);
    ui->CheckBox5->setChecked(f.printStyles);
    // The picker shows only the time, so the loaded date is kept here to be joined with the picked
    // time in typedForm.
    cfgDate_ = f.cfgDate;
    // This is kept so that typedForm returns the same unreadable flags that were loaded.
    unreadable_ = f.unreadable;
    ui->DateTimePicker1->setTime(f.cfgDate.time());
    ui->Edit_OldPath->setText(f.path);
    ui->CheckBox3->setChecked(f.mail);
    ui->Edit1->setText(f.mailHost);
    ui->Edit2->setText(f.mailUser);
    ShowStoredSecret(ui->Edit3, f.mailPassword, f.unreadable.E_password);
    ui->Edit4->setText(f.mailTo);
    ui->CheckBox4->setChecked(f.ftp);
    ui->Edit5->setText(f.ftpHost);
    ui->Edit9->setText(f.ftpUser);
    ShowStoredSecret(ui->Edit10, f.ftpPassword, f.unreadable.F_password);
    ui->Edit11->setText(f.ftpFolder);
    showNumbers(f);
}

void TFrm_Clt_BakCfg::showNumbers(const BackupForm &f)
{
    ui->Edit12->setText(f.intervalDays);
    ui->Edit6->setText(f.retentionDays);
    ui->Edit7->setText(f.mailPort);
    ui->Edit8->setText(f.ftpPort);
}

BackupForm TFrm_Clt_BakCfg::typedForm() const
{
    BackupForm f;
    f.exitBackup = ui->CheckBox0->isChecked();
    f.timedProgram = ui->CheckBox1->isChecked();
    f.timedDatabase = ui->CheckBox2->isChecked();
    f.printStyles = ui->CheckBox5->isChecked();
    f.intervalDays = ui->Edit12->text();
    // The stored day is joined with the picker's time: a stored day and a picked 21:30 give that
    // day at 21:30.
    f.cfgDate = QDateTime(cfgDate_.date(), ui->DateTimePicker1->time());
    f.path = ui->Edit_OldPath->text();
    f.retentionDays = ui->Edit6->text();
    f.mail = ui->CheckBox3->isChecked();
    f.mailHost = ui->Edit1->text();
    f.mailPort = ui->Edit7->text();
    f.mailUser = ui->Edit2->text();
    f.mailPassword = ui->Edit3->text();
    f.mailTo = ui->Edit4->text();
    f.ftp = ui->CheckBox4->isChecked();
    f.ftpHost = ui->Edit5->text();
    f.ftpPort = ui->Edit8->text();
    f.ftpUser = ui->Edit9->text();
    f.ftpPassword = ui->Edit10->text();
    f.ftpFolder = ui->Edit11->text();
    f.unreadable = unreadable_;
    return f;
}

// Maps a refusal's field to its box. None gives nullptr, so refuse then only shows the message.
QWidget *TFrm_Clt_BakCfg::fieldWidget(BackupField field) const
{
    switch (field) {
    case BackupField::Path: return ui->Edit_OldPath;
    case BackupField::MailHost: return ui->Edit1;
    case BackupField::MailUser: return ui->Edit2;
    case BackupField::MailPassword: return ui->Edit3;
    case BackupField::MailTo: return ui->Edit4;
    case BackupField::FtpHost: return ui->Edit5;
    case BackupField::FtpUser: return ui->Edit9;
    case BackupField::FtpPassword: return ui->Edit10;
    case BackupField::FtpFolder: return ui->Edit11;
    case BackupField::None: break;
    }
    return nullptr;
}

void TFrm_Clt_BakCfg::refuse(const FormRefusal &refusal)
{
    ShowInfoBox(refusal.message);
    if (QWidget *w = fieldWidget(refusal.field))
        FocusAtEnd(w);
}

void TFrm_Clt_BakCfg::Edit_OldPathPropertiesButtonClick()
{
    ProgramFileDialog dialog(this, QStringLiteral("请选择本地备份路径："), ui->Edit_OldPath->text());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    QString chosen;
    // A cancelled chooser leaves chosen empty, and that empty path still goes through
    // CheckBackupPath.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        chosen = dialog.selectedFiles().constFirst();
    // A trailing slash is added, so a chosen D:/bak becomes D:/bak/ before it is checked and
    // shown.
    if (!chosen.isEmpty() && !chosen.endsWith(u'/'))
        chosen += u'/';
    // On a refusal, the box keeps its old path.
    if (const FormRefusal r = CheckBackupPath(chosen); !r.accepted()) {
        ShowInfoBox(r.message);
        return;
    }
    ui->Edit_OldPath->setText(chosen);
    FocusAtEnd(ui->Edit_OldPath);
}

// --- save ---------------------------------------------------------------------------

void TFrm_Clt_BakCfg::onSaveSettings()
{
    // A click while a worker of this window is running is ignored.
    if (isBusy())
        return;
    BackupForm form = typedForm();
    const FormRefusal refusal = CheckBackupForm(form);
    // The number boxes are refilled from the checked form before the refusal is looked at. They
    // therefore show what the check left in them, even when nothing is saved.
    showNumbers(form);
    if (!refusal.accepted()) {
        refuse(refusal);
        return;
    }
    StartSaveSettings(form, false);
}

void TFrm_Clt_BakCfg::StartSaveSettings(const BackupForm &form, bool sealUnderThisKey)
{
    // The settings and the unreadable flags are built on this thread and copied into the worker,
    // whose lambda captures no widget.
    const BackupSettings settings = SettingsOfForm(form, LoadedNextDate, QDateTime::currentDateTime());
    const UnreadableSecrets unreadable = form.unreadable;
    workers().run<BackupConfigSave>(
        gWaitTextSaving,
        [settings, unreadable, sealUnderThisKey] { return SaveBackupConfig(settings, unreadable, sealUnderThisKey); },
        [this, form](const BackupConfigSave &save) {
            // A non-empty key question means nothing was saved. 是 starts the whole save again with
            // sealing under this key allowed.
            if (!save.keyQuestion.isEmpty()) {
                if (AskYesNo(this, save.keyQuestion)) // nothing was sealed yet
                    StartSaveSettings(form, true);
                else if (QWidget *w = fieldWidget(save.keyField)) // nothing saved; the window stays
                    FocusAtEnd(w);
                return;
            }
            if (!save.failure.isEmpty()) {
                ShowInfoBox(save.failure);
                return;
            }
            // A non-empty KeptPasswordsText is appended after 设置成功！但; an empty one leaves a plain
            // 设置成功！.
            const QString kept = KeptPasswordsText(form);
            ShowInfoBox(kept.isEmpty() ? QStringLiteral("设置成功！") : QStringLiteral("设置成功！但") + kept);
            // SavedFlag is set before accept, because RunBackupSettingsDialog reads it after exec
            // returns.
            SavedFlag = 1;
            accept();
        });
}

void TFrm_Clt_BakCfg::onCancel()
{
    reject();
}

// --- tests --------------------------------------------------------------------------

void TFrm_Clt_BakCfg::onTestMailbox()
{
    testChannel(0);
}

void TFrm_Clt_BakCfg::onTestFtpServer()
{
    testChannel(1);
}

void TFrm_Clt_BakCfg::testChannel(int kind)
{
    if (isBusy())
        return;
    BackupForm form = typedForm();
    // Only the fields of the channel being tested are checked.
    const FormRefusal refusal = kind == 0 ? CheckMailFields(form) : CheckFtpFields(form);
    showNumbers(form);
    if (!refusal.accepted()) {
        refuse(refusal);
        return;
    }
    if (!AskYesNo(this, kind == 0 ? QStringLiteral("是否确定验证发件邮箱？") : QStringLiteral("是否确定验证ftp服务器？")))
        return;
    // TestKind is set here because StartTest reads the kind from it.
    TestKind = kind;
    // The test runs on a copy of the live settings with the typed channel fields merged in, so the
    // data module stays unchanged. With no data module, a default BackupSettings is used.
    const BackupSettings live = Clt_DM1 ? Clt_DM1->backupSettings() : BackupSettings{};
    StartTest(kind == 0 ? MailTestSettings(live, form) : FtpTestSettings(live, form));
}

void TFrm_Clt_BakCfg::StartTest(const BackupSettings &settings)
{
    const int kind = TestKind;
    // The transfer info carries the company name, the version, the version plus .zip as the file
    // name, and the current time.
    const BackupTransferInfo info{CurrentSettings().companyName, VersionText(), QString(),
                                  VersionText() + QStringLiteral(".zip"), QDateTime::currentDateTime()};
    workers().run<QString>(
        kWaitTesting,
        [kind, settings, info] {
            // An exception becomes a 验证失败 message, so the completion always gets text: empty for
            // success, otherwise the text to show.
            try {
                return kind == 0 ? SendBackupMail(settings, 0, info) : UploadBackupFtp(settings, 0, info);
            } catch (const std::exception &e) {
                return QStringLiteral("验证失败！详细信息：") + ExceptionText(e);
            }
        },
        [](const QString &result) { ShowInfoBox(result.isEmpty() ? QStringLiteral("验证成功！") : result); });
}

bool RunBackupSettingsDialog(QWidget *owner)
{
    TFrm_Clt_BakCfg dialog(owner);
    dialog.exec();
    return dialog.SavedFlag == 1;
}
