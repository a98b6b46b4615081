/*
 * Shows the SMS settings row in a dialog and saves what the operator enters. The row is loaded on
 * a worker the first time the window is shown. It is kept in loaded_, so that a value the lists do
 * not offer, the row id and an unreadable stored password carry through the save. Each save runs
 * on a worker and may come back with a key question: answering 是 runs the same save again with
 * sealing allowed, and 否 leaves the window open. A finished save applies the values, says what was
 * not saved, sets SavedFlag to 1 and accepts.
 */
#include "sms/ui/frm_sm_cfg.h"

#include "core/config/configini.h"
#include "core/globals.h"
#include "core/db/sqlerror.h"
#include "core/util/errorlog.h"
#include "core/util/infobox.h"
#include "shell/dialogs/askbox.h"
#include "shell/dialogs/entermovesfocus.h"
#include "shell/dialogs/sealedsecretbox.h"
#include "ui_TFrm_SM_Cfg.h"

#include <QPlainTextEdit>

namespace {

// An item carrying `value`; none: no selection (a stored value the list
// does not offer).
void SelectValue(QComboBox *box, int value)
{
    // findData gives -1 when no item carries the value, and setCurrentIndex(-1) clears the
    // selection; EnteredValues reads that -1 as "keep the loaded value".
    box->setCurrentIndex(box->findData(value));
}

} // namespace

TFrm_SM_Cfg::TFrm_SM_Cfg(QWidget *parent) : WorkerDialog(parent, true), ui(std::make_unique<Ui::TFrm_SM_Cfg>())
{
    ui->setupUi(this);
    // The item data 0, 1 and 2 is the stored sendType; the text is only what is shown.
    ui->BoxSendType->addItem(QStringLiteral("不发送"), 0);
    ui->BoxSendType->addItem(QStringLiteral("单据保存后自动发送短信通知"), 1);
    ui->BoxSendType->addItem(QStringLiteral("单据打印后自动发送短信通知"), 2);
    // Only template 0 is offered, so any other stored defaultTemplet shows no selection and is
    // saved unchanged.
    ui->BoxDefaulttemplet->addItem(QStringLiteral("收费单1"), 0);
    // Enter moves focus from the send type to the template, then the account and the password, and
    // finally onto the save button.
    MoveFocusOnEnter(ui->BoxSendType, ui->BoxDefaulttemplet);
    MoveFocusOnEnter(ui->BoxDefaulttemplet, ui->Edit3);
    MoveFocusOnEnter(ui->Edit3, ui->MaskEdit2);
    MoveFocusOnEnter(ui->MaskEdit2, ui->BitBtn4);
    // Neither button becomes the dialog's default, so Enter in a field moves focus instead of
    // clicking one.
    ui->BitBtn4->setAutoDefault(false);
    ui->BitBtn1->setAutoDefault(false);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &TFrm_SM_Cfg::onSaveSettings);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
}

TFrm_SM_Cfg::~TFrm_SM_Cfg() = default;

void TFrm_SM_Cfg::showEvent(QShowEvent *event)
{
    WorkerDialog::showEvent(event);
    // showEvent comes again whenever the window is shown again, and the row must be loaded only
    // once.
    if (shown_)
        return;
    shown_ = true;
    // The first callback fills the row through LoadSmsConfig, the second shows it, and the last
    // puts the cursor at the end of the account.
    workers().load<SmsConfigRow>(
        gWaitTextLoading, [](SmsConfigRow &row) { row = LoadSmsConfig(); },
        [this](SmsConfigRow &row) { ShowSettings(row); }, [this] { FocusAtEnd(ui->Edit3); });
}

void TFrm_SM_Cfg::ShowSettings(const SmsConfigRow &row)
{
    // Kept for EnteredValues and the save paths, which need the stored id, the stored values and
    // the password's unreadable state.
    loaded_ = row;
    SelectValue(ui->BoxSendType, row.values.sendType);
    SelectValue(ui->BoxDefaulttemplet, row.values.defaultTemplet);
    ui->Edit3->setText(row.values.account);
    ShowStoredSecret(ui->MaskEdit2, row.values.password, row.unreadablePassword);
    // Memo1 to Memo6 are templates 0 to 5, in the same order as in EnteredValues.
    QPlainTextEdit *memos[] = {ui->Memo1, ui->Memo2, ui->Memo3, ui->Memo4, ui->Memo5, ui->Memo6};
    for (int i = 0; i < 6; ++i)
        memos[i]->setPlainText(row.values.templets.value(i));
}

SmsConfigValues TFrm_SM_Cfg::EnteredValues() const
{
    SmsConfigValues v;
    // a stored value the lists do not offer is kept
    v.sendType = ui->BoxSendType->currentIndex() < 0 ? loaded_.values.sendType : ui->BoxSendType->currentData().toInt();
    v.defaultTemplet = ui->BoxDefaulttemplet->currentIndex() < 0 ? loaded_.values.defaultTemplet
                                                                 : ui->BoxDefaulttemplet->currentData().toInt();
    v.account = ui->Edit3->text();
    // An empty text here means no password was typed; onSaveSettings uses that to keep an
    // unreadable stored one.
    v.password = ui->MaskEdit2->text();
    const QPlainTextEdit *memos[] = {ui->Memo1, ui->Memo2, ui->Memo3, ui->Memo4, ui->Memo5, ui->Memo6};
    for (int i = 0; i < 6; ++i)
        v.templets[i] = memos[i]->toPlainText();
    return v;
}

void TFrm_SM_Cfg::onSaveSettings()
{
    // A save already running on a worker makes a second click do nothing.
    if (isBusy())
        return;
    const SmsConfigValues values = EnteredValues();
    // A sealed password that cannot be read and was not typed again stays
    // as it is stored.
    const bool keep = loaded_.unreadablePassword.unreadable() && values.password.isEmpty();
    // The first attempt never seals under a new key; only a 是 to the key question runs it again
    // with true.
    StartSave(values, keep, false);
}

void TFrm_SM_Cfg::StartSave(const SmsConfigValues &values, bool keep, bool sealUnderThisKey)
{
    // The id, values and flags are captured by value, so the worker reads neither loaded_ nor the
    // widgets.
    const std::optional<qint64> id = loaded_.id;
    workers().run<SmsConfigSave>(
        gWaitTextSaving,
        [values, id, keep, sealUnderThisKey] { return SaveSmsConfig(values, id, keep, sealUnderThisKey); },
        [this, values, keep](const SmsConfigSave &save) {
            // An empty keyQuestion means the save went through, or failed, without needing an
            // answer.
            if (save.keyQuestion.isEmpty())
                FinishSave(values, save);
            else if (AskYesNo(this, save.keyQuestion)) // nothing was sealed yet
                StartSave(values, keep, true);
            else
                FocusAtEnd(ui->MaskEdit2); // nothing saved; the window stays
        });
}

void TFrm_SM_Cfg::FinishSave(SmsConfigValues values, const SmsConfigSave &save)
{
    // On failure the window stays open and SavedFlag stays 0.
    if (!save.failure.isEmpty()) {
        ShowInfoBox(save.failure);
        return;
    }
    // The opener reads this flag after exec to decide whether to apply the SMS state.
    SavedFlag = 1;
    // the program goes on with the password as it is stored
    QString unreadable;
    // A kept password is applied as stored, together with the reason it cannot be read, instead of
    // the empty text.
    if (save.passwordKept) {
        values.password = loaded_.values.password;
        unreadable = loaded_.unreadablePassword.reason;
    }
    // The save is already done, so an error while applying it is logged and shown, but the window
    // still closes.
    try {
        ApplySavedSmsConfig(values, unreadable);
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10002"), ExceptionText(e));
        ShowInfoBox(QString::fromUtf8(e.what()));
    }
    // At most one of the two password messages is shown; a typed password that could not be sealed
    // takes precedence.
    if (!save.passwordNotSealed.isEmpty())
        ShowInfoBox(QStringLiteral("设置已保存，但新输入的短信密码无法加密，未保存，短信密码未作改动。\n")
                    + save.passwordNotSealed);
    else if (save.passwordKept && loaded_.unreadablePassword.unreadable())
        ShowInfoBox(QStringLiteral("设置已保存，但短信密码无法解密，未作改动，仍按原来的加密值保存。\n")
                    + loaded_.unreadablePassword.advice);
    accept();
}
