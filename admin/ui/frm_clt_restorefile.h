#pragma once
#include "admin/restore.h"
#include "shell/dialogs/workerdialog.h"

#include <functional>
#include <memory>

class QMenu;
class QTreeWidgetItem;

namespace Ui {
class TFrm_Clt_RestoreFile;
}

// 数据恢复: the operator picks a backup archive (.zip) or a database copy
// (.bak); it is checked and unpacked into T_Zip on a worker and its data
// file and print styles are listed, ticked. 恢复 puts the ticked ones back
// (after the version warning) on a worker, then the program restarts.
// The unpacked files stay in a folder of T_Zip the window holds (no backup
// or start of another instance empties it); closing the window removes it
// and empties T_Zip.
//
// The numbered controls of forms/TFrm_Clt_RestoreFile.ui and of the menus made here:
//   AutoResfreshPop1  menu
//   BitBtn1           退出(&C) -> onExit
//   BitBtn4           恢复(&O) -> onRestore
//   Image1            label
//   Image2            label
//   ListView1         tree
//   N4                反选 -> onInvertTicks
//   N16               全选 -> onTickAll
//   N18               全清 -> onClearTicks
//   SpeedButton2      删除 -> onDeleteTickedBackups
class TFrm_Clt_RestoreFile : public WorkerDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_RestoreFile(QWidget *owner = nullptr);
    ~TFrm_Clt_RestoreFile() override;

    QString BackupFile;               // the chosen backup
    QList<FoundBackupFile> FoundFiles; // what the last check found
    QStringList SkippedEntries;       // what it skipped, and why (told after the check and the restore)
    QString FillError;                // of the last list fill

    void SpBtAddClick();          // 选择备份文件
    void onDeleteTickedBackups(); // 删除 (the ticked rows)
    void onTickAll();             // 全选
    void onClearTicks();          // 全清
    void onInvertTicks();         // 反选
    void onRestore();             // 恢复(&O)
    void onExit();                // 退出(&C)

    // Checks a backup file on a worker and lists what it holds.
    void StartCheckBackup(const QString &backupFile);

protected:
    void done(int result) override;

private:
    void FillFileList();
    void StartRestore(const QList<FoundBackupFile> &ticked);
    void RestartProgram();
    QList<FoundBackupFile> tickedFiles() const;
    void setAllTicks(const std::function<Qt::CheckState(Qt::CheckState)> &tick);
    void recolourRows();

    // Let go of the unpacked files (their folder goes with them).
    void dropUnpacked();

    std::unique_ptr<Ui::TFrm_Clt_RestoreFile> ui;
    QMenu *AutoResfreshPop1 = nullptr;
    // The folder of T_Zip the last check unpacked into, held from the check
    // until the window closes, the next check or a failed restore.
    std::shared_ptr<const HeldWorkFolder> unpacked_;
};

// Shows the window modally (the 恢复数据 command) and destroys it.
void RunRestoreDialog(QWidget *owner);

// After a successful restore the window closes and this step runs (the SMS
// sender is stopped already): it ends this run's message loops without the
// exit question or the exit backup and asks the entry function to start the
// program anew once this run has let go of the folder (gRestartRequested).
// Replaceable for tests; an empty step restores the real one.
void SetProgramRestartStep(std::function<void()> step);
