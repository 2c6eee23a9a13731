// The SDK engine's image store and delivery: coalescing, buffer sizes, the
// redelivery of every pass, refused images, and the last image of a render
// before its stopped event.

#include <algorithm>
#include <mutex>

#include <gtest/gtest.h>

#include <tovra_sdk/engine.h>

#include "engine/facade/engine_impl.h"
#include "facade_test_support.h"
#include "solver_test_support.h"

namespace {

using namespace facade_test;
using solver_test::TestImage;

// The tests call the engine's internal callbacks, such as onImage and onStopped, directly on this
// object, so no render has to run. The pointer is borrowed from the handle: use it only while that
// sdk::Engine is alive.
sdk::impl::Engine* implOf(sdk::Engine& e)
{
    return static_cast<sdk::impl::Engine*>(e.impl());
}

TEST(FacadeDelivery, TwoImagesBeforeADeliveryGiveOneWithTheSecond)
{
    Recorder rec;
    sdk::Engine engine;
    sdk::impl::Engine* e = implOf(engine);
    engine.subscribe(&rec);
    TestImage first(4, 2, 1);
    TestImage second(4, 2, 2);
    {
        // Holding the store keeps the delivery thread from taking the first.
        std::lock_guard<std::recursive_mutex> hold(e->imageMutex);
        e->onImage(String("p"), first.image());
        e->onImage(String("p"), second.image());
        // Counts arrivals, not passes: both images belong to pass p, yet the count is 2 until a
        // delivery brings it back to 0.
        EXPECT_EQ(e->pendingImageCount.load(), 2);
    }
    ASSERT_TRUE(rec.waitFor("image"));
    e->deliverImages(); // nothing new: no second event
    EXPECT_EQ(rec.only("image"), std::vector<std::string>{"image p #2 4x2"});
    EXPECT_EQ(e->pendingImageCount.load(), 0);
}

TEST(FacadeDelivery, NewSizeGetsNewBuffers)
{
    Recorder rec;
    sdk::Engine engine;
    sdk::impl::Engine* e = implOf(engine);
    engine.subscribe(&rec);
    TestImage small(4, 2, 1);
    TestImage large(9, 3, 2);
    e->onImage(String("p"), small.image());
    // Waiting here keeps the two images apart. Sent back to back, they could merge into one event
    // and the wait for a second would fail.
    ASSERT_TRUE(rec.waitFor("image"));
    e->onImage(String("p"), large.image());
    ASSERT_TRUE(rec.waitFor("image", 2));
    EXPECT_EQ(rec.only("image"), (std::vector<std::string>{"image p #1 4x2", "image p #2 9x3"}));
    // The delivery thread shares this table, so it is read under the store's lock.
    std::lock_guard<std::recursive_mutex> hold(e->imageMutex);
    const ox::u64* size = e->passImageSizes.find(String("p"));
    ASSERT_NE(size, nullptr);
    // The store keeps one packed width and height per pass, so after 4x2 and then 9x3 the entry
    // for p must be the packed 9x3.
    EXPECT_EQ(*size, ox::tovra::packImageSize(9, 3));
}

TEST(FacadeDelivery, EveryPassWithAnImageIsDeliveredAgain)
{
    Recorder rec;
    sdk::Engine engine;
    sdk::impl::Engine* e = implOf(engine);
    engine.subscribe(&rec);
    TestImage a1(2, 2, 1);
    TestImage b2(3, 1, 2);
    TestImage a3(2, 2, 3);
    {
        // Both passes must be in the store before the first delivery. Otherwise A could go out
        // alone and then again with B, giving three events where the first round expects two.
        std::lock_guard<std::recursive_mutex> hold(e->imageMutex);
        e->onImage(String("A"), a1.image());
        e->onImage(String("B"), b2.image());
    }
    ASSERT_TRUE(rec.waitFor("image", 2));
    const std::vector<std::string> firstRound = rec.only("image");
    e->onImage(String("A"), a3.image());
    // Only A is new, but the second round sends both passes: 2 + 2 = 4 events.
    ASSERT_TRUE(rec.waitFor("image", 4));
    const std::vector<std::string> all = rec.only("image");
    ASSERT_EQ(all.size(), 4u);
    // Same table order both times; B goes out again unchanged.
    std::vector<std::string> second(all.begin() + 2, all.end());
    // The expected round is derived from the first, so the test does not depend on which pass the
    // table lists first. If round one was A #1, B #2, round two must be A #3, B #2.
    std::vector<std::string> expected = firstRound;
    std::replace(expected.begin(), expected.end(), std::string("image A #1 2x2"), std::string("image A #3 2x2"));
    EXPECT_EQ(second, expected);
}

TEST(FacadeDelivery, InvalidImagesAreDropped)
{
    Recorder rec;
    sdk::Engine engine;
    sdk::impl::Engine* e = implOf(engine);
    engine.subscribe(&rec);
    TestImage img(2, 2, 1);
    // An empty image, a zero width, and each of the two pixel pointers missing in turn: one fault
    // per case, with everything else valid in the last three.
    const sdk::Image cases[] = {
        sdk::Image(),
        sdk::Image(0, 2, img.rgba.data(), img.rgbf.data()),
        sdk::Image(2, 2, nullptr, img.rgbf.data()),
        sdk::Image(2, 2, img.rgba.data(), nullptr),
    };
    for (const sdk::Image& c : cases)
        e->onImage(String("p"), c);
    EXPECT_EQ(e->pendingImageCount.load(), 0);
    // Delivering by hand on this thread means the check below need not wait for an event that
    // should never come.
    e->deliverImages();
    EXPECT_TRUE(rec.events().empty());
}

// An image too large for the buffers is refused before anything is copied
// (its pixel pointers are never read) and reported for its pass.
TEST(FacadeDelivery, UnallocatableImageReportsAnErrorAndKeepsNothing)
{
    Recorder rec;
    sdk::Engine engine;
    sdk::impl::Engine* e = implOf(engine);
    engine.subscribe(&rec);
    TestImage tiny(1, 1, 1);
    // A good image goes first, so the refusal is tested on a pass that already has buffers.
    e->onImage(String("p"), tiny.image());
    ASSERT_TRUE(rec.waitFor("image"));
    // 2^33 pixels.
    e->onImage(String("p"), sdk::Image(1ull << 20, 1ull << 13, tiny.rgba.data(), tiny.rgbf.data()));
    ASSERT_TRUE(rec.waitFor("error p"));
    EXPECT_EQ(rec.only("error"), std::vector<std::string>{"error p Failed to allocate image buffers of 1048576x8192 "
                                                          "pixels."});
    EXPECT_EQ(e->pendingImageCount.load(), 0);
    e->deliverImages();
    // The one image event is the 1x1 from before the refusal.
    EXPECT_EQ(rec.count("image"), 1);
}

TEST(FacadeDelivery, LastImageGoesOutBeforeStoppedEvenWhenDestroyedRightAfter)
{
    Recorder rec;
    // The recorder and the pixels are declared outside the block, so they outlive the engine and
    // its destructor.
    TestImage last(3, 3, 7);
    {
        sdk::Engine engine;
        sdk::impl::Engine* e = implOf(engine);
        engine.subscribe(&rec);
        e->onImage(String("p"), last.image());
        e->onStopped(String("p"));
    }
    // No wait is needed: once the engine is destroyed both events must have arrived, in this order
    // and without a repeat of the image.
    EXPECT_EQ(rec.events(), (std::vector<std::string>{"image p #7 3x3", "stopped p"}));
}

TEST(FacadeDelivery, LoadingASceneEmptiesTheStore)
{
    Recorder rec;
    sdk::Engine engine;
    sdk::impl::Engine* e = implOf(engine);
    engine.subscribe(&rec);
    TestImage img(2, 2, 1);
    {
        // The lock is held across loadScene, so the delivery thread cannot send the image before
        // the store is emptied. The mutex is recursive, so calls on this thread may lock it again.
        std::lock_guard<std::recursive_mutex> hold(e->imageMutex);
        e->onImage(String("p"), img.image());
        sdk::Scene other;
        ASSERT_TRUE(engine.loadScene(other));
        EXPECT_EQ(e->pendingImageCount.load(), 0);
        EXPECT_TRUE(e->passImages.empty());
    }
    e->deliverImages();
    EXPECT_EQ(rec.count("image"), 0);
}

TEST(FacadeDelivery, ObserverOverridingNothingHearsEverything)
{
    Recorder rec;
    sdk::Engine engine;
    sdk::impl::Engine* e = implOf(engine);
    // A plain base-class observer, subscribed ahead of the recorder, so its default handlers run
    // for each event without keeping the recorder from hearing it.
    sdk::EngineObserver quiet;
    engine.subscribe(&quiet);
    engine.subscribe(&rec);
    TestImage img(2, 2, 1);
    e->onStarted(String("p"));
    e->onStatus(String("p"), String("s"));
    e->onProgress(String("p"), sdk::Progress(String("x"), 0.5));
    e->onImage(String("p"), img.image());
    e->doEvents();
    e->onStopped(String("p"));
    // Only the kind and order of the events are compared, and they are read without waiting after
    // onStopped returns.
    EXPECT_EQ(kinds(rec.events()), (std::vector<std::string>{"started", "status", "progress", "image", "stopped"}));
}

} // namespace
