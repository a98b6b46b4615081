#pragma once
#include <QWidget>

class QGraphicsView;

// A ruler in mm along the top or the left of the design view; it follows the
// view's zoom and scrolling.
class Ruler : public QWidget {
public:
    Ruler(Qt::Orientation orientation, QGraphicsView *view, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation orientation_;
    QGraphicsView *view_;
};
