/*
 * Stops live in a std::list so that each Guard's iterator survives other entries being added or
 * erased. All three members lock mutex_, so a stop never runs after its guard's erase has
 * returned.
 */
#include "core/util/interruption.h"

void Interruption::interrupt()
{
    std::lock_guard lock(mutex_);
    interrupted_.store(true);
    for (const std::function<void()> &stop : stops_)
        stop();
}

Interruption::Guard Interruption::whileRunning(std::function<void()> stop)
{
    std::lock_guard lock(mutex_);
    if (interrupted_.load())
        stop();
    stops_.push_back(std::move(stop));
    return Guard(this, std::prev(stops_.end()));
}

Interruption::Guard::~Guard()
{
    if (!owner_)
        return;
    std::lock_guard lock(owner_->mutex_);
    owner_->stops_.erase(it_);
}
