#pragma once
#include "core/db/dataaccess.h"
#include "core/db/memtable.h"

#include <QDialog>

#include <memory>

class ListController;
struct DictionaryKind;

namespace Ui {
class TFrm_AA_BaseList;
}

// 系统字典: the eight dictionary lists. The tree on the left names the kinds;
// the grid lists the entries of the selected kind in the order "defaultflag
// asc,name asc" (every row, no paging). 新增, 修改 (and a double click) open
// the entry editor, which writes the saved row into the grid itself; 删除
// deletes the selected rows one by one and lists those it could not; the
// grid's menu has 刷新 (F5) and 导出数据. Each command has its right
// (0100103-0100106).
//
// The numbered controls of forms/TFrm_AA_BaseList.ui:
//   TreeView1  tree -> onKindChosen
//   cxGrid1    grid
class TFrm_AA_BaseList : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_BaseList(QWidget *parent = nullptr);
    ~TFrm_AA_BaseList() override;

    // The selected kind.
    QString KindName;
    QString TableName;
    QString KeyField;
    QString KindCaption;
    QString NameField = QStringLiteral("name");
    SqlCondition Condition; // "typeflag=?" for the two remark kinds

    MemTable FDM_Master1; // the entries shown
    ListController &list() const { return *list_; }

    // A kind chosen in the tree (by its row): the grid loads its entries.
    void onKindChosen();
    void selectKind(int index);
    // Reloads the grid for the selected kind on a worker.
    void StartLoadItems();
    // 删除 of the selected rows (with its right and question).
    void StartDeleteSelected();

private:
    void openEditor(bool adding);

    std::unique_ptr<Ui::TFrm_AA_BaseList> ui;
    std::unique_ptr<ListController> list_;
};
