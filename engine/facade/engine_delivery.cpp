// impl::Engine: the engine object's events, the per-pass image store and the
// delivery of images to the observers.
//
// Status, errors, progress and lifecycle events are forwarded at once on the
// sender's thread. Images are copied into a per-pass store; the delivery
// thread hands the latest image of every pass to the observers every 10 ms
// (the first image after a batch of interactive changes at once).
// A delivery copies the store into its own buffers under imageMutex and calls
// the observers after releasing it, so a solver posting an image never waits
// for an observer. Deliveries are serialised by deliveryMutex; a stopped
// event first delivers what is pending, on the sender's thread, so the last
// image of a render always reaches the observers before its stopped event.

#include <cstdio>

#include <ox/log.h>

#include "engine/control/tovra.h"
#include "engine/facade/engine_impl.h"
#include "engine/facade/engine_threads.h"

namespace ox::tovra_sdk::impl {

namespace {

struct DeliveryScope {
    DeliveryScope() { threads::delivering = true; }
    ~DeliveryScope() { threads::delivering = false; }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;
};

} // namespace

void Engine::onStarted(String passName)
{
    EngineCallbackScope scope;
    notify([&](EngineObserver* o) { o->onStarted(passName); });
}

void Engine::onStatus(String passName, String text)
{
    EngineCallbackScope scope;
    notify([&](EngineObserver* o) { o->onStatus(passName, text); });
}

void Engine::onError(String passName, String text)
{
    EngineCallbackScope scope;
    notify([&](EngineObserver* o) { o->onError(passName, text); });
}

void Engine::onProgress(String passName, tovra_sdk::Progress progress)
{
    EngineCallbackScope scope;
    notify([&](EngineObserver* o) { o->onProgress(passName, progress); });
}

void Engine::onReserved(String)
{
}

void Engine::onStopping(String passName)
{
    EngineCallbackScope scope;
    notify([&](EngineObserver* o) { o->onStopping(passName); });
}

void Engine::onAborting(String)
{
}

void Engine::onStopped(String passName)
{
    EngineCallbackScope scope;
    // Whatever the solver posted before it stopped goes out first. Inside a
    // delivery (an observer's onImage raising this event) the images are
    // already on their way.
    if (!threads::delivering)
        deliverImages();
    notify([&](EngineObserver* o) { o->onStopped(passName); });
}

void Engine::doEvents()
{
    EngineCallbackScope scope;
    notify([](EngineObserver* o) { o->doEvents(); });
}

void Engine::onImage(String passName, tovra_sdk::Image image)
{
    if (quit.load() != 0 || !image.isValid())
        return;
    const u64 w = image.width();
    const u64 h = image.height();
    bool failed = false;
    String error;
    {
        std::lock_guard<std::recursive_mutex> lock(imageMutex);
        std::shared_ptr<tovra::PassImageBuffers>& entry = passImages[passName];
        if (!entry)
            entry = std::make_shared<tovra::PassImageBuffers>();
        const u64* stored = passImageSizes.find(passName);
        const u64 storedSize = stored != nullptr ? *stored : 0;
        // Sides beyond 32 bits cannot be stored; store() refuses them and
        // images of more than 2^32 - 1 pixels.
        if (w > 0xffffffffull || h > 0xffffffffull) {
            entry->clear();
            failed = true;
        } else if (!entry->store(u32(w), u32(h), image.region(), image.rgba8(), image.rgbf())) {
            failed = true;
        }
        if (failed) {
            // Nothing is kept of the pass: an empty entry is never delivered.
            entry->clear();
            passImageSizes.remove(passName);
            char text[160];
            std::snprintf(text, sizeof text, "Failed to allocate image buffers of %llux%llu pixels.",
                          static_cast<unsigned long long>(w), static_cast<unsigned long long>(h));
            error = String(text);
        } else {
            if (storedSize != tovra::packImageSize(u32(w), u32(h)))
                passImageSizes.set(passName, tovra::packImageSize(u32(w), u32(h)));
            pendingImageCount.fetch_add(1);
        }
    }
    // The first image after a batch of interactive changes goes out at once
    // rather than with the next round: it is the one the host waits for.
    if (!failed) {
        const u64 generation = imageGeneration.load();
        if (deliveredGeneration.exchange(generation) != generation)
            wakePollingThread(imageDeliveryThread.get());
    }
    if (failed) {
        EngineCallbackScope scope;
        notify([&](EngineObserver* o) { o->onError(passName, error); });
    }
}

void Engine::deliverImages()
{
    if (quit.load() != 0)
        return;
    // Taken even when nothing is pending: a delivery that has already taken
    // the last images may still be handing them out, and a flush before a
    // stopped event must wait for it.
    std::lock_guard<std::mutex> delivery(deliveryMutex);
    DeliveryScope mark;

    struct Item {
        String name;
        std::shared_ptr<tovra::PassImageBuffers> image;
    };
    std::vector<Item> batch;
    std::vector<Item> failures;
    {
        std::lock_guard<std::recursive_mutex> lock(imageMutex);
        if (quit.load() != 0 || pendingImageCount.load() == 0)
            return;
        // Every pass that has an image goes out, in table order, not only
        // those that received a new one.
        passImages.forEach([&](const String& name, std::shared_ptr<tovra::PassImageBuffers>& stored) {
            if (!stored || stored->empty())
                return;
            std::shared_ptr<tovra::PassImageBuffers>& copy = deliveryImages[name];
            if (!copy)
                copy = std::make_shared<tovra::PassImageBuffers>();
            if (copy->store(stored->rgbf.width, stored->rgbf.height, stored->region, stored->rgba8.pixels,
                            stored->rgbf.pixels))
                batch.push_back({name, copy});
            else
                failures.push_back({name, copy});
        });
        pendingImageCount.store(0);
    }
    EngineCallbackScope scope;
    for (const Item& item : batch) {
        if (quit.load() != 0)
            return;
        const tovra_sdk::Image image = item.image->image();
        notify([&](EngineObserver* o) { o->onImage(item.name, image); });
    }
    for (const Item& item : failures) {
        const String text = item.image->error();
        notify([&](EngineObserver* o) { o->onError(item.name, text); });
    }
}

bool Engine::writeImage(const String& passName, const String& path, u64 bitDepth, const String& colorSpace)
{
    return tovra->writeImage(passName, path, bitDepth, colorSpace);
}

} // namespace ox::tovra_sdk::impl
