/*
 * Lets the logged-in operator change their password or empty it. onSave first checks the new
 * password against its repeat with CheckNewPassword and stays in the form on a refusal.
 * onResetToEmpty asks for confirmation first. Both set Mode and call StartSave, which copies the
 * mode, both typed passwords and gOperatorId and runs ChangeLoginPassword on a worker. An empty
 * reply accepts the dialog; any other reply is shown and the dialog stays open.
 */
#include "shell/login/frm_clt_userchangepwd.h"

#include "ui_TFrm_Clt_UserChangePWD.h"

#include "core/auth/operator.h"
#include "core/globals.h"
#include "core/util/infobox.h"
#include "shell/dialogs/askbox.h"
#include "shell/dialogs/dialogstyle.h"
#include "shell/dialogs/entermovesfocus.h"

TFrm_Clt_UserChangePWD::TFrm_Clt_UserChangePWD(QWidget *parent)
    : WorkerDialog(parent), ui(std::make_unique<Ui::TFrm_Clt_UserChangePWD>())
{
    ui->setupUi(this);
    StyleFormDialog(this, ui->BitBtn1);
    // Enter walks operator, old password, new password, repeat and finally the save button.
    MoveFocusOnEnter(ui->ComboBox1, ui->MaskEdit1);
    MoveFocusOnEnter(ui->MaskEdit1, ui->MaskEdit2);
    MoveFocusOnEnter(ui->MaskEdit2, ui->MaskEdit3);
    MoveFocusOnEnter(ui->MaskEdit3, ui->BitBtn1);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_UserChangePWD::onSave);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFrm_Clt_UserChangePWD::reject);
    connect(ui->SpeedButton1, &QPushButton::clicked, this, &TFrm_Clt_UserChangePWD::onResetToEmpty);
}

TFrm_Clt_UserChangePWD::~TFrm_Clt_UserChangePWD() = default;

void TFrm_Clt_UserChangePWD::showEvent(QShowEvent *event)
{
    WorkerDialog::showEvent(event);
    // The operator box only shows the current operator's name; typing starts at the old password.
    ui->ComboBox1->setText(gOperatorName);
    ui->MaskEdit1->setFocus();
}

void TFrm_Clt_UserChangePWD::onSave()
{
    if (isBusy())
        return;
    // An empty refusal means the pair passed; on a refusal focus returns to the new password for
    // retyping.
    const QString refusal = CheckNewPassword(ui->MaskEdit2->text(), ui->MaskEdit3->text());
    if (!refusal.isEmpty()) {
        ShowInfoBox(refusal);
        FocusAtEnd(ui->MaskEdit2);
        return;
    }
    // Set on every save because a failed reset earlier in the same dialog leaves Mode at
    // kPasswordReset, and StartSave reads it.
    Mode = kPasswordChange;
    StartSave();
}

void TFrm_Clt_UserChangePWD::onResetToEmpty()
{
    // Busy is tested before asking, so no question appears while a save is running.
    if (isBusy() || !AskYesNo(this, QStringLiteral("是否确定重置登陆密码为空？")))
        return;
    Mode = kPasswordReset;
    StartSave();
}

void TFrm_Clt_UserChangePWD::StartSave()
{
    // Copies are taken on the GUI thread; the worker lambda holds only these values.
    const int mode = Mode, staffId = gOperatorId;
    const QString oldPassword = ui->MaskEdit1->text(), newPassword = ui->MaskEdit2->text();
    workers().run<QString>(
        gWaitTextSaving,
        [mode, oldPassword, newPassword, staffId] {
            return ChangeLoginPassword(mode, oldPassword, newPassword, staffId);
        },
        [this](const QString &result) {
            // On failure the typed passwords stay in their boxes for another try.
            if (result.isEmpty())
                accept();
            else
                ShowInfoBox(result);
        });
}
