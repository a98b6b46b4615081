#pragma once
#include <QWidget>

class DataGrid;

// The footer of a DataGrid: under each column the texts of its summaries
// over all rows ("合计" in the first column when it has none), in red bold,
// following the columns' widths and the sideways scrolling.
class GridFooterBar : public QWidget {
    Q_OBJECT
public:
    explicit GridFooterBar(DataGrid *grid);
    int barHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DataGrid *grid_;
};
