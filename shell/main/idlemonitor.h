#pragma once
#include <QObject>

#include <functional>

// Milliseconds of a monotonic clock started with the program.
qint64 MonotonicMs();

// Records the time of the operator's last key or mouse input, application
// wide, for the idle lock. The clock is injectable (milliseconds, monotonic).
class IdleMonitor : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;
    explicit IdleMonitor(QObject *parent = nullptr);
    ~IdleMonitor() override;

    void setClock(Clock clock);
    qint64 now() const { return clock_(); }
    // Whole seconds since the last input (or since the monitor started).
    qint64 idleSeconds() const;
    // Counts as an input now.
    void touch();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Clock clock_;
    qint64 lastInput_ = 0;
};

// The idle lock's test: on when idleMinutes > 0 and at least that many
// minutes have passed since the last input.
bool IdleLockDue(int idleMinutes, qint64 idleSeconds);
