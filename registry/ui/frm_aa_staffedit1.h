#pragma once
#include "shell/window/eventfilterguard.h"
#include "core/db/memtable.h"
#include "core/save/changeset.h"
#include "registry/rightsgrid.h"
#include "registry/staffsave.h"
#include "shell/window/editordialog.h"

#include <memory>

class QMenu;
class QTableWidget;
class TFrm_AA_OneQuery;

namespace Ui {
class TFrm_AA_StaffEdit1;
}

// The staff editor "员工资料": one employee (aa_staff) on the tab 基本信息 and
// the employee's rights on the tab 权限设置, a grid of the 24 modules against
// the 8 rights with a mark in every granted cell. A left click on a mark
// cell toggles it; the grid's menu marks or clears everything, the current
// row or the current column. The save sends the employee and the rights
// changes in one change set (BuildStaffChangeSet); the login password is
// never written here. Only an administrator or a holder of right 0102603
// sees the rights tab and may tick 管理员标志, and only their saves carry
// rights and that flag.
//
// Opened by the staff list (新增 with the department of its tree node, 修改
// on its current row without 保存新增) and by the two-column lookup's 新增 on
// staff (with the search text as PresetName).
//
// The numbered controls of forms/TFrm_AA_StaffEdit1.ui:
//   BitBtn1       保存新增(&S)
//   BitBtn2       保存退出(&A)
//   BitBtn3       取消退出(&C)
//   Edit1         员工姓名 column name (box)
//   Edit2         助记码 column namecode (box)
//   Edit3         员工编号 column tablecode (box)
//   Edit4         联系电话 column phone (box)
//   Edit5         籍贯 column place (box)
//   Edit6         专业 column professional (box)
//   Edit7         毕业院校 column school (box)
//   Edit8         职务 column job (box)
//   Edit9         身份证号 column idcard (box)
//   Edit10        邮编 column zip (box)
//   Edit11        地址 column adr (box)
//   Edit12        微信 column wxcode (box)
//   Edit13        邮箱 column e_mail (box)
//   Edit14        QQ column qq (box)
//   Edit_D1       出生日期 (NullableDateEdit)
//   Edit_D2       入职日期 (NullableDateEdit)
//   Edit_D3       离职日期 (NullableDateEdit)
//   Label1        员工编号：
//   Label11       员工姓名：
//   Memo1         备注 column remark (text box)
//   PageControl1  tabs
//   Panel1        panel
//   StringGrid1   table
//   TabSheet1     panel
class TFrm_AA_StaffEdit1 : public EditorDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_StaffEdit1(QWidget *parent = nullptr);
    ~TFrm_AA_StaffEdit1() override;

    QString PresetName;        // into the name box at the first clearing, then emptied
    QString PresetDepartment;  // into the department box at every clearing
    int PresetDepartmentId = 0;
    int CurRow = 0, CurCol = 0; // the rights grid's current cell (0: none)
    int RightsPage = kRightsPage;
    MemTable FDM_Right;        // the employee's rights rows with their pending changes
    RightsMarks marks;         // CurrentMarks, StoredMarks, ChangedFlags

    void setSaveNewVisible(bool visible);
    bool rightsLoaded() const { return rightsLoaded_; }
    bool rightsVisible() const;
    QTableWidget *rightsGrid() const;
    QMenu *rightsMenu() const { return PopupMenu2; }

    // The batch marking of the grid's menu (granted: 添加, else 清除).
    void MarkAllCells(bool granted);
    void MarkRowCells(bool granted);
    void MarkColumnCells(bool granted);

protected:
    bool checkBeforeSave(SaveMode mode) override;
    void completeValues(EditorValues &values, SaveMode mode) override;
    QString saveRecord(const EditorValues &values, SaveMode mode, MemTable &saved) override;
    void afterShowRecord(bool fill) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetUpRightsGrid();
    void StartLoadRights(qint64 staffId);
    void ShowRightsPage();
    void showCell(int row, int column);
    void ToggleCell(int row, int column);
    QList<StaffField> unboundFields(bool withLoaded) const;

    std::unique_ptr<Ui::TFrm_AA_StaffEdit1> ui;
    TFrm_AA_OneQuery *Frm_AA_OneQuery1 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    bool mayChangeRights_ = false;
    bool rightsStarted_ = false;
    bool rightsLoaded_ = false;
    ChangeSet pending_; // built on the UI thread, saved by the worker
    EventFilterGuard filterGuard_{this}; // the last member: see eventfilterguard.h
};
