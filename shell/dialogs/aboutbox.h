#pragma once
#include <QDialog>

namespace Ui {
class TFrm_About;
}

// 关于我们: the program's banner, its version line and the maker's lines and
// web address (a click copies it and opens it in the web browser).
//
// The numbered controls of forms/TFrm_About.ui:
//   Image1  label
class TFrm_About : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_About(QWidget *parent = nullptr);
    ~TFrm_About() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::TFrm_About *ui;
};

// "V22.1(Build2023081801)[A6-S1]" for this program.
QString VersionLabelText();
