/*
 * Declares the designer's property panel, a widget tied to one DesignerDocument that shows either
 * one object, named by an ObjectRef, or one band, by index. Edits go through applyObject or
 * applyBand as a change function plus a caption, and text editing is passed to the owner through
 * editTextRequested instead of being done here.
 */
#pragma once
#include "receipts/ui/designer/designerdocument.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The property panel: what the selected object (or band) looks like, in
// words and millimetres a clerk knows. Every change is one undo step.
class PropertyPanel : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPanel(DesignerDocument *doc, QWidget *parent = nullptr);

    void showObject(const ObjectRef &ref); // invalid ref: nothing selected
    void showBand(int band);
    void refresh();

signals:
    void editTextRequested(const ObjectRef &ref);

private:
    void build();
    // Takes the edit as a function over the object and a caption naming the step; applyBand below
    // is the same for the shown band.
    void applyObject(const std::function<void(report::ReportObject &)> &change, const QString &what);
    void applyBand(const std::function<void(report::Band &)> &change, const QString &what);
    QPushButton *colorButton(const QString &name);
    void setButtonColor(QPushButton *b, qint64 tcolor, bool allowNone);

    DesignerDocument *doc_;
    ObjectRef ref_;
    // Starts at -1, which is no band index.
    int band_ = -1;
    bool updating_ = false;

    QLabel *title_;
    QGroupBox *geometryBox_, *textBox_, *fontBox_, *cellBox_, *frameBox_, *bandBox_;
    QLineEdit *name_;
    QDoubleSpinBox *left_, *top_, *width_, *height_;
    QLineEdit *text_;
    QToolButton *textEdit_;
    QComboBox *fontName_;
    QDoubleSpinBox *fontSize_;
    QToolButton *bold_, *italic_, *underline_;
    QPushButton *fontColor_;
    QComboBox *hAlign_, *vAlign_;
    QCheckBox *wordWrap_, *hideZeros_, *visible_;
    QComboBox *formatKind_, *formatStr_;
    QCheckBox *frameLeft_, *frameRight_, *frameTop_, *frameBottom_;
    QDoubleSpinBox *frameWidth_;
    QPushButton *frameColor_, *fill_;
    QDoubleSpinBox *bandHeight_;
    QComboBox *bandDataSet_;
    QCheckBox *bandReprint_, *bandVisible_;
};
