#pragma once
#include "core/db/memtable.h"
#include "shell/window/listcontroller.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFrm_Clt_OpLog;
}

// 操作日志: the operation-log rows of one record (billid and logflag), in the
// order they were written; 导出 exports them. Read-only, no right of its own.
//
// The numbered controls of forms/TFrm_Clt_OpLog.ui:
//   cxGrid1  grid
class TFrm_Clt_OpLog : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_OpLog(QWidget *owner = nullptr);
    ~TFrm_Clt_OpLog() override;

    int BillId = 0;
    int LogFlag = 0;
    MemTable FDM_Master1;
    ListController &list() { return list_; }

private:
    std::unique_ptr<Ui::TFrm_Clt_OpLog> ui;
    ListController list_{this, FDM_Master1};
};

// Shows the operation log of one record modally (ShowBillOpLog).
void RunBillOpLog(int billId, int logFlag);
