// A window's filter on its own children must not run once its members have
// started to go: a table shown by a child is destroyed after the window's
// `ui`, and its last signals still reach the child.
#include "shell/window/eventfilterguard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QWidget>

#include <memory>

namespace {

// Sends an event to a widget when it goes, as a model does to its view.
struct Announcer {
    QWidget *target = nullptr;
    ~Announcer()
    {
        if (target) {
            QEvent e(QEvent::EnabledChange);
            QCoreApplication::sendEvent(target, &e);
        }
    }
};

template <bool Guarded>
class Window : public QWidget {
public:
    explicit Window(int *filteredAfterUi) : seen_(filteredAfterUi)
    {
        ui = std::make_unique<QLineEdit *>(new QLineEdit(this));
        announcer.target = *ui;
        (*ui)->installEventFilter(this);
    }
    Announcer announcer;                 // declared before ui: destroyed after it
    std::unique_ptr<QLineEdit *> ui;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!ui)
            ++*seen_;
        return QWidget::eventFilter(watched, event);
    }

private:
    int *seen_;
    struct Empty {};
    std::conditional_t<Guarded, EventFilterGuard, Empty> guard_{make()};
    auto make()
    {
        if constexpr (Guarded)
            return static_cast<QObject *>(this);
        else
            return Empty{};
    }
};

TEST(EventFilterGuard, NoFilterRunsOnAHalfDestroyedWindow)
{
    int unguarded = 0, guarded = 0;
    delete new Window<false>(&unguarded);
    delete new Window<true>(&guarded);
    EXPECT_GT(unguarded, 0) << "the fixture must reproduce the late event";
    EXPECT_EQ(guarded, 0);
}

} // namespace
