#pragma once
#include <QObject>

#include <functional>

// Tells once when start-up has come to rest: the modal window (the login
// window; a message box does not count) has painted itself while enabled —
// its preparation done — and the event loop is about to wait for the user.
// Installed on the application object; removes itself when it has told.
class FirstIdleWatch : public QObject {
public:
    explicit FirstIdleWatch(std::function<void()> idle);
    ~FirstIdleWatch() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void aboutToBlock();

    std::function<void()> idle_;
    QMetaObject::Connection blockConnection_;
    bool painted_ = false;
};
