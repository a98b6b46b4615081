#pragma once
#include <QObject>

class QLabel;

// Keeps a label's picture in full colour while its window is disabled. A
// disabled QLabel draws its pixmap greyed, converting every pixel on each
// paint; artwork such as the login banner is no control, and a window that
// is disabled only while it prepares would flash grey for that moment.
// Owned by the label.
class FullColourPixmap : public QObject {
public:
    explicit FullColourPixmap(QLabel *label);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *label_;
};
