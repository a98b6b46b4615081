#pragma once
#include "shell/window/windowworkers.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TFrm_Clt_FrxExport1;
}

// 导出打印图片: the print style, the file type and the folder of a receipt
// picture export. It only collects them into gExportImageConfirmed,
// gExportImageStyleId, gExportImageFormat and gExportImageDir; the caller
// starts ExportPrintImages when it confirmed.
//
// The numbered controls of forms/TFrm_Clt_FrxExport1.ui:
//   BitBtn2  确定(&O) -> onAccept
//   BitBtn3  退出(&C)
class TFrm_Clt_FrxExport1 : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_FrxExport1(QWidget *parent = nullptr);
    ~TFrm_Clt_FrxExport1() override;

    // The folder browser (the chosen folder, "" when cancelled); tests replace it.
    static std::function<QString(QWidget *parent, const QString &start)> &FolderChooser();

    void Edit_OldPathPropertiesButtonClick();
    void onAccept();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadStyles();

    std::unique_ptr<Ui::TFrm_Clt_FrxExport1> ui;
    WindowWorkers workers_{this};
    bool loaded_ = false;
};
