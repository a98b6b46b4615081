#pragma once
#include <QTimer>
#include <QWidget>

// A busy spinner: a ring of sectors whose bright sector goes round while
// animating. Hidden sectors cost nothing when stopped.
class ActivityIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ActivityIndicator(QWidget *parent = nullptr);
    void start();
    void stop();
    bool isAnimating() const { return timer_.isActive(); }
    void setColor(const QColor &c) { color_ = c; update(); }
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer timer_;
    QColor color_ = Qt::white;
    int step_ = 0;
};
