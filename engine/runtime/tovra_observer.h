#pragma once
// TovraObserver: how the engine object, its solvers and the world object
// report to whoever drives them (the SDK engine). Every operation has an
// empty default body; senders call them on their own threads, so an
// implementation must be thread-safe.
//
// The virtual operations are in a fixed slot order: never reorder, only append.

#include <ox/string.h>

#include <tovra_sdk/image.h>
#include <tovra_sdk/progress.h>

namespace ox::tovra {

class TovraObserver {
public:
    virtual void onStarted(String passName);
    virtual void onStatus(String passName, String text);
    virtual void onError(String passName, String text);
    virtual void onProgress(String passName, tovra_sdk::Progress progress);
    // The image is valid during the call only: copy what is kept.
    virtual void onImage(String passName, tovra_sdk::Image image);
    virtual void onReserved(String passName);
    virtual void onStopping(String passName);
    virtual void onAborting(String passName);
    virtual void onStopped(String passName);
    // Lets a host process its own events while the engine waits.
    virtual void doEvents();

protected:
    // Observers are never deleted through this interface.
    ~TovraObserver() = default;
};

} // namespace ox::tovra
