#pragma once
#include "receipts/report/template.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

// Paper size (presets for the usual receipt forms, or custom), orientation
// and the four margins, all in mm.
class PageSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit PageSetupDialog(const report::ReportPage &page, QWidget *parent = nullptr);
    report::ReportPage page() const;

private:
    void presetChosen(int index);
    void orientationChanged(bool landscape);

    report::ReportPage page_;
    QComboBox *preset_;
    QDoubleSpinBox *width_, *height_, *left_, *right_, *top_, *bottom_;
    QRadioButton *portrait_, *landscape_;
};
