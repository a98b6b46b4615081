#pragma once
#include "shell/window/editordialog.h"

#include <atomic>
#include <memory>

namespace Ui {
class TFrm_Clt_TreeEdit1;
}

// 分类资料: adds a node to a category tree as a sibling or a child of the
// tree window's selected node, or renames and recodes one. Opened modally
// by the category tree window, which reloads its tree when Saved is set.
// An editor on the editor base: the node is read and written on its workers.
//
// Its own rules beside the base's: a new node's 保存新增 empties the name and
// keeps the code for the next node under the same parent; an edited node's
// 保存新增 saves the node and keeps it open; "名称不能为空！" for an empty
// name; the rights are the category table's (CategoryRightsFor).
//
// The numbered controls of forms/TFrm_Clt_TreeEdit1.ui:
//   BitBtn2  保存退出(&A)
//   Edit1    名称 (box)
//   Edit2    编号 (box)
class TFrm_Clt_TreeEdit1 : public EditorDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_TreeEdit1(QWidget *parent = nullptr);
    ~TFrm_Clt_TreeEdit1() override;

    // Set by the opener before showing.
    int Mode = 0;       // 0 new sibling, 1 new child, 2 edit
    int ParentId = -1;  // -1: the top level
    int NodeId = 0;     // mode 2: the edited node
    QString TableName;  // aa_chargeitemtype or aa_housetype
    QString KeyField;   // chargeitemtypeid or housetypeid
    // Mode 2: the node's name and code into the boxes until the node is read.
    void setNode(const QString &name, const QString &code);

    bool Saved = false; // a save has written something

protected:
    void prepareToShow() override;
    bool checkBeforeSave(SaveMode mode) override;
    QString saveRecord(const EditorValues &values, SaveMode mode, MemTable &saved) override;
    SqlCondition recordCondition(const QVariant &key) const override;
    void afterSave(SaveMode mode) override;

private:
    std::unique_ptr<Ui::TFrm_Clt_TreeEdit1> ui;
    std::atomic<bool> written_{false}; // the last save wrote something (set on the worker)
};
