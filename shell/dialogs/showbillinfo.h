#pragma once
#include <QDialog>

namespace Ui {
class TFrm_Clt_ShowBillInfo;
}

// The dialog that lists the records a batch operation failed to process:
// "以下为失败的记录：" over a read-only text, and 退出.
//
// The numbered controls of forms/TFrm_Clt_ShowBillInfo.ui:
//   BitBtn3  退出(&C)
//   Memo1    text box
class TFrm_Clt_ShowBillInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_ShowBillInfo(QWidget *parent = nullptr);
    ~TFrm_Clt_ShowBillInfo() override;
    void addText(const QString &text); // appended to Memo1
    QString text() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::TFrm_Clt_ShowBillInfo *ui;
};

// One line of a failure list: "序号" + position (from 1) + "：" + message,
// ended by CR LF; the house and charge-item batch changes write "序号：".
QString FailedRecordLine(int position, const QString &message, bool colonAfterPrefix = false);

// Shows the dialog modally over owner with the lines, then frees it.
void ShowFailedRecords(QWidget *owner, const QString &lines);
