#pragma once
#include <QDialog>

#include <memory>

namespace Ui {
class TFrm_Clt_CalcformulaEdit1;
}

// 收费公式: composes the text of a charge formula with buttons for the
// operators, the brackets and the six variable names (inserted at the caret,
// over a selection). 确定(&O) checks the characters of a changed text
// (CheckFormulaCharacters) and closes with Confirmed set; 取消(&C) and Esc
// close without it. The text is never computed here.
//
//   TFrm_Clt_CalcformulaEdit1 f(this);
//   f.setFormula(current);
//   f.exec();
//   if (f.Confirmed == 1) use(f.formula());
//
// The numbered controls of forms/TFrm_Clt_CalcformulaEdit1.ui:
//   BitBtn1    确定(&O) -> onAccept
//   BitBtn2    取消(&C)
//   GroupBox1  运算符 (group)
//   GroupBox2  变量 (group)
//   RichEdit1  text (text box)
class TFrm_Clt_CalcformulaEdit1 : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_CalcformulaEdit1(QWidget *parent = nullptr);
    ~TFrm_Clt_CalcformulaEdit1() override;

    // The formula box's text (put in before showing).
    void setFormula(const QString &text);
    // The box's text trimmed at both ends (TrimBlanks): what the opener takes.
    QString formula() const;

    int Confirmed = 0;      // 1 once 确定 succeeded
    QString LastInserted;   // the caption of the last button inserted
    QString TextAtShow;     // the box's text when the dialog was shown

    // An operator, bracket or variable button: its caption at the caret.
    void InsertButtonText(const QString &text);
    void onAccept(); // 确定(&O)

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TFrm_Clt_CalcformulaEdit1> ui;
};
