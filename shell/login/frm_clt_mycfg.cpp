/*
 * Shows and saves the logged-in operator's personal settings: the idle-lock minutes and two
 * printing options. Each show reloads them from CurrentOperator(), and the minutes box is run
 * through ParseIdleMinutes whenever it loses focus and again on save. onSave copies the operator
 * id and the settings by value, so the worker never reads a widget, and runs SavePersonalSettings
 * there. The reply comes back to the dialog, where an empty string means success: only then are
 * the settings published process-wide and the dialog accepted.
 */
#include "shell/login/frm_clt_mycfg.h"

#include "ui_TFrm_Clt_MyCfg.h"

#include "core/auth/operator.h"
#include "core/auth/personalsettings.h"
#include "core/globals.h"
#include "core/util/infobox.h"
#include "shell/dialogs/dialogstyle.h"
#include "shell/dialogs/entermovesfocus.h"

#include <QKeyEvent>

TFrm_Clt_MyCfg::TFrm_Clt_MyCfg(QWidget *parent) : WorkerDialog(parent), ui(std::make_unique<Ui::TFrm_Clt_MyCfg>())
{
    ui->setupUi(this);
    StyleFormDialog(this, ui->BitBtn1);
    // The filter lets eventFilter see the minutes box losing focus.
    ui->Edit1->installEventFilter(this);
    RunOnEnter(ui->Edit1, [this] { onSave(); }); // Enter in the minutes saves
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_MyCfg::onSave);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFrm_Clt_MyCfg::reject);
}

TFrm_Clt_MyCfg::~TFrm_Clt_MyCfg() = default;

void TFrm_Clt_MyCfg::showEvent(QShowEvent *event)
{
    WorkerDialog::showEvent(event);
    // Read again on every show, so edits left by a cancelled visit are replaced by the published
    // values.
    const PersonalSettings personal = CurrentOperator().personal;
    ui->Edit1->setText(QString::number(personal.idleLockMinutes));
    ui->CheckBox1->setChecked(personal.printPreview);
    ui->CheckBox2->setChecked(personal.defaultPrint);
    FocusAtEnd(ui->Edit1);
}

bool TFrm_Clt_MyCfg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Edit1) {
        // On leaving the box, the text becomes the parsed number, so the box shows what a save
        // would store.
        if (event->type() == QEvent::FocusOut)
            ui->Edit1->setText(QString::number(ParseIdleMinutes(ui->Edit1->text())));
    }
    return WorkerDialog::eventFilter(watched, event);
}

void TFrm_Clt_MyCfg::onSave()
{
    // A click or Enter while a save is still running is ignored.
    if (isBusy())
        return;
    PersonalSettings settings;
    settings.idleLockMinutes = ParseIdleMinutes(ui->Edit1->text());
    settings.printPreview = ui->CheckBox1->isChecked();
    settings.defaultPrint = ui->CheckBox2->isChecked();
    // The parsed value is written back before saving, so the box shows the stored number even if
    // the save then fails.
    ui->Edit1->setText(QString::number(settings.idleLockMinutes));
    const int staffId = gOperatorId;
    workers().run<QString>(
        gWaitTextSaving, [staffId, settings] { return SavePersonalSettings(staffId, settings); },
        [this, settings](const QString &result) {
            // A non-empty result is the message to show; the dialog stays open and nothing is
            // published.
            if (!result.isEmpty()) {
                ShowInfoBox(result);
                FocusAtEnd(ui->Edit1);
                return;
            }
            // Publishing only after a successful save keeps the process-wide values from getting
            // ahead of the stored row.
            PublishPersonalSettings(settings);
            accept();
        });
}
