#pragma once
#include "core/db/memtable.h"
#include "shell/dialogs/workerdialog.h"

#include <memory>
#include <optional>

namespace Ui {
class TFrm_AA_PatchEdit1;
}

// 批量更新: the value a list's batch update writes to its ticked rows. The
// caller sets Mode (see charging/batchchoices.h), shows the dialog modally
// and reads the choice when Confirmed is 1. Modes 0 to 2 list the entries
// in use of a dictionary table, read on a worker, after an empty item
// (value 0) that clears the column; a failed read offers the empty item
// alone. The negative modes offer fixed items.
//
// The numbered controls of forms/TFrm_AA_PatchEdit1.ui:
//   BitBtn2  确定(&O) -> onAccept
//   BitBtn3  取消(&C) -> onCancel
//   Label4   名称：
class TFrm_AA_PatchEdit1 : public WorkerDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_PatchEdit1(QWidget *parent = nullptr);
    ~TFrm_AA_PatchEdit1() override;

    int Mode = 0;        // set before showing
    int Confirmed = 0;   // 1 after 确定
    int ChosenValue = 0;
    QString ChosenText;
    QString TableName, KeyField, Where;
    QString TextField; // the caller's display column of the chosen name; empty in the negative modes

    MemTable FDM_Master1; // the entries of the last read

    // Reads the entries of TableName on a worker and fills the list.
    void StartLoadChoices();
    void FillChoices(MemTable &rows);
    void onAccept(); // 确定
    void onCancel(); // 取消

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TFrm_AA_PatchEdit1> ui;
    bool shown_ = false;
};

// A chosen value: its value, its name and the caller's display column.
struct BatchChoice {
    int value = 0;
    QString text;
    QString textField;
};
// Shows the chooser in `mode` over `owner`; nothing when it was cancelled.
std::optional<BatchChoice> ChooseBatchValue(QWidget *owner, int mode);
