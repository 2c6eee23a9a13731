#pragma once
// The render progress record: what the engine object, the render scene's
// preparation and the solvers report to observers, and its one-line text.
//
// A record is built once and never changed; `Progress` handles share it, the
// last release frees it. Three layouts of meaning, told apart by the type:
// Percent (a fraction done), Level (level-based renders: level, time to the
// next level and to the end) and Timed (the path tracer: elapsed time and a
// progress value whose range above 1 marks post-processing).

#include <ox/export.h>
#include <ox/refcounted.h>
#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra_sdk {

// True when TOVRA_DEV and TOVRA_A are both "1"; read once per process.
OX_API bool progressDevA();

// What a sampling render has taken so far, carried by the Timed records of
// the path tracer; `counted` is false (and the rest 0) everywhere else.
struct RenderCounts {
    bool counted = false;
    // Mean samples per pixel in the image being made (the preview's do not count).
    double samplesPerPixel = 0;
    // Camera samples and rays of every kind traced since the render started.
    u64 samples = 0;
    u64 rays = 0;
    // Seconds the render has run.
    double seconds = 0;
};

namespace impl {

class OX_API ProgressRecord final : public RefCounted {
public:
    enum Type : u32 { Percent = 0, Level = 1, Timed = 2 };

    // 4,294,967,295 seconds: "unavailable" for the remaining times.
    static constexpr u64 unavailable = 0xffffffffull;

    ProgressRecord() = default;

    u32 type = Percent;
    String name;
    double progress = 0;
    u64 level = 0;
    u64 elapsed = 0;
    u64 remainingLevel = 0;
    u64 remainingEnd = 0;
    u64 benchmark = 0;
    i64 targetNoise = -1;
    RenderCounts counts;

private:
    ~ProgressRecord() override = default;
};

} // namespace impl

using impl::ProgressRecord;

class OX_API Progress : public RefersTo<ProgressRecord> {
public:
    using Type = ProgressRecord::Type;

    // Percent, empty name, all numbers 0.
    Progress();
    // Percent.
    Progress(String name, double progress);
    // Level.
    Progress(String name, double progress, u64 level, u64 elapsed, u64 remainingLevel, u64 remainingEnd,
             u64 benchmark);
    // Timed; level and both remaining times 0.
    Progress(String name, double progress, u64 elapsed, u64 benchmark, i64 targetNoise);
    // Timed, with what the render has taken so far.
    Progress(String name, double progress, u64 elapsed, u64 benchmark, i64 targetNoise, const RenderCounts& counts);
    // Shares the record.
    explicit Progress(ProgressRecord* record) : RefersTo<ProgressRecord>(record) {}
    Progress(const Progress&) = default;
    Progress(Progress&&) = default;
    Progress& operator=(const Progress&) = default;
    Progress& operator=(Progress&&) = default;
    ~Progress() override = default;

    Type type() const;
    // A copy of the name.
    String info() const;
    double progress() const;
    u64 level() const;
    u64 elapsed() const;
    u64 remainingLevel() const;
    u64 remainingEnd() const;
    u64 benchmark() const;
    i64 targetNoise() const;
    RenderCounts counts() const;

    String elapsedToString() const;
    String remainingToString() const;
    // "?" when the time to the next level is unavailable.
    String remainingLevelToString() const;

    // One line of text; empty for an empty name (or a null handle). Uses the
    // process's developer switch A for the frame-rate form of Timed records.
    String toString() const;
    // The same with the developer switch given.
    String toString(bool devA) const;

private:
    static const ProgressRecord& empty();
    const ProgressRecord& rec() const { return m_impl != nullptr ? *m_impl : empty(); }
};

} // namespace ox::tovra_sdk
