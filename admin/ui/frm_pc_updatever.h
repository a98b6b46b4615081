#pragma once
#include "core/net/updatecheck.h"
#include "shell/window/windowworkers.h"

#include <QDialog>
#include <QElapsedTimer>

#include <memory>

namespace Ui {
class TFrm_PC_UpdateVer;
}

// 在线升级: checks the maker's server for a newer build when shown, shows
// its change notes, and 立即升级 downloads the updater with its signature
// (admin/onlineupdate.h) with progress; after a good download the window
// and the main window close and the exit starts the updater. 取消 stops a
// download at once; during a download Esc and closing the window do nothing.
//
// The numbered controls of forms/TFrm_PC_UpdateVer.ui:
//   Image1 program icon   Image2 update picture   Image3 change-notes icon
//   Label18 footer links  BitBtn1 立即升级 / 立即检测 -> onUpgradeOrCheck
//   BitBtn2 取消 -> onCancel
class TFrm_PC_UpdateVer : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_PC_UpdateVer(QWidget *owner = nullptr);
    ~TFrm_PC_UpdateVer() override;

    int CheckResult = 0; // 0 check failed, 1 up to date, 2 a newer build exists

    void StartCheck();
    void onUpgradeOrCheck(); // 立即升级 / 立即检测
    void onCancel(); // 取消
    // The progress display: the announced length (-1 unknown) and the bytes
    // received, against the time since the download began.
    void ShowProgress(qint64 length, qint64 received);
    bool isBusy() const { return workers_.isBusy(); }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void ShowCheckResult(int result, const UpdateInfo &info);
    void BeginDownload();
    void SetDownloadState(int phase);
    void FinishDownload();
    bool downloading() const;

    std::unique_ptr<Ui::TFrm_PC_UpdateVer> ui;
    WindowWorkers workers_{this};
    QElapsedTimer downloadClock_;
    bool shownOnce_ = false;
    bool handedOver_ = false;
};

// Shows the window modally (the 在线升级 command).
void RunUpdateDialog(QWidget *owner);
// Starts the downloaded updater (the exit's last step) when its signature
// holds.
void StartDownloadedUpgrader();
