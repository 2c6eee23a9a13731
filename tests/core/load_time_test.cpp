// The core's load-time objects and the exported build time.

#include "../../core/src/load_time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

TEST(LoadTime, PathPrefixes)
{
    struct Case {
        const ox::String& text;
        std::string expected;
    };
    const Case cases[] = {
        {ox::impl::pathPrefixSlashes(), "//"},
        {ox::impl::pathPrefixUnc(), "\\\\"},
        {ox::impl::pathPrefixDevice(), "\\\\.\\"},
        {ox::impl::pathPrefixLong(), "\\\\?\\"},
        {ox::impl::pathPrefixLongUnc(), "\\\\?\\UNC\\"},
    };
    // Lengths count characters after escaping: the last prefix is two backslashes, '?', a
    // backslash, "UNC" and a backslash, 2 + 1 + 1 + 3 + 1 = 8.
    const size_t lengths[] = {2, 2, 4, 4, 8};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(std::string(cases[i].text.buf()), cases[i].expected);
        EXPECT_EQ(cases[i].text.len(), lengths[i]);
    }
}

TEST(LoadTime, TablesAreBuiltAndUsable)
{
    ox::impl::LoadTimeTables* t = ox::impl::loadTimeTables();
    ASSERT_NE(t, nullptr);
    // A second call must return the same tables, since the log and its tests share state through
    // this pointer.
    EXPECT_EQ(t, ox::impl::loadTimeTables());
    EXPECT_EQ(t->logSubscribers.kBucketCount, 256u);
    EXPECT_TRUE(ox::impl::dialogUtf8());

    // The locks are plain mutexes, free when nobody is inside.
    for (std::mutex* m : {&t->logLock, &t->errorLock, &ox::impl::environmentLock()}) {
        ASSERT_TRUE(m->try_lock());
        // Released at once, because a mutex left locked here would block whatever takes it next in
        // this process.
        m->unlock();
    }
}

TEST(LoadTime, BuildDateIsFixedAtBuild)
{
    const ox::u64 first = tovraMayaBuildDate();
    EXPECT_EQ(tovraMayaBuildDate(), first);
    EXPECT_GT(first, 0u);
    // The bound ties the value to the scale of std::time: a count in milliseconds would be far
    // above it and fail.
    EXPECT_LE(first, static_cast<ox::u64>(std::time(nullptr)));
}
