/*
 * Keeps a mutex-guarded list of observer pointers and posts events to them. The list functions
 * take the lock for their whole body, while posting works on the snapshot that observers()
 * returns. A per-thread depth counter, shared by all lists, records that a post is under way.
 */
#include "engine/runtime/observer_system.h"

#include <algorithm>
#include <functional>

namespace ox::tovra {

void TovraObserver::onStarted(String) {}
void TovraObserver::onStatus(String, String) {}
void TovraObserver::onError(String, String) {}
void TovraObserver::onProgress(String, tovra_sdk::Progress) {}
void TovraObserver::onImage(String, tovra_sdk::Image) {}
void TovraObserver::onReserved(String) {}
void TovraObserver::onStopping(String) {}
void TovraObserver::onAborting(String) {}
void TovraObserver::onStopped(String) {}
void TovraObserver::doEvents() {}

void ObserverSystem::subscribe(TovraObserver* observer)
{
    if (observer == nullptr)
        return;
    std::lock_guard lock(mutex_);
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
        return;
    // Doubling from 2, as the list always grew.
    if (observers_.size() == observers_.capacity())
        observers_.reserve(std::max<size_t>(2, observers_.capacity() * 2));
    observers_.push_back(observer);
}

void ObserverSystem::unsubscribe(TovraObserver* observer)
{
    if (observer == nullptr)
        return;
    std::lock_guard lock(mutex_);
    // Keeps the order of the remaining observers and the vector's capacity; an unknown observer
    // changes nothing.
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void ObserverSystem::unsubscribeAll()
{
    std::lock_guard lock(mutex_);
    // Swapping with a temporary also frees the storage, so observerCapacity() restarts from 0,
    // which clear() would not ensure.
    std::vector<TovraObserver*>().swap(observers_);
}

std::vector<TovraObserver*> ObserverSystem::observers() const
{
    std::lock_guard lock(mutex_);
    return observers_;
}

u64 ObserverSystem::observerCount() const
{
    std::lock_guard lock(mutex_);
    return observers_.size();
}

u64 ObserverSystem::observerCapacity() const
{
    std::lock_guard lock(mutex_);
    return observers_.capacity();
}

namespace {
// A count rather than a flag: a nested notify goes 1, 2, 1, so the outer one still reads as
// notifying.
thread_local int tlsNotifyDepth = 0;
} // namespace

bool ObserverSystem::notifying() { return tlsNotifyDepth > 0; }

void ObserverSystem::notify(const std::function<void(TovraObserver*)>& f) const
{
    // Called outside the lock: a callback that stops the render (and so posts
    // further events through this list) must not deadlock on it.
    const std::vector<TovraObserver*> copy = observers();
    // The destructor restores the depth even when a callback throws.
    struct Depth {
        Depth() { ++tlsNotifyDepth; }
        ~Depth() { --tlsNotifyDepth; }
    } depth;
    // An observer unsubscribed during this loop is still called, so it must stay alive until the
    // loop ends.
    for (TovraObserver* observer : copy)
        f(observer);
}

void ObserverSystem::notifyError(const String& passName, const String& text) const
{
    notify([&](TovraObserver* o) { o->onError(passName, text); });
}

} // namespace ox::tovra
