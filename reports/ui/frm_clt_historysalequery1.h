#pragma once
#include "core/db/dataaccess.h"
#include "core/db/memtable.h"
#include "shell/window/listcontroller.h"

#include <QDialog>

#include <memory>

class QAction;
class SaleLines;

namespace Ui {
class TFrm_Clt_HistorySaleQuery1;
}

// 历史收据: every receipt of one house, valid and void, newest first, page by
// page, with the lines of the focused receipt; read-only but for the
// operation log. Opened modally by 业主历史收据 of the receipt entry, which
// sets the caption and BaseCondition before showing it.
//
// The numbered controls of forms/TFrm_Clt_HistorySaleQuery1.ui and of the menus made here:
//   N5             menu
//   N8             menu
//   N9             menu -> onShowOperationLog
//   Refresh1       menu
//   AID_Detail1    busy spinner
//   SpeedButton19  打印
//   Splitter2      splitter
//   StatusBar1     pager
//   cxGrid1        grid
//   cxGrid2        grid
class TFrm_Clt_HistorySaleQuery1 : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_HistorySaleQuery1(QWidget *parent = nullptr);
    ~TFrm_Clt_HistorySaleQuery1() override;

    MemTable FDM_Master1;
    MemTable FDM_Detail1;
    SqlCondition BaseCondition; // "a.houseid=?" with the house bound

    qint64 CurrentSaleId() const;
    ListController &list() { return list_; }
    SaleLines &lines() { return *lines_; }
    Ui::TFrm_Clt_HistorySaleQuery1 *form() const { return ui.get(); }
    QAction *action(const QString &name) const; // Refresh1, N8, N9, N5, MenuItem1
    bool isBusy() const;

    void onShowOperationLog(); // 操作日志

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<Ui::TFrm_Clt_HistorySaleQuery1> ui;
    ListController list_;
    SaleLines *lines_ = nullptr;
    bool shown_ = false;
};

// Shows the history of the request's house modally over `owner`.
void ShowHouseHistory(QWidget *owner, const SqlCondition &condition, const QString &caption);
