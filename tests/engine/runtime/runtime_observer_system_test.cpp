#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/runtime/observer_system.h"

namespace ox::tovra {
namespace {

struct List : ObserverSystem {};

struct Recorder : TovraObserver {
    explicit Recorder(std::vector<std::string>* log, std::string tag) : log(log), tag(std::move(tag)) {}
    void onError(String pass, String text) override
    {
        log->push_back(tag + ":" + pass.buf() + ":" + text.buf());
    }
    std::vector<std::string>* log;
    std::string tag;
};

TEST(RuntimeObserverSystem, KeepsEachObserverOnceInOrderAndGrowsByDoubling)
{
    std::vector<std::string> log;
    Recorder a(&log, "a"), b(&log, "b"), c(&log, "c");
    List list;
    list.subscribe(nullptr);
    list.subscribe(&a);
    list.subscribe(&a);
    list.subscribe(&b);
    EXPECT_EQ(list.observerCount(), 2u);
    EXPECT_EQ(list.observerCapacity(), 2u);
    list.subscribe(&c);
    EXPECT_EQ(list.observerCapacity(), 4u);

    list.notifyError(String("beauty"), String("x"));
    EXPECT_EQ(log, (std::vector<std::string>{"a:beauty:x", "b:beauty:x", "c:beauty:x"}));

    list.unsubscribe(&b);
    list.unsubscribe(nullptr);
    log.clear();
    list.notifyError(String("p"), String("y"));
    EXPECT_EQ(log, (std::vector<std::string>{"a:p:y", "c:p:y"}));

    list.unsubscribeAll();
    EXPECT_EQ(list.observerCount(), 0u);
    EXPECT_EQ(list.observerCapacity(), 0u);
}

// A callback may change the list and post further events without deadlocking
// on the list's mutex; the change takes effect from the next notification.
TEST(RuntimeObserverSystem, CallbacksMayUnsubscribeAndPostAgain)
{
    struct Reentrant : TovraObserver {
        List* list = nullptr;
        int calls = 0;
        void onStopping(String) override
        {
            ++calls;
            list->unsubscribe(this);
            list->notify([](TovraObserver* o) { o->onStopped(String()); });
        }
    };
    struct Counter : TovraObserver {
        int stopping = 0;
        int stopped = 0;
        void onStopping(String) override { ++stopping; }
        void onStopped(String) override { ++stopped; }
    };
    List list;
    Reentrant r;
    r.list = &list;
    Counter c;
    list.subscribe(&r);
    list.subscribe(&c);
    list.notify([](TovraObserver* o) { o->onStopping(String("p")); });
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(c.stopping, 1);
    EXPECT_EQ(c.stopped, 1);
    list.notify([](TovraObserver* o) { o->onStopping(String("p")); });
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(c.stopping, 2);
}

TEST(RuntimeObserverSystem, ConcurrentPostersAndSubscribersAreSafe)
{
    struct Counter : TovraObserver {
        std::atomic<int> n{0};
        void onStarted(String) override { ++n; }
    };
    List list;
    Counter fixed, transient;
    list.subscribe(&fixed);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                list.notify([](TovraObserver* o) { o->onStarted(String()); });
        });
    threads.emplace_back([&] {
        for (int i = 0; i < 500; ++i) {
            list.subscribe(&transient);
            list.unsubscribe(&transient);
        }
    });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(fixed.n.load(), 2000);
}

} // namespace
} // namespace ox::tovra
