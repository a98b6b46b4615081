#pragma once
#include "shell/lookup/lookupframe.h"

#include <memory>

namespace Ui {
class TFrm_AA_OneQuery;
}

// The single-list lookup: a short name list (the dictionary lists, the
// departments) by name and mnemonic code. A pick writes the entry's name
// into the host's box and its key into the box's tag (or the name into the
// target field of the host's row in grid-cell mode).
//
// The numbered controls of forms/TFrm_AA_OneQuery.ui:
//   Edit1    box
//   cxGrid1  grid
class TFrm_AA_OneQuery : public LookupFrameBase {
    Q_OBJECT
public:
    explicit TFrm_AA_OneQuery(QWidget *parent = nullptr);
    ~TFrm_AA_OneQuery() override;

    // Prepares the frame every time the host's box drops it down; the
    // arguments as for the two-column lookup. The order is kept but unused.
    void InitLookup(int mode, MemTable *targetDataset, DataGrid *hostGrid, const QString &targetField,
                    QWidget *container, PopupEditBox *targetBox, const QString &table, const QString &keyField,
                    const QString &columns, const QString &order, const QString &filter);

    void PickRow() override;
    void SpBtClearClick() override;
    void SpBtAddClick() override;

    QString itemLabel() const { return itemLabel_; }
    QString listName() const { return listName_; }

private:
    std::unique_ptr<Ui::TFrm_AA_OneQuery> ui;
    QString nameField_ = QStringLiteral("name");
    QString itemLabel_;
    QString listName_;
};
