#pragma once
// ObserverSystem: the list of TovraObservers a solver or the world object
// posts its events to.
//
// Each observer is held at most once, in subscription order. `notify` copies
// the list under the mutex and calls the observers after releasing it, so an
// observer may subscribe, unsubscribe or post further events from inside a
// callback without deadlocking; observers subscribed during a notification
// are called from the next one on.

#include <functional>
#include <mutex>
#include <vector>

#include <ox/string.h>

#include "engine/runtime/tovra_observer.h"

namespace ox::tovra {

class ObserverSystem {
public:
    ObserverSystem() = default;
    ObserverSystem(const ObserverSystem&) = delete;
    ObserverSystem& operator=(const ObserverSystem&) = delete;

    // Null and already subscribed observers are ignored.
    void subscribe(TovraObserver* observer);
    // Removes every occurrence; null is ignored.
    void unsubscribe(TovraObserver* observer);
    void unsubscribeAll();

    // Calls f once per observer, in list order, on the calling thread.
    void notify(const std::function<void(TovraObserver*)>& f) const;
    void notifyError(const String& passName, const String& text) const;

    // True while the calling thread is inside a notification of any list: an
    // observer callback must not wait for the thread that posted to it.
    static bool notifying();

    // A copy of the list, in subscription order.
    std::vector<TovraObserver*> observers() const;
    u64 observerCount() const;
    u64 observerCapacity() const;

protected:
    ~ObserverSystem() = default;

private:
    mutable std::mutex mutex_;
    std::vector<TovraObserver*> observers_;
};

} // namespace ox::tovra
