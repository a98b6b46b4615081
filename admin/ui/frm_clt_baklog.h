#pragma once
#include "core/db/memtable.h"
#include "shell/window/listcontroller.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFrm_Clt_BakLog;
}

// 备份日志: the backups recorded in xt_baklog, newest first, under the period
// tree, page by page; 删除 takes the ticked rows with their backup files
// (the rules are in admin/backuplog.h), 刷新 (F5) and 导出数据 are on the
// grid's menu. Runs on the list base (shell/window/listcontroller.h).
//
// The numbered controls of forms/TFrm_Clt_BakLog.ui:
//   PagerBar1  pager
//   Splitter1  splitter
//   TreeView1  tree
//   cxGrid1    grid
class TFrm_Clt_BakLog : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_BakLog(QWidget *owner = nullptr);
    ~TFrm_Clt_BakLog() override;

    MemTable FDM_Master1;
    ListController &list() { return list_; }

private:
    std::unique_ptr<Ui::TFrm_Clt_BakLog> ui;
    ListController list_{this, FDM_Master1};
};

// Shows the window modally (the 备份日志 command).
void RunBackupLogDialog(QWidget *owner);
