#pragma once
#include <QWidget>

class DataGrid;

// The "序号" column at the left of a DataGrid: the caption over it, the
// number of every data row beside it (the current row in maroon bold) and,
// with the check-box selection, a check box per data row and one in the
// caption that ticks or clears all. It does not scroll sideways.
class GridIndicatorBar : public QWidget {
    Q_OBJECT
public:
    explicit GridIndicatorBar(DataGrid *grid);
    void setPreferredWidth(int pixels) { preferred_ = pixels; }
    int widthFor(int rowCount) const; // wide enough for the largest number
    int headerHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QRect checkBoxRect(const QRect &cell) const;
    DataGrid *grid_;
    int preferred_ = 35;
};
