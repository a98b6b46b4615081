#pragma once
#include "shell/window/eventfilterguard.h"
#include "shell/window/editordialog.h"

#include <memory>

class CategoryPopupPanel;
class TFrm_AA_OneQuery;
class QFrame;

namespace Ui {
class TFrm_Clt_ChargeitemEdit1;
}

// 收费资料: adds a charge item (aa_chargeitem) or changes one. Opened
// modally by the charge-item list (新增, 修改, a double click), the
// charge-item picker and the lookup's 新增. Name, code, price, category
// (a drop-down category tree), kind, cycle, formula and step plan (the
// single-list lookup), apportion method and rates, remark and the stop
// flag; the labels take the captions of the list's layout "收费项目主项",
// and so do the messages of the required fields. The saved row, as the
// charge-item view gives it, goes into the opener's list.
//
// The numbered controls of forms/TFrm_Clt_ChargeitemEdit1.ui and of the menus made here:
//   Frm_AA_OneQuery1  menu
//   BitBtn1           保存新增(&S)
//   BitBtn2           保存退出(&A)
//   BitBtn3           取消退出(&C)
//   CheckBox1         停用标志： column useflag
//   Edit1             收费名称 column name (box)
//   Edit2             助记码 column namecode (box)
//   Edit3             收费编号 column tablecode (box)
//   Edit4             单价 column price (box)
//   Edit6             公摊比例 column gtrate (box)
//   Edit10            电表倍率 column dfrate (box)
//   GridPanel1        panel
//   GridPanel2        panel
//   Label1            收费编号：
//   Label6            收费公式：
//   Label11           收费名称：
//   Label12           公摊比例：
//   Label15           收费类型：
//   Label18           电表倍率：
//   Memo1             备注 column remark (text box)
//   Panel1            panel
class TFrm_Clt_ChargeitemEdit1 : public EditorDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_ChargeitemEdit1(QWidget *parent = nullptr);
    ~TFrm_Clt_ChargeitemEdit1() override;

    // Set by the opener before showing (besides EditFlag and setTarget):
    // the category of a new item and the name of the first new item.
    int DefaultTypeId = 0;
    QString DefaultTypeName;
    QString InitialName;

    // The item shown: its chargeitemid, 0 for a new item.
    int ItemId() const;

    // A negative price becomes 0 unless negative amounts are allowed; a
    // price that cannot be read becomes 0.
    void ClampNegativePrice();

    // The drop-down panels (for the host's keyboard and for tests).
    CategoryPopupPanel *categoryPanel() const { return PL_TreeView; }
    TFrm_AA_OneQuery *oneQuery() const { return Frm_AA_OneQuery1; }

protected:
    bool checkBeforeSave(SaveMode mode) override;
    void completeValues(EditorValues &values, SaveMode mode) override;
    void afterShowRecord(bool fill) override;
    void showEvent(QShowEvent *event) override;

private:
    void moveAfterCategory();
    void lockSavedFields(bool locked);

    std::unique_ptr<Ui::TFrm_Clt_ChargeitemEdit1> ui;
    CategoryPopupPanel *PL_TreeView = nullptr;
    QFrame *PL_OneQuery = nullptr;
    TFrm_AA_OneQuery *Frm_AA_OneQuery1 = nullptr;
    bool treeLoaded_ = false;
    EventFilterGuard filterGuard_{this}; // the last member: see eventfilterguard.h
};

// Opens the editor on a list: a new item (adding, with the category of
// `typeId` / `typeName`, 0 and "" for none, and `initialName`) or the
// list's current row. Modal.
void RunChargeItemEditor(QWidget *owner, MemTable *list, DataGrid *grid, bool adding, int typeId = 0,
                         const QString &typeName = {}, const QString &initialName = {}, bool hideSaveNew = false);
