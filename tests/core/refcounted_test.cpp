#include <ox/refcounted.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Counts its destructions so tests can see exactly when the last release happens.
class Tracked : public ox::RefCounted {
public:
    explicit Tracked(std::atomic<int>* destroyed, int value = 0) : m_destroyed(destroyed), value(value) {}
    static Tracked* make(std::atomic<int>* destroyed, int value = 0) { return new Tracked(destroyed, value); }

    ~Tracked() override { m_destroyed->fetch_add(1); }

    std::atomic<int>* m_destroyed;
    int value;
};

using Handle = ox::RefersTo<Tracked>;

TEST(RefCounted, NullHandleTouchesNoCounter)
{
    Handle a;
    EXPECT_TRUE(a.isNull());
    EXPECT_FALSE(static_cast<bool>(a));
    Handle b = a;
    Handle c;
    c = a;
    c = static_cast<Tracked*>(nullptr);
    EXPECT_TRUE(b.isNull());
    EXPECT_TRUE(c.isNull());
    EXPECT_EQ(a, b);
}

TEST(RefCounted, HandlesShareOneObjectAndTheLastReleaseFreesIt)
{
    std::atomic<int> destroyed{0};
    Tracked* obj = Tracked::make(&destroyed);
    EXPECT_EQ(obj->refCount(), 0);
    {
        Handle a(obj);
        EXPECT_EQ(obj->refCount(), 1);
        EXPECT_FALSE(a.isNull());
        EXPECT_TRUE(static_cast<bool>(a));
        {
            Handle b = a;
            Handle c(std::move(b)); // a moved-from handle keeps its object
            EXPECT_EQ(obj->refCount(), 3);
            EXPECT_EQ(b.impl(), obj);
            EXPECT_EQ(c->value, 0);
        }
        EXPECT_EQ(obj->refCount(), 1);
        EXPECT_EQ(destroyed.load(), 0);
    }
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(RefCounted, AssignmentIncrementsBeforeItReleases)
{
    std::atomic<int> destroyed{0};
    Handle a(Tracked::make(&destroyed, 1));
    Tracked* first = a.impl();

    // Self-assignment and assignment of the held object must not free it.
    Handle& alias = a; // through a reference, as self-assignment happens in practice
    a = alias;
    a = first;
    Handle same(first);
    a = same;
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(first->refCount(), 2);

    // Re-pointing releases the previous object only when that was its last count.
    a = Tracked::make(&destroyed, 2);
    EXPECT_EQ(destroyed.load(), 0);
    same = a;
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(same->value, 2);
    a = Handle();
    same = static_cast<Tracked*>(nullptr);
    EXPECT_EQ(destroyed.load(), 2);
}

TEST(RefCounted, EqualityIsIdentityNotContents)
{
    std::atomic<int> destroyed{0};
    Handle a(Tracked::make(&destroyed, 7));
    Handle b(Tracked::make(&destroyed, 7));
    Handle c = a;
    EXPECT_TRUE(a == c);
    EXPECT_FALSE(a != c);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
}

TEST(RefCounted, CountIsNeverCopiedBetweenObjects)
{
    std::atomic<int> destroyed{0};
    Handle a(Tracked::make(&destroyed, 1));
    Handle b(Tracked::make(&destroyed, 2));
    Handle b2 = b;
    *a.impl() = *b.impl(); // copies the value, not the count
    EXPECT_EQ(a->value, 2);
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_EQ(b->refCount(), 2);

    Handle copy(new Tracked(*b.impl()));
    EXPECT_EQ(copy->refCount(), 1);
}

TEST(RefCounted, OnlyTheReleaseOfTheLastCountFrees)
{
    std::atomic<int> destroyed{0};
    Tracked* obj = Tracked::make(&destroyed);
    // Untaken objects (count 0) are left alone until someone takes them.
    EXPECT_EQ(obj->refCount(), 0);
    obj->incRef();
    obj->incRef();
    obj->decRef();
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(obj->refCount(), 1);
    obj->decRef();
    EXPECT_EQ(destroyed.load(), 1);
}

// Many threads each drop their copies of one object at once: exactly one of them
// takes the count to 0 and destroys it.
TEST(RefCounted, ConcurrentLastReleaseDestroysExactlyOnce)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    constexpr int kCopies = 50;
    std::atomic<int> destroyed{0};
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::vector<Handle>> perThread(kThreads);
        {
            Handle origin(Tracked::make(&destroyed, round));
            for (auto& handles : perThread)
                handles.assign(kCopies, origin);
        }
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (auto& handles : perThread)
            threads.emplace_back([&handles, &go] {
                while (!go.load())
                    std::this_thread::yield();
                // Copy and drop as well, so increments race with decrements.
                Handle extra = handles.front();
                handles.clear();
            });
        go.store(true);
        for (auto& t : threads)
            t.join();
        ASSERT_EQ(destroyed.load(), round + 1) << "round " << round;
    }
}

} // namespace
