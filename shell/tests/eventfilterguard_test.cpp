// A window's filter on its own children must not run once its members have
// started to go: a table shown by a child is destroyed after the window's
// `ui`, and its last signals still reach the child.
#include "shell/window/eventfilterguard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QWidget>

namespace {

// What the test sees, kept outside the window: nothing is read from a member
// once its destructor has run (a released build may drop the stores a
// destructor makes to its own object).
struct Trace {
    bool membersGoing = false; // set when the window's first member goes
    int filteredAfterThat = 0;
};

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

// Marks in the trace that the members have started to go.
struct Tripwire {
    Trace *trace;
    ~Tripwire() { trace->membersGoing = true; }
};

template <bool Guarded>
class Window : public QWidget {
public:
    explicit Window(Trace *trace) : trace_(trace), tripwire_{trace}
    {
        auto *edit = new QLineEdit(this);
        announcer_.target = edit;
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (trace_->membersGoing)
            ++trace_->filteredAfterThat;
        return QWidget::eventFilter(watched, event);
    }

private:
    Trace *const trace_;     // a plain pointer: no destructor, never changed
    Announcer announcer_;    // destroyed after the tripwire: its event comes late
    Tripwire tripwire_;      // destroyed just after the guard, before the announcer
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
    Trace unguarded, guarded;
    delete new Window<false>(&unguarded);
    delete new Window<true>(&guarded);
    EXPECT_TRUE(unguarded.membersGoing && guarded.membersGoing);
    EXPECT_GT(unguarded.filteredAfterThat, 0) << "the fixture must reproduce the late event";
    EXPECT_EQ(guarded.filteredAfterThat, 0);
}

} // namespace
