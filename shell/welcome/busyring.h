#pragma once
#include <QWidget>

class QTimer;

// A small activity indicator: a ring of sectors whose bright sector turns
// while it is animated. Hidden while it is not.
class BusyRing : public QWidget {
    Q_OBJECT
public:
    explicit BusyRing(QWidget *parent = nullptr);
    void start(); // shows and animates
    void stop();  // stops and hides
    bool isAnimating() const;
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *timer_;
    int step_ = 0;
};
