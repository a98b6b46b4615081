#pragma once
#include "core/db/memtable.h"
#include "shell/dialogs/workerdialog.h"
#include "sms/smsbatch.h"

#include <memory>

namespace Ui {
class TFrm_SM_Send2;
}
class DataGrid;
class QAction;

// 批量发送短信: one message for each selected row of another window's list,
// filled from the template of the source kind, shown in a list the operator
// may correct or thin out, and queued all together.
//
// The numbered controls of forms/TFrm_SM_Send2.ui:
//   SpeedButton2  导出 -> onExportRows
//   SpeedButton3  发送短信 -> onQueueAll
//   cxGrid1       grid
class TFrm_SM_Send2 : public WorkerDialog {
    Q_OBJECT
public:
    explicit TFrm_SM_Send2(QWidget *parent = nullptr);
    ~TFrm_SM_Send2() override;

    // Set by the opener before showing: the kind (3 receipt, 5 charge due,
    // 6 contract end, 7 birthday, 8 owner, 9 deposit: none) and its
    // selected rows in view order, taken on the UI thread.
    int SourceKind = 0;
    QList<SmsSourceRow> SourceRows;

    MemTable FDM_Master1; // the messages
    DataGrid *grid() const;
    QAction *deleteAction() const { return N8_; }

    void onQueueAll();   // 发送短信: queue all
    void onExportRows(); // 导出
    void onRemoveRows(); // 删除 from the list

    // The messages of the list as they stand (edits included).
    QList<BatchSms> ListedMessages() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ShowMessages(const QList<BatchSms> &messages);

    std::unique_ptr<Ui::TFrm_SM_Send2> ui;
    QAction *N8_ = nullptr;
    bool shown_ = false;
};

// The rows `grid` selects (the ticked ones, else the selected ones, in
// view order) as the batch window takes them: the key and the phone of the
// kind's columns of `table`. None for a kind without a source.
QList<SmsSourceRow> SelectedSmsSourceRows(const DataGrid *grid, const MemTable &table, int kind);
