#pragma once
#include "shell/window/eventfilterguard.h"
#include "core/db/memtable.h"
#include "core/save/changeset.h"
#include "receipts/housestate.h"
#include "receipts/listedrows.h"
#include "shell/window/editordialog.h"

#include <memory>

class QLabel;

class CategoryPopupPanel;
class TFrm_AA_OneQuery;
class TFrm_AA_TwoQuery;

namespace Ui {
class TFrm_AA_HouseEdit1;
}

// The house and owner editor "业主资料": the owner's data on 基本信息 and the
// house's fixed charge items on 固定收费项目, saved together in one change
// set (SaveHouse). Opened modally by the house list (新增, 修改) and by the
// house lookup's 新增 (see OpenHouseEditor below).
//
// The numbered controls of forms/TFrm_AA_HouseEdit1.ui:
//   Edit1 业主姓名   Edit2 助记码   Edit3 门牌号   Edit7 联系电话
//   Edit9 联系人     Edit11 微信    Edit12 身份证号 -> onIdCardLeft (fills 出生日期)
//   Edit13 邮箱      Edit14 QQ      Edit4 面积   Edit5 单元   Edit6 楼层
//   Edit_D1 交房日期  Edit_D2 装修起始  Edit_D3 装修结束  Edit_D4 入住日期
//   Edit_D5 出生日期  Edit_D6 合同起始  Edit_D7 合同截止
//   Memo1 备注   CheckBox1 停用标志   Label20–22 面积/单元/楼层 captions
//   PageControl1 the two pages: TabSheet1 基本信息, TabSheet2 固定收费项目
//   GridPanel1, GridPanel2 field panels   cxGrid2 the house's charge items
//   SpeedButton1 添加 -> onAddChargeItem   SpeedButton3 删除 -> onDeleteChargeItem
//   BitBtn1 保存新增   BitBtn2 保存退出   BitBtn3 取消退出 (the editor base's buttons)
class TFrm_AA_HouseEdit1 : public EditorDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_HouseEdit1(QWidget *parent = nullptr);
    ~TFrm_AA_HouseEdit1() override;

    // Set by the opener before showing.
    int OpenMode = 0;         // 0 a new house, 1 the house of the list's current row
    int DefaultTypeId = 0;    // the category a new house starts with (0: none)
    QString DefaultTypeName;  // its name
    QString PresetName;       // the owner name of the first new house (used once)
    // The opener's list (its current row names the house; a saved house is
    // copied into it).
    void setListView(MemTable *table, DataGrid *grid)
    {
        setTarget(table, grid);
        listGrid_ = grid;
    }

    qint64 HouseId = 0; // the edited house; after an insert the new key; 0 for a new one
    int SaveMode = 0;   // 0 保存新增, OpenMode + 1 保存退出 (0 and 1 insert, 2 updates)
    bool Saved = false; // a save succeeded

    MemTable FDM_Detail1; // the house's charge items, with their change log
    // What an upgrade listed of the house's rows, as shown under them ("" none).
    QString listedRowsText() const;

    Ui::TFrm_AA_HouseEdit1 *form() const { return ui.get(); }
    CategoryPopupPanel *categoryPanel() const { return PL_TreeView; }
    TFrm_AA_OneQuery *houseStatusLookup() const { return oneQuery_; }
    TFrm_AA_TwoQuery *chargeItemLookup() const { return twoQuery_; }

    // The commands (buttons and keys call them; tests too).
    void onAddChargeItem(); // 添加(&A): a new charge-item row
    void onDeleteChargeItem(); // 删除(&D): the current row, after asking
    void onIdCardLeft();
    // Drops the 收费编号 lookup down on the current row's cell.
    void OpenChargeItemLookup();
    // Loads (again) the categories of the 类别 drop-down and the charge items
    // of HouseId.
    void StartLoadHouseTypes();
    void StartReloadChargeItems();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool checkBeforeSave(EditorDialog::SaveMode mode) override;
    QString saveRecord(const EditorValues &values, EditorDialog::SaveMode mode, MemTable &saved) override;
    void afterShowRecord(bool fill) override;
    void afterSave(EditorDialog::SaveMode mode) override;

private:
    void ShowListedRows(qint64 house);
    void ConfirmListedRows();
    QWidget *listedStrip_ = nullptr; // the marks and 已核对
    QLabel *listedRows_ = nullptr;
    QList<ListedHouseRow> listedMarks_;
    void SizeToShowEveryChargeItemColumn();
    void setUpChargeItemGrid();
    void SetGridBusy(bool busy);

    std::unique_ptr<Ui::TFrm_AA_HouseEdit1> ui;
    CategoryPopupPanel *PL_TreeView = nullptr; // the 类别 drop-down
    TFrm_AA_OneQuery *oneQuery_ = nullptr;
    TFrm_AA_TwoQuery *twoQuery_ = nullptr;
    DetailChanges pendingItems_; // taken on the UI thread before the save worker starts
    QList<EditedHouseItem> pendingEdits_; // the rows whose reading or paid-up date the clerk changed
    DataGrid *listGrid_ = nullptr;
    bool shownOnce_ = false;
    EventFilterGuard filterGuard_{this}; // the last member: see eventfilterguard.h
};

// How the house editor is opened (the house list's 新增 and 修改, the house
// lookup's 新增).
struct HouseEditorRequest {
    int openMode = 0;            // 0 a new house, 1 the house of the list's current row
    MemTable *list = nullptr;    // the opener's rows: the saved house is copied there
    DataGrid *grid = nullptr;    // the grid that shows them (its current row names the house)
    int defaultTypeId = 0;       // category of a new house (0: none)
    QString defaultTypeName{};
    QString presetName{};        // owner name of the first new house
    bool hideSaveNew = false;    // 修改 offers no 保存新增
};
// Shows the editor modally owned by `owner`; true when a save succeeded.
bool OpenHouseEditor(QWidget *owner, const HouseEditorRequest &request);
