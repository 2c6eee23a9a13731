// Engine helpers: soft-assertion batches, 32-bit atomics, the float image
// helpers, the image record and the stopwatch.

#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <ox/log.h>

#include "engine/image/image_record.h"
#include "engine/runtime/assertion.h"
#include "engine/runtime/atomics.h"
#include "engine/runtime/timer.h"

namespace ox::tovra {
namespace {

// Collects error lines while alive.
class ErrorLog {
public:
    // The object's own address is the subscription's context, so the destructor has to unsubscribe
    // it before its members go away.
    ErrorLog()
    {
        // Static, so the number keeps rising from one instance to the next and no two captures
        // open with the same line.
        static int serial = 0;
        subscribeLog(this, &ErrorLog::callback);
        flushStartupMessages(); // deliver to subscribers, not the start-up buffer
        logError("-- helpers test capture %d --", ++serial); // breaks a repeat of an earlier line
    }
    ~ErrorLog() { unsubscribeLog(this); }
    // Returns a copy made under the lock, so a caller can walk it while further lines arrive.
    std::vector<std::string> lines()
    {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    // Static, to be usable as a plain function pointer; the instance comes back through the
    // context.
    static void callback(void* context, LogType type, const char* text)
    {
        auto* self = static_cast<ErrorLog*>(context);
        if (type != LogType::Error)
            return;
        const std::lock_guard lock(self->mutex_);
        self->lines_.emplace_back(text);
    }
    // Guards lines_, which callback() appends to and lines() copies.
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Counts lines, not occurrences: a line that holds the needle twice adds one. Matching by text
// also leaves the capture's own opening line out of the totals.
size_t countContaining(const std::vector<std::string>& lines, const std::string& needle)
{
    size_t n = 0;
    for (const std::string& l : lines)
        n += l.find(needle) != std::string::npos ? 1 : 0;
    return n;
}

TEST(RuntimeHelpersAssertions, BatchOfThreeIsLoggedOnce)
{
    ErrorLog log;
    clearAssertions();
    recordAssertion("first failure");
    recordAssertion("second failure");
    // Two failures are below the reporting threshold, so the result is false and nothing is
    // logged.
    EXPECT_FALSE(reportAssertions());
    EXPECT_EQ(countContaining(log.lines(), "Assertions:"), 0u);

    recordAssertion("third failure");
    EXPECT_TRUE(reportAssertions());
    // A failure after the report still returns true but logs no second line; only a clear opens a
    // new batch.
    recordAssertion("fourth failure");
    EXPECT_TRUE(reportAssertions());
    EXPECT_TRUE(reportAssertions());
    const auto lines = log.lines();
    ASSERT_EQ(countContaining(lines, "Assertions:"), 1u);
    // The text after "L:" is empty because the last slot was still unused when the third failure
    // triggered the report.
    EXPECT_EQ(countContaining(lines, "Assertions: 3, 0: first failure, 1: second failure, 2: third failure, L: "), 1u);

    // A new batch after the clear is reported again.
    clearAssertions();
    EXPECT_FALSE(reportAssertions());
    for (const char* t : {"a1", "a2", "a3", "a4", "a5"})
        recordAssertion(t);
    EXPECT_TRUE(reportAssertions());
    // The fourth text went into the last slot and the fifth replaced it, so a4 is gone while the
    // count is still 5.
    EXPECT_EQ(countContaining(log.lines(), "Assertions: 5, 0: a1, 1: a2, 2: a3, L: a5"), 1u);
    clearAssertions();
}

TEST(RuntimeHelpersAssertions, SlotRuleUnderConcurrentRecording)
{
    clearAssertions();
    static const char* const texts[4] = {"t0", "t1", "t2", "t3"};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i)
                recordAssertion(texts[t]);
        });
    for (auto& t : threads)
        t.join();
    const AssertionRecord r = assertionRecord();
    EXPECT_EQ(r.failures, 2000u);
    EXPECT_EQ(r.usedSlots, 4);
    // Which thread fills which slot is left open, so only the length is checked: every recorded
    // text has two characters, and an empty slot would fail.
    for (const std::string& text : r.texts)
        EXPECT_EQ(text.size(), 2u);
    clearAssertions();
    EXPECT_EQ(assertionRecord().usedSlots, 0);
}

TEST(RuntimeHelpersAtomics, FourPrimitives)
{
    int v = 5;
    EXPECT_EQ(atomicFetchAdd(&v, 3), 5);
    EXPECT_EQ(atomicLoad(&v), 8);
    // A failed exchange reports false and leaves the value at 8, because 7 was not what it held.
    EXPECT_FALSE(atomicCompareExchange(&v, 7, 1));
    EXPECT_EQ(v, 8);
    EXPECT_TRUE(atomicCompareExchange(&v, 8, -2));
    EXPECT_EQ(v, -2);
    EXPECT_EQ(atomicExchange(&v, 11), -2);
    EXPECT_EQ(v, 11);

    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                atomicFetchAdd(&counter, 1);
        });
    for (auto& t : threads)
        t.join();
    // 4 threads times 1000 additions; a plain increment could lose some of them.
    EXPECT_EQ(atomicLoad(&counter), 4000);
}

TEST(RuntimeHelpersImage, GaussianFourByThree)
{
    ImageFloat g;
    ASSERT_TRUE(g.makeGaussian(4, 3, 1.0f));
    ASSERT_EQ(g.width, 4u);
    ASSERT_EQ(g.height, 3u);
    // Offsets of the pixel centres from the middle of the kernel: an even width has no centre
    // column and gives halves, an odd height has its middle row at 0.
    const double dxs[4] = {-1.5, -0.5, 0.5, 1.5};
    const double dys[3] = {-1, 0, 1};
    double total = 0;
    for (double dy : dys)
        for (double dx : dxs)
            total += std::exp(-0.5 * (dx * dx + dy * dy));
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 4; ++x)
            EXPECT_NEAR(g.at(x, y), std::exp(-0.5 * (dxs[x] * dxs[x] + dys[y] * dys[y])) / total, 1e-7);
    // The kernel is stored already divided by its total, so its weights sum to 1.
    EXPECT_NEAR(g.sum(), 1.0, 1e-6);
    // Symmetric about the centre between the two middle columns.
    EXPECT_EQ(g.at(1, 1), g.at(2, 1));
    // Opposite corners have the offsets (-1.5, -1) and (1.5, 1), whose squares are the same.
    EXPECT_EQ(g.at(0, 0), g.at(3, 2));

    EXPECT_FALSE(g.makeGaussian(0, 3, 1.0f));
    EXPECT_FALSE(g.makeGaussian(3, 3, 0.0f));
    EXPECT_EQ(g.width, 4u) << "a refused kernel leaves the image unchanged";
}

TEST(RuntimeHelpersImage, SumNormalizeCopyAndZeroed)
{
    // 11 columns: one block of eight and three left over per row.
    ImageFloat img;
    ASSERT_TRUE(img.createZeroed(11, 3));
    EXPECT_EQ(img.sum(), 0.0);
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 11; ++x)
            img.at(x, y) = float(x + 1) * 0.25f;
    // Each row holds 0.25 * (1 + ... + 11) = 0.25 * 66 = 16.5, so the sum is 49.5. Multiples of a
    // quarter are exact in float, which allows equality here.
    EXPECT_EQ(img.sum(), 3 * 0.25 * 66);
    EXPECT_EQ(ImageFloat().sum(), 0.0);

    ImageFloat copy;
    ASSERT_TRUE(copy.copyFrom(img, true));
    EXPECT_NEAR(copy.sum(), 1.0, 1e-6);
    // The expected factor is the reciprocal of the sum, formed in double and rounded to float
    // once; another order of rounding could miss this exact match.
    EXPECT_EQ(copy.at(10, 2), img.at(10, 2) * float(1.0 / img.sum()));

    ImageFloat negative;
    ASSERT_TRUE(negative.createZeroed(2, 2));
    negative.at(0, 0) = -3.0f;
    // The sum is -3, and dividing by it would turn the pixel into 1. Normalizing leaves such an
    // image as it is.
    negative.normalize();
    EXPECT_EQ(negative.at(0, 0), -3.0f);
}

TEST(RuntimeHelpersImage, ImageRecordSpectrumAndDestroy)
{
    ImageRecord record;
    ASSERT_TRUE(record.image.createZeroed(3, 2));
    record.image.at(0, 0) = 1.0f;
    // Smaller than the image: nothing happens.
    EXPECT_TRUE(record.computeSpectrum(2, 2, 1));
    EXPECT_TRUE(record.spectrum.empty());
    // Not a power of two: accepted, spectrum left empty.
    EXPECT_TRUE(record.computeSpectrum(6, 4, 2));
    // True does not mean that a spectrum exists, so a caller has to test for an empty one.
    EXPECT_TRUE(record.spectrum.empty());
    // A lone impulse at the origin has a flat spectrum.
    EXPECT_TRUE(record.computeSpectrum(4, 4, 2));
    ASSERT_EQ(record.spectrum.width, 4u);
    // Only the sign of the level is checked, which keeps the test independent of how the transform
    // is scaled.
    const float flat = record.spectrum.at(0, 0).re;
    EXPECT_GT(flat, 0.0f);
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x) {
            EXPECT_NEAR(record.spectrum.at(x, y).re, flat, 1e-6);
            EXPECT_NEAR(record.spectrum.at(x, y).im, 0.0f, 1e-6);
        }

    ASSERT_TRUE(record.allocateArray(0, 3));
    ASSERT_TRUE(record.arrays[0][2].create(10));
    // Index 5 is the last one accepted; 6 is refused with false.
    ASSERT_TRUE(record.allocateArray(5, 1));
    EXPECT_FALSE(record.allocateArray(6, 1));
    record.value = 7;
    destroyImageRecord(&record);
    for (auto* a : record.arrays)
        EXPECT_EQ(a, nullptr);
    EXPECT_TRUE(record.image.empty());
    EXPECT_TRUE(record.spectrum.empty());
    EXPECT_EQ(clearImageRecord(&record), &record);
    EXPECT_EQ(record.value, 0u);
}

TEST(RuntimeHelpersTimer, StopwatchSemantics)
{
    Timer never(false);
    EXPECT_EQ(never.elapsed(), 0.0f);
    never.stop();
    EXPECT_EQ(never.elapsed(), 0.0f) << "stop on an unset timer does nothing";
    EXPECT_TRUE(Timer(true).running());

    Timer t(false);
    t.start();
    // Even if the clock has not advanced since start, a running timer reads at least one
    // nanosecond, never 0.
    EXPECT_GE(t.elapsed(), 1e-9f);
    t.stop();
    const float frozen = t.elapsed();
    EXPECT_EQ(t.elapsed(), frozen) << "a stopped timer stands still";

    // A 3 ms span, stopped: resume continues from it, skipping the pause.
    const i64 ms3 = 3000000;
    // The ticks are nanoseconds: 3000000 of them read as 0.003 seconds.
    t.stopTick = t.startTick + ms3;
    EXPECT_FLOAT_EQ(t.elapsed(), 0.003f);
    const i64 before = i64(Timer::now());
    t.resume();
    const i64 after = i64(Timer::now());
    EXPECT_EQ(t.stopTick, 0);
    // resume() moves the start to the current time less the 3 ms already measured. That time lies
    // between before and after, which gives both bounds.
    EXPECT_GE(t.startTick, before - ms3);
    EXPECT_LE(t.startTick, after - ms3);
    EXPECT_GE(t.elapsed(), 0.003f);
    const i64 startBefore = t.startTick;
    t.resume(); // running: nothing changes
    EXPECT_EQ(t.startTick, startBefore);

    // start on a stopped timer keeps the old stop tick: the new start lies
    // after it, so elapsed is the floor.
    t.stop();
    t.stopTick = t.startTick + 5;
    t.start();
    EXPECT_EQ(t.elapsed(), 1e-9f);

    // Unlike start(), restart() also clears the stop tick, so the timer runs again; it returns the
    // new start tick.
    const i64 r = t.restart();
    EXPECT_EQ(r, t.startTick);
    EXPECT_EQ(t.stopTick, 0);
    EXPECT_TRUE(t.running());
    t.reset();
    EXPECT_EQ(t.elapsed(), 0.0f);
    EXPECT_FALSE(t.running());
    // An unset timer simply starts on resume.
    t.resume();
    EXPECT_TRUE(t.running());
}

} // namespace
} // namespace ox::tovra
