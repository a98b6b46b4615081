#pragma once
#include "core/db/memtable.h"
#include "shell/window/listcontroller.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TFrm_Clt_SM_Query1;
}

// 短信查询: the messages of the queue and their history, newest first, by
// period and keyword, page by page; administrators delete chosen ones (a
// queued message deleted is never sent).
//
// The numbered controls of forms/TFrm_Clt_SM_Query1.ui:
//   Edit1         box
//   SpeedButton3  查询
//   Splitter1     splitter
//   StatusBar1    pager
//   TreeView1     tree
//   cxGrid1       grid
class TFrm_Clt_SM_Query1 : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_Clt_SM_Query1(QWidget *parent = nullptr);
    ~TFrm_Clt_SM_Query1() override;

    MemTable FDM_Master1;
    ListController &list() { return list_; }

    void SpBtDelClick(); // 删除

private:
    std::unique_ptr<Ui::TFrm_Clt_SM_Query1> ui;
    ListController list_{this, FDM_Master1};
};
