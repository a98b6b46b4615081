#pragma once
#include "core/db/memtable.h"
#include "shell/dialogs/workerdialog.h"

#include <memory>

namespace Ui {
class TFrm_Clt_SM_Send1;
}

// 发送短信: one free text to a list of mobile numbers (one a line, a contact
// after a comma), typed, pasted or imported from a text file, the text
// typed or taken from the common phrases; 发送(&S) queues a message for each
// valid number. The window stays open; after a queueing the text is
// emptied and the numbers stay.
//
// The numbered controls of forms/TFrm_Clt_SM_Send1.ui:
//   BitBtn1       退出(&C)
//   BitBtn4       发送(&S) -> onSend
//   RichEdit1     readAll (text box)
//   RichEdit2     index (text box)
//   SpeedButton2  清空号码
//   SpeedButton3  清空内容
//   SpeedButton4  导入文本 -> onImportText
class TFrm_Clt_SM_Send1 : public WorkerDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_SM_Send1(QWidget *parent = nullptr);
    ~TFrm_Clt_SM_Send1() override;

    MemTable FDM_Master1; // the phrases

    void onSend();       // 发送(&S)
    void onImportText(); // 导入文本 (asks for the file)
    // Replaces the number list with the lines of a text file, read on a
    // worker under the busy window (ReadSmsNumberFile); one that cannot be
    // read, is too large, has a line too long for the list (numbers run
    // together on one line) or is no regular file is refused with a message
    // and the list stays.
    void ImportTextFile(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FillPhraseList();

    std::unique_ptr<Ui::TFrm_Clt_SM_Send1> ui;
    bool shown_ = false;
};
