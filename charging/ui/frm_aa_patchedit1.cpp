/*
 * Lets the user pick one value for a batch update. On the first show it looks up the mode's
 * settings and either fills fixed items at once or reads a dictionary table's entries with
 * useflag=0 on a worker. On 确定 it records the chosen item's data and text. ChooseBatchValue wraps
 * the modal run and turns Confirmed into an optional BatchChoice, which also carries the mode's
 * TextField.
 */
#include "charging/ui/frm_aa_patchedit1.h"

#include "ui_TFrm_AA_PatchEdit1.h"

#include "charging/batchchoices.h"
#include "core/db/dataaccess.h"
#include "core/globals.h"
#include "shell/dialogs/dialogstyle.h"
#include "shell/dialogs/entermovesfocus.h"

#include <QShowEvent>

TFrm_AA_PatchEdit1::TFrm_AA_PatchEdit1(QWidget *parent)
    : WorkerDialog(parent), ui(std::make_unique<Ui::TFrm_AA_PatchEdit1>())
{
    ui->setupUi(this);
    StyleFormDialog(this, ui->BitBtn2);
    setFixedSize(347, 165);
    ui->BoxGoodsFlag->setEditable(false);
    MoveFocusOnEnter(ui->BoxGoodsFlag, ui->BitBtn2);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFrm_AA_PatchEdit1::onAccept);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TFrm_AA_PatchEdit1::onCancel);
}

TFrm_AA_PatchEdit1::~TFrm_AA_PatchEdit1() = default;

void TFrm_AA_PatchEdit1::showEvent(QShowEvent *event)
{
    WorkerDialog::showEvent(event);
    // Only the first show sets up the choices; a later show of the same dialog keeps the list and
    // selection as the user left them.
    if (shown_)
        return;
    shown_ = true;
    const std::optional<BatchChoiceMode> m = BatchChoiceModeFor(Mode);
    // An unknown mode leaves the list empty and the prompt unchanged, so 确定 then gives value 0 and
    // empty text.
    if (!m)
        return;
    ui->Label4->setText(m->prompt);
    ui->BoxGoodsFlag->clear();
    if (m->table.isEmpty()) {
        for (const auto &[text, value] : m->items)
            ui->BoxGoodsFlag->addItem(text, value);
        ui->BoxGoodsFlag->setCurrentIndex(m->chosenIndex);
        ui->BoxGoodsFlag->setFocus();
        return;
    }
    TableName = m->table;
    KeyField = m->keyField;
    TextField = m->textField;
    Where = QStringLiteral("useflag=0");
    StartLoadChoices();
}

void TFrm_AA_PatchEdit1::StartLoadChoices()
{
    // The members are copied so that the worker's lambda does not read the dialog's fields off the
    // UI thread.
    const QString table = TableName, key = KeyField, where = Where;
    workers().load<MemTable>(
        gWaitTextLoading,
        [table, key, where](MemTable &rows) { LoadDictionaryChoices(rows, table, key, where); },
        [this](MemTable &rows) { FillChoices(rows); },
        [this] { ui->BoxGoodsFlag->setFocus(); });
}

// The empty item first, then the entries read (none after a failed read).
void TFrm_AA_PatchEdit1::FillChoices(MemTable &rows)
{
    ui->BoxGoodsFlag->clear();
    ui->BoxGoodsFlag->addItem(QString(), 0);
    FDM_Master1.swapContents(rows);
    if (FDM_Master1.isActive()) {
        // Each item's value comes from the KeyField column, but its text always comes from the
        // name column, whatever TextField holds.
        for (int r = 0; r < FDM_Master1.rowCount(); ++r)
            ui->BoxGoodsFlag->addItem(FDM_Master1.value(r, QStringLiteral("name")).toString(),
                                      FDM_Master1.value(r, KeyField).toInt());
    }
    FDM_Master1.close();
    ui->BoxGoodsFlag->setCurrentIndex(0);
}

void TFrm_AA_PatchEdit1::onAccept()
{
    ChosenValue = ui->BoxGoodsFlag->currentData().toInt();
    ChosenText = ui->BoxGoodsFlag->currentText();
    Confirmed = 1;
    accept();
}

void TFrm_AA_PatchEdit1::onCancel()
{
    reject();
}

std::optional<BatchChoice> ChooseBatchValue(QWidget *owner, int mode)
{
    TFrm_AA_PatchEdit1 dialog(owner);
    dialog.Mode = mode;
    dialog.exec();
    if (dialog.Confirmed != 1)
        return std::nullopt;
    return BatchChoice{dialog.ChosenValue, dialog.ChosenText, dialog.TextField};
}
