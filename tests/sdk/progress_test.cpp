/*
 * Pins down what a Progress handle stores and the exact text it prints. The number of constructor
 * arguments picks the record kind: two give a percentage, seven a level record, and five or six a
 * timed one, the sixth being the render counts. The accessors read that record back, and toString
 * chooses its layout by the record's type.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <tovra_sdk/progress.h>

namespace ox::tovra_sdk {
namespace {

std::string text(const String& s) { return std::string(s.buf()); }

TEST(SdkProgress, ElapsedAndRemainingTexts)
{
    // Zero units are dropped only in front of the first non-zero one, so 3600 keeps its 0m 0s.
    // Hours do not roll over into days: 90061 = 25 * 3600 + 60 + 1 gives 25h 1m 1s.
    const struct {
        u64 seconds;
        const char* expected;
    } cases[] = {{3725, "1h 2m 5s"}, {65, "1m 5s"}, {0, "0s"}, {59, "59s"}, {60, "1m 0s"}, {3600, "1h 0m 0s"},
                 {90061, "25h 1m 1s"}};
    for (const auto& c : cases) {
        // The same value serves as elapsed, next-level and remaining time, so one expected text
        // fits all three getters.
        const Progress p(String("Old"), 0, 0, c.seconds, c.seconds, c.seconds, 0);
        EXPECT_EQ(text(p.elapsedToString()), c.expected) << c.seconds;
        EXPECT_EQ(text(p.remainingToString()), c.expected) << c.seconds;
        EXPECT_EQ(text(p.remainingLevelToString()), c.expected) << c.seconds;
    }
}

TEST(SdkProgress, ConstructorsSetTypeAndFields)
{
    const Progress none;
    EXPECT_EQ(none.type(), ProgressRecord::Percent);
    EXPECT_TRUE(none.info().isEmpty());
    EXPECT_EQ(none.targetNoise(), -1);
    EXPECT_EQ(none.level(), 0u);

    // The numbers all differ, so two arguments stored in each other's fields would show up.
    const Progress level(String("Solver"), 0.5, 3, 70, 20, 500, 42);
    EXPECT_EQ(level.type(), ProgressRecord::Level);
    EXPECT_EQ(text(level.info()), "Solver");
    EXPECT_EQ(level.progress(), 0.5);
    EXPECT_EQ(level.level(), 3u);
    EXPECT_EQ(level.elapsed(), 70u);
    EXPECT_EQ(level.remainingLevel(), 20u);
    EXPECT_EQ(level.remainingEnd(), 500u);
    EXPECT_EQ(level.benchmark(), 42u);
    EXPECT_EQ(level.targetNoise(), -1);

    const Progress timed(String("Orvane"), 0.25, 9, 7, 12);
    EXPECT_EQ(timed.type(), ProgressRecord::Timed);
    EXPECT_EQ(timed.elapsed(), 9u);
    EXPECT_EQ(timed.benchmark(), 7u);
    EXPECT_EQ(timed.targetNoise(), 12);
    EXPECT_EQ(timed.level(), 0u);
    EXPECT_EQ(timed.remainingLevel(), 0u);
    EXPECT_EQ(timed.remainingEnd(), 0u);
    EXPECT_FALSE(timed.counts().counted);
    EXPECT_FALSE(level.counts().counted);

    // A path tracer's record also carries what it has taken so far.
    RenderCounts taken;
    taken.counted = true;
    taken.samplesPerPixel = 12.5;
    taken.samples = 800;
    taken.rays = 4000;
    taken.seconds = 2.25;
    const Progress counted(String("Orvane"), 0.5, 2, 0, 6, taken);
    EXPECT_EQ(counted.type(), ProgressRecord::Timed);
    EXPECT_EQ(counted.elapsed(), 2u);
    EXPECT_EQ(counted.targetNoise(), 6);
    EXPECT_TRUE(counted.counts().counted);
    EXPECT_EQ(counted.counts().samplesPerPixel, 12.5);
    EXPECT_EQ(counted.counts().samples, 800u);
    EXPECT_EQ(counted.counts().rays, 4000u);
    EXPECT_EQ(counted.counts().seconds, 2.25);

    // Copies share the record.
    const Progress copy = timed;
    EXPECT_EQ(copy.impl(), timed.impl());
    // One reference each for timed and copy; duplicating the record would leave this at 1.
    EXPECT_EQ(timed.impl()->refCount(), 2);
}

TEST(SdkProgress, PercentText)
{
    EXPECT_EQ(text(Progress(String("Space Partition"), 0.25).toString()), "Space Partition: 25%");
    // The percentage is cut, not rounded: 99.9 shows as 99, so 100% is not announced early.
    EXPECT_EQ(text(Progress(String("Space Partition"), 0.999).toString()), "Space Partition: 99%");
    EXPECT_EQ(text(Progress(String("Space Partition"), 1.0).toString()), "Space Partition: 100%");
    // Values outside the int range do not reach an undefined conversion.
    EXPECT_EQ(text(Progress(String("P"), std::nan("")).toString()), "P: 0%");
    EXPECT_EQ(text(Progress(String("P"), 1e300).toString()), "P: 2147483647%");
}

TEST(SdkProgress, LevelText)
{
    EXPECT_EQ(text(Progress(String("Old"), 0.5, 4, 3725, 65, 0, 9).toString()),
              "Old | Level: 4 | Next: 1m 5s | Elapsed: 1h 2m 5s | Remaining: 0s | Bench: 9");
    // At 2^32 - 1 the next-level time prints as a question mark, while the remaining time loses
    // its whole part of the line. A benchmark of 0 is still printed here, unlike in the timed
    // text.
    const Progress unknown(String("Old"), 0.5, 4, 5, 4294967295ull, 4294967295ull, 0);
    EXPECT_EQ(text(unknown.remainingLevelToString()), "?");
    EXPECT_EQ(text(unknown.toString()), "Old | Level: 4 | Next: ? | Elapsed: 5s | Bench: 0");
    // Anything from 4,294,967,295 up is unavailable for the next level; only
    // exactly that value drops the Remaining part.
    const Progress past(String("Old"), 0.5, 1, 0, 4294967296ull, 4294967296ull, 0);
    EXPECT_EQ(text(past.remainingLevelToString()), "?");
    EXPECT_NE(text(past.toString()).find("| Remaining: "), std::string::npos);
}

TEST(SdkProgress, TimedText)
{
    // The progress value doubles as a phase. Between 0 and 1 it is a percentage cut to two
    // decimals (0.99999 gives 99.99), 1 is complete, 1.5 and 2 are post-processing, and 2.5 leaves
    // just name and time. At 3.5 even those go, but a non-zero benchmark is still appended.
    const struct {
        double progress;
        u64 benchmark;
        const char* expected;
    } cases[] = {
        {0.0, 0, "Orvane | Elapsed: 1m 5s"},
        {0.5, 0, "Orvane | Elapsed: 1m 5s | Progress: 50.00%"},
        {0.99999, 0, "Orvane | Elapsed: 1m 5s | Progress: 99.99%"},
        {1.0, 0, "Orvane | Elapsed: 1m 5s | Complete"},
        {1.5, 0, "Orvane | Elapsed: 1m 5s | Post-processing..."},
        {2.0, 0, "Orvane | Elapsed: 1m 5s | Post-processing..."},
        {2.5, 0, "Orvane | Elapsed: 1m 5s"},
        {3.5, 0, ""},
        {3.5, 17, " | Bench: 17"},
        {1.0, 17, "Orvane | Elapsed: 1m 5s | Complete | Bench: 17"},
        // The benchmark suffix shows the low 32 bits as a signed number.
        {1.0, 0xffffffffull, "Orvane | Elapsed: 1m 5s | Complete | Bench: -1"},
        {-30.0, 0, "Orvane | Elapsed: 1m 5s"},
        {std::nan(""), 0, "Orvane | Elapsed: 1m 5s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(Progress(String("Orvane"), c.progress, 65, c.benchmark, -1).toString(false)), c.expected)
            << c.progress;
}

TEST(SdkProgress, TimedFrameRateNeedsDeveloperSwitch)
{
    // A negative progress carries the frame rate with its sign flipped, and it replaces the
    // elapsed time only when the argument is true.
    const Progress fps(String("Orvane"), -29.5, 65, 0, -1);
    EXPECT_EQ(text(fps.toString(true)), "Orvane | FPS: 29.50");
    EXPECT_EQ(text(fps.toString(false)), "Orvane | Elapsed: 1m 5s");
    // A non-negative progress never uses the frame-rate form.
    EXPECT_EQ(text(Progress(String("Orvane"), 1.0, 65, 0, -1).toString(true)), "Orvane | Elapsed: 1m 5s | Complete");
}

TEST(SdkProgress, EmptyNameAndNullHandleGiveNoText)
{
    EXPECT_EQ(text(Progress().toString()), "");
    EXPECT_EQ(text(Progress(String(), 0.5).toString()), "");
    EXPECT_EQ(text(Progress(String(), 0.5, 1, 2, 3, 4, 5).toString()), "");
    // With a name, 3.5 would still print the benchmark; an empty name suppresses that too.
    EXPECT_EQ(text(Progress(String(), 3.5, 1, 9, -1).toString()), "");
    const Progress null(static_cast<ProgressRecord*>(nullptr));
    EXPECT_EQ(text(null.toString()), "");
    EXPECT_EQ(null.targetNoise(), -1);
}

TEST(SdkProgress, UnknownTypeGivesNoText)
{
    // The type is set by hand to a value the constructors above do not give. The name is filled in
    // so that the empty text can come only from the type.
    auto* record = new ProgressRecord;
    record->type = 7;
    record->name = String("X");
    const Progress p(record);
    EXPECT_EQ(text(p.toString()), "");
}

} // namespace
} // namespace ox::tovra_sdk
