#pragma once
#include "shell/window/windowworkers.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TFrm_Clt_UpdateLog;
}

// 升级日志: the maker's upgrade log (admin/upgradelog.h), read-only, its
// version headings emphasised and its web addresses clickable; before it, the
// entries of upgrades the database keeps that the file does not hold (read
// on a worker). An MDI child; Esc closes it.
//
// The numbered controls of forms/TFrm_Clt_UpdateLog.ui:
//   RichEdit1  text_ (textbrowser)
class TFrm_Clt_UpdateLog : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_Clt_UpdateLog(QWidget *parent = nullptr);
    ~TFrm_Clt_UpdateLog() override;

    // Reading the database's entries.
    bool isLoading() const { return workers_.running() > 0; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showText();
    std::unique_ptr<Ui::TFrm_Clt_UpdateLog> ui;
    QString text_;
    WindowWorkers workers_{this};
};
