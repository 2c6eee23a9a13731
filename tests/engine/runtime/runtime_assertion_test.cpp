/*
 * Records assertion failures from one thread and from eight, and checks the shared record's
 * failure count and four text slots, resetting it before and after so that no test sees another's
 * failures.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/runtime/assertion.h"

namespace ox::tovra {
namespace {

TEST(RuntimeAssertion, KeepsFourTextsAndOverwritesTheLast)
{
    resetAssertions();
    const char* texts[] = {"0", "unknown error", "subMaterial.isPrepared()", "false", "late", "later"};
    for (const char* t : texts)
        recordAssertion(t);
    const AssertionRecord r = assertionRecord();
    EXPECT_EQ(r.failures, 6u);
    EXPECT_EQ(r.usedSlots, 4);
    EXPECT_EQ(r.texts[0], "0");
    EXPECT_EQ(r.texts[1], "unknown error");
    EXPECT_EQ(r.texts[2], "subMaterial.isPrepared()");
    EXPECT_EQ(r.texts[3], "later");
    // A null text is stored as an empty string, and it replaces "later" because all four slots are
    // already taken.
    recordAssertion(nullptr);
    EXPECT_EQ(assertionRecord().texts[3], "");
    resetAssertions();
    EXPECT_EQ(assertionRecord().failures, 0u);
    EXPECT_EQ(assertionRecord().usedSlots, 0);
}

TEST(RuntimeAssertion, CountsEveryFailureAcrossThreads)
{
    resetAssertions();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i)
                recordAssertion("false");
        });
    for (auto& t : threads)
        t.join();
    // 8 threads times 1000 records; a lost increment would leave the count short.
    EXPECT_EQ(assertionRecord().failures, 8000u);
    resetAssertions();
}

} // namespace
} // namespace ox::tovra
