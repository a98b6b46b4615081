#pragma once
// A window that watches its own child widgets through eventFilter() reads
// its members there (the `ui` pointers, tables). Members die before the
// QWidget base deletes the children, and a table or model going away still
// sends events to the widgets that show it; the filter would then run on a
// half-destroyed window. Declared as the window's LAST member, this guard is
// destroyed first and takes the window's filter off every descendant.

#include <QObject>

class EventFilterGuard {
public:
    explicit EventFilterGuard(QObject *owner) : owner_(owner) {}
    EventFilterGuard(const EventFilterGuard &) = delete;
    EventFilterGuard &operator=(const EventFilterGuard &) = delete;
    ~EventFilterGuard()
    {
        for (QObject *child : owner_->findChildren<QObject *>())
            child->removeEventFilter(owner_);
    }

private:
    QObject *owner_;
};
