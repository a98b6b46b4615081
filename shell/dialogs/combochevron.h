#pragma once
#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QWidget>

class QComboBox;

// The down arrow of a combo box that has a style sheet, drawn as a chevron in
// code. An arrow image named in the style sheet (`image: url(...)`) makes Qt
// open every image plugin it has to recognise the file; this one needs none.
// A child of the box over its drop-down button (the style sheet's
// QComboBox::drop-down, with no arrow image), transparent for the mouse.
class ComboChevron : public QWidget {
public:
    // size: the arrow's box in device-independent pixels, e.g. 12×8.
    ComboChevron(QComboBox *box, const QColor &color, QSize size);

    // The chevron alone on a transparent pixmap of that size at that ratio.
    static QPixmap Pixmap(QSize size, const QColor &color, qreal devicePixelRatio);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    QComboBox *box_;
    QColor color_;
    QSize size_;
};
