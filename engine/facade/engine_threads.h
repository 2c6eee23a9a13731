#pragma once
// Which kind of thread is calling the SDK engine.
//
// An observer may call back into the engine from a callback. On the host's
// own thread that is harmless (controlMutex is recursive). On one of the
// engine's threads (a solver's or the runner's thread forwarding an event,
// or one of the engine's service threads) a waiting stop would wait for the
// very thread it runs on, and blocking on controlMutex would wait for a host
// thread that is itself waiting for this one. The facade marks both kinds of
// calls so that such requests are made without waiting.

#include "engine/facade/engine_impl.h"

namespace ox::tovra_sdk::impl {

namespace threads {
// Public operations entered on this thread from outside an engine callback.
extern thread_local int hostCallDepth;
// Engine events being forwarded on this thread outside a host call.
extern thread_local int engineCallbackDepth;
// The thread is one of the engine's service threads.
extern thread_local bool serviceThread;
// The thread is handing images to observers (holds deliveryMutex).
extern thread_local bool delivering;
} // namespace threads

// True when the caller runs on one of the engine's threads: a callback of an
// engine event that did not come from a host call, or a service thread.
inline bool onEngineThread()
{
    return threads::serviceThread || threads::engineCallbackDepth > 0;
}

// Marks a public operation; a no-op when it is called on an engine thread.
struct HostCallScope {
    HostCallScope() : counted(!onEngineThread())
    {
        if (counted)
            ++threads::hostCallDepth;
    }
    ~HostCallScope()
    {
        if (counted)
            --threads::hostCallDepth;
    }
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;
    bool counted;
};

// Marks the forwarding of an engine event; a no-op inside a host call (the
// solver events that a stop raises on the caller's thread).
struct EngineCallbackScope {
    EngineCallbackScope() : counted(threads::hostCallDepth == 0)
    {
        if (counted)
            ++threads::engineCallbackDepth;
    }
    ~EngineCallbackScope()
    {
        if (counted)
            --threads::engineCallbackDepth;
    }
    EngineCallbackScope(const EngineCallbackScope&) = delete;
    EngineCallbackScope& operator=(const EngineCallbackScope&) = delete;
    bool counted;
};

template <class F>
void Engine::notify(F&& f)
{
    if (quit.load() != 0)
        return;
    const std::vector<EngineObserver*> list = observerList();
    for (EngineObserver* o : list) {
        if (quit.load() != 0)
            return;
        f(o);
    }
}

} // namespace ox::tovra_sdk::impl
