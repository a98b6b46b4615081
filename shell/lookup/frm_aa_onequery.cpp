/*
 * Single-list lookup frame on LookupFrameBase. InitLookup runs on every drop-down: it opens the
 * setup with beginInit, carries over the name the host row already holds, picks the width and
 * columns, and takes labels and the key field from the dictionary entry before endInit. PickRow
 * takes the current pop row's name and key and either finishes a control pick or writes the name
 * into the host row, then closes. Clear and Add follow the same split between control mode and
 * grid mode.
 */
#include "shell/lookup/frm_aa_onequery.h"

#include "shell/grid/datagrid.h"
#include "shell/lookup/lookuppopup.h"
#include "ui_TFrm_AA_OneQuery.h"


TFrm_AA_OneQuery::TFrm_AA_OneQuery(QWidget *parent)
    : LookupFrameBase(LookupKind::OneList, parent), ui(std::make_unique<Ui::TFrm_AA_OneQuery>())
{
    ui->setupUi(this);
    bindControls(ui->Edit1, ui->cxGrid1, ui->SpBtSearch, ui->SpBtClear, ui->SpBtAdd, ui->SpBtClose, ui->AID_PopData);
    // Plain cells: no colours for numeric columns.
    ui->cxGrid1->setCellLookHook([](const QString &, const QVariant &, int) { return CellLook{}; });
}

TFrm_AA_OneQuery::~TFrm_AA_OneQuery() = default;

void TFrm_AA_OneQuery::InitLookup(int mode, MemTable *targetDataset, DataGrid *hostGrid, const QString &targetField,
                                  QWidget *container, PopupEditBox *targetBox, const QString &table,
                                  const QString &keyField, const QString &columns, const QString &order,
                                  const QString &filter)
{
    beginInit(Setup{mode, targetDataset, hostGrid, targetField, container, targetBox, table, keyField, columns, order,
                    filter});
    // The held value is carried over only outside control mode, from an active dataset positioned
    // on a row (recNo >= 0) that has the target field. An empty cell carries nothing.
    if (mode != kControlMode && targetDataset && targetDataset->isActive() && targetDataset->recNo() >= 0
        && targetDataset->hasField(targetField)) {
        const QString held = targetDataset->fieldText(targetField); // the cell holds the entry's name
        if (!held.isEmpty())
            holdValue({nameField_}, {held});
    }
    // The table name is compared without case, so "AA_House" also gets the 600 px width; every
    // other table gets 400.
    setContainerWidth(table.compare(QStringLiteral("aa_house"), Qt::CaseInsensitive) == 0 ? 600 : 400);
    setListColumns(LookupGridColumns(LookupKind::OneList, table));
    const DictionaryList *dictionary = FindDictionaryList(table);
    itemLabel_ = dictionary ? dictionary->itemLabel : QString();
    listName_ = dictionary ? dictionary->listName : QString();
    // When the table is a known dictionary list, its key field replaces the keyField argument.
    endInit(dictionary ? dictionary->keyField : keyField);
}

void TFrm_AA_OneQuery::PickRow()
{
    // An inactive or empty pop list still leads to a pick, with an empty name and id 0.
    if (!FDM_Pop.isActive() || FDM_Pop.isEmpty()) {
        pickedText_.clear();
        pickedId_ = 0;
    } else {
        pickedText_ = FDM_Pop.fieldText(nameField_);
        pickedId_ = int(FDM_Pop.fieldInt(keyField_));
    }
    if (mode_ == kControlMode) {
        finishControlPick();
        return;
    }
    // Grid-cell mode writes only the name; the key is not stored in the row.
    writeTargetRow([this](MemTable &row) { row.setFieldValue(targetField_, pickedText_); });
    SpBtCloseClick();
}

void TFrm_AA_OneQuery::SpBtClearClick()
{
    // In grid mode a cell is cleared only when the target dataset is active and has rows;
    // otherwise the frame just closes.
    if (mode_ == kControlMode)
        clearTargetBox();
    else if (targetDataset_ && targetDataset_->isActive() && !targetDataset_->isEmpty())
        writeTargetRow([this](MemTable &row) { row.setFieldValue(targetField_, QString()); });
    SpBtCloseClick();
}

void TFrm_AA_OneQuery::SpBtAddClick()
{
    // The base request is completed with this frame's name field and dictionary labels before the
    // add form runs.
    LookupAddRequest request = addRequest();
    request.nameField = nameField_;
    request.itemLabel = itemLabel_;
    request.listName = listName_;
    RunLookupAdd(this, LookupKind::OneList, request);
}
