#pragma once
#include <QWidget>

class DataGrid;

// The footer of a DataGrid: under each column the texts of its summaries
// over all rows ("合计" in the first column when it has none), in red bold,
// following the columns' widths and the sideways scrolling. A total is
// never shown in part: one too wide for its column shows the mark "…" and
// its whole value as the tip (the grid widens a column to its total where
// it can, see DataGrid::fitFooterTotals).
class GridFooterBar : public QWidget {
    Q_OBJECT
public:
    explicit GridFooterBar(DataGrid *grid);
    int barHeight() const;
    // The width a column needs to show its footer whole (0 without one).
    int neededWidth(int column) const;
    // What the footer shows under a column: its text, or the mark.
    QString shownText(int column) const;
    // Where the footer of a column lies in the bar.
    QRect cellRect(int column) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QFont footerFont() const;
    DataGrid *grid_;
};
