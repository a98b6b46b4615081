#pragma once
#include "core/db/memtable.h"
#include "shell/window/windowworkers.h"

#include <QDialog>

namespace Ui {
class TFrm_Clt_GridCfg;
}

// 表格列配置: the logged-in operator renames, resizes, reorders, shows and
// hides the columns of one grid for themselves. Saving stores the rows as
// the operator's own layout; 恢复默认列配置 removes it. Loads, saves and
// restores run on workers behind the busy window.
//
// The numbered controls of forms/TFrm_Clt_GridCfg.ui:
//   BitBtn1       保存(&S) -> onSaveLayout
//   BitBtn3       退出(&C)
//   SpeedButton7  恢复默认列配置 -> onRestoreDefaultLayout
//   cxGrid1       grid
class TFrm_Clt_GridCfg : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_GridCfg(QWidget *parent = nullptr);
    ~TFrm_Clt_GridCfg() override;

    void setGridName(const QString &name) { gridName_ = name; }
    QString gridName() const { return gridName_; }
    // 1 after a successful save or a confirmed restore, else 0.
    int changedFlag() const { return changed_; }
    QString layoutKind() const { return kind_; }
    bool isBusy() const { return workers_.isBusy(); }

    MemTable FDM_Master1; // the layout rows being edited

    // Every way of closing ends here; work still running is cancelled.
    void done(int result) override;

signals:
    void loadFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void load();
    void onSaveLayout();
    void onRestoreDefaultLayout();
    void takeLoaded(MemTable &loaded, const QString &kind);
    void commitPendingEdit();
    void afterWrite(const QString &result, const QString &success);

    Ui::TFrm_Clt_GridCfg *ui;
    QString gridName_;
    QString kind_;
    int changed_ = 0;
    bool shownOnce_ = false;
    WindowWorkers workers_{this};
};

// Opens the editor for a grid when the operator holds right 0102203 (else
// says why not) and answers 1 when a save or a restore happened.
int OpenGridConfig(const QString &gridName, QWidget *parent = nullptr);
