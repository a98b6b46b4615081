#pragma once
#include "shell/window/eventfilterguard.h"
#include "core/db/memtable.h"
#include "receipts/lineamount.h"
#include "receipts/receiptprefill.h"
#include "shell/window/windowworkers.h"

#include <QWidget>

#include <functional>
#include <memory>

class ListedRowsPanel;
class QAction;
class QMenu;
class TFrm_AA_OneQuery;
class TFrm_AA_TwoQuery;

namespace Ui {
class TFrm_SS_SaleInfo1;
}

// The receipt entry frame: the header of one receipt in its controls and its
// lines in FDM_Detail1 (the receipt line table with the amount rule) shown
// in the line grid. Hosted by the add window (new receipts, EditMode 0) and
// the edit window (a saved receipt, EditMode 1); the host sets the mode (and
// SaleId, ViewOnly) and calls PrepareReceipt.
//
// The numbered controls of forms/TFrm_SS_SaleInfo1.ui and of the menus made here:
//   DetailPop1       menu
//   N1               表格列配置 (menu)
//   N3               新增一行 (menu)
//   N4               插入一行 (menu)
//   N5               删除一行 (menu)
//   N7               导出明细到文件 (menu)
//   N8               导出收款信息到粘贴板 (menu)
//   N11              批量选择收费项目 (menu)
//   N13              删除全部行 (menu)
//   BitBtn1          保存(&S)
//   BitBtn3          退出(&C)
//   BitBtn4          新单(&N)
//   CheckBox1        打印单据
//   DateTimePicker1  开单日期 (date)
//   Edit1            单据编号 (box)
//   Edit2            备注 (list)
//   Edit3            联系电话 (box)
//   Edit4            押金余额 (box)
//   Edit5            联系人 (box)
//   Edit6            楼层 (box)
//   Edit7            单元 (box)
//   Edit8            面积 (box)
//   Edit9            物业状态 (box)
//   GridPanel1       panel
//   Label1           门牌号：
//   Label8           收款方式：
//   Label14          单元：
//   Label17          收费区间：
//   Label18          业务部门：
//   Label23          开单日期：
//   Label29          打印样式：
//   Label30          单据编号：
//   cxGrid2          grid
class TFrm_SS_SaleInfo1 : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_SS_SaleInfo1(QWidget *parent = nullptr);
    ~TFrm_SS_SaleInfo1() override;

    int EditMode = 0;   // 0 new receipt, 1 modify a saved one
    int ViewOnly = 0;   // non-zero: read-only
    int SaleId = 0;     // the receipt shown; 0 for a new one
    int Saved = 0;      // 1 once a modification was saved
    double TotalAmount = 0;
    QString SavedBillCode;

    MemTable FDM_Master1; // modify mode: the receipt's row of the receipt view
    MemTable FDM_Detail1; // the lines

    // Applies the settings and loads the header and the lines of the mode:
    // a fresh receipt (next number, defaults, pending pre-fill) or the saved
    // one. The pre-fill requests are taken here, on the UI thread.
    void PrepareReceipt();
    void ApplyNewReceiptDefaults(const QString &billCode);
    void ShowReceiptHeader();
    // The grid layout and the lines (of SaleId) again; then `prefill`.
    void StartLoadReceiptLines(const PrefillRequests &prefill = {});
    void StartLoadLabelCaptions();
    void SetBusy(bool busy, int focusMode);
    // The activity indicators of the header load and of the label captions.
    void ShowHeaderIndicator(bool flag);
    void ShowLabelIndicator(bool flag);
    void ShowSaveMessage(const QString &text);
    void InitChargeItemLookup();
    void FillHeaderFromSource(const MemTable &source, int kind);
    void AppendLinesFromSource(const MemTable &source, int kind);

    // The line commands (the popup menu's items and the buttons).
    void AddLine();
    void InsertLine();
    void DeleteLine();
    void DeleteAllLinesAsked();
    void BatchPickChargeItems();
    void ShowHouseHistory();
    void OpenLineGridConfig();
    void NewReceiptAsked();
    // 导出明细到文件: the line grid as shown, to a file the operator names.
    void ExportLinesToFile();
    // 导出收款信息到粘贴板: the payment notice on the clipboard.
    void CopyPaymentText();
    // The payment notice of what the frame shows (saved or not); recomputes
    // TotalAmount from the lines.
    QString BuildPaymentText();
    void SaveClicked();
    // Checks the receipt on the UI thread and saves it on a worker from a
    // snapshot of the header and the lines; the frame stays disabled until
    // the next receipt is ready (a new receipt) or the window closes (a
    // modification). A failure is shown and everything stays for the next
    // 保存.
    void SaveReceipt();

    // Whether the frame is still preparing a receipt or working.
    bool isLoading() const;
    // Whether a save runs (its window does not close meanwhile: a question
    // of the save may be open over it).
    bool isSaving() const { return saving_; }
    QMenu *detailMenu() const { return DetailPop1; }
    TFrm_AA_TwoQuery *twoColumnLookup() const { return Frm_AA_TwoQuery1; }
    TFrm_AA_OneQuery *oneColumnLookup() const { return Frm_AA_OneQuery1; }
    // What an upgrade listed of the rows the lines pay (shown on the house pick).
    ListedRowsPanel *listedRows() const { return listedRows_; }
    // The strip shows the marks of the house picked and the rows its lines pay.
    void showListedRows();

    // Prints the just saved receipt (SaleId) on the style: previewed or
    // printed as the operator's preview flag says; a refusal is shown.
    // Prepared and counted on the workers; `then` runs once it was shown.
    void PrintSavedReceipt(int printCfgId, std::function<void()> then = {});
    // The batch charge-item picker (F2) on the frame's lines: the charge-item
    // picker, which adds the ticked items not yet on the receipt. Emptied,
    // F2 says that the function is not installed.
    static std::function<void(QWidget *owner, MemTable &lines)> &BatchPicker();

signals:
    // 退出, and a saved modification: the host window closes.
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpLookups();
    void setUpEnterChain();
    void setUpMenu();
    void applySettingsLook();
    void lockForViewing(bool locked);
    void buildLineColumns(const MemTable &layout, const MemTable &remarks);
    // The print styles offered in BoxPrintStyle (all kinds, defaults first):
    // read on a worker, shown keeping the chosen style where it is still there.
    void ShowPrintStyleChoices(const MemTable &styles);
    LineHeaderTexts headerTexts() const;

    std::unique_ptr<Ui::TFrm_SS_SaleInfo1> ui;
    TFrm_AA_TwoQuery *Frm_AA_TwoQuery1 = nullptr;
    TFrm_AA_OneQuery *Frm_AA_OneQuery1 = nullptr;
    QMenu *DetailPop1 = nullptr;
    ListedRowsPanel *listedRows_ = nullptr;
    QAction *N1 = nullptr, *N3 = nullptr, *N4 = nullptr, *N5 = nullptr, *N13 = nullptr, *N11 = nullptr,
            *N7 = nullptr, *N8 = nullptr;
    MemTable FDM_LabelCfg;
    bool locked_ = false;
    bool saving_ = false; // SaveReceipt's work runs
    bool preparing_ = false; // from PrepareReceipt until the lines are loaded
    bool resetting_ = false; // a saved receipt's frame stays disabled until the next one is ready
    QString proposedBillCode_; // the next number fetched for a new receipt
    WindowWorkers workers_{this};
    EventFilterGuard filterGuard_{this}; // the last member: see eventfilterguard.h
};
