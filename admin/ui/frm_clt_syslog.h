#pragma once
#include "core/db/memtable.h"
#include "shell/grid/gridcolumn.h"
#include "shell/window/listcontroller.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TFrm_Clt_SysLog;
}

// The columns of the operation log lists (系统日志, 操作日志): 操作员,
// 操作时间, 单据编号, 事件.
QVector<GridColumn> OperationLogColumns();

// 系统日志: the operation log xt_log, newest first, under the period tree
// and a keyword over the bill code, the time, the event and the operator,
// page by page; 删除 takes the ticked rows. An MDI child on the list base.
//
// The numbered controls of forms/TFrm_Clt_SysLog.ui:
//   SpeedButton3  查询
//   Splitter1     splitter
//   TreeView1     tree
class TFrm_Clt_SysLog : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_Clt_SysLog(QWidget *parent = nullptr);
    ~TFrm_Clt_SysLog() override;

    MemTable FDM_Master1;
    ListController &list() { return list_; }

private:
    std::unique_ptr<Ui::TFrm_Clt_SysLog> ui;
    ListController list_{this, FDM_Master1};
};
