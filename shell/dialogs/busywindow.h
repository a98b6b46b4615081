#pragma once
#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

// A small busy window of a modal dialog: a turning wheel and the wait text,
// centred over the dialog, which is disabled while it shows. The dialog owns
// it (so it exists before the main window's shared one does).
class DialogBusyWindow : public QWidget {
    Q_OBJECT
public:
    explicit DialogBusyWindow(QWidget *dialog);
    // Shows the text over the dialog and disables the dialog.
    void start(const QString &text);
    // Hides itself and enables and focuses the dialog.
    void stop();
    bool isRunning() const { return running_; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> dialog_;
    QLabel *label_ = nullptr;
    QTimer *timer_ = nullptr;
    int angle_ = 0;
    bool running_ = false;
};
