/*
 * Builds progress records in three forms, Percent, Level and Timed, and turns them into status
 * lines. Each constructor makes a fresh record through makeRecord and then fills in the fields its
 * form uses. The accessors read through rec(), and toString picks the layout by the record's type,
 * using the truncation and time helpers for the parts. Text is assembled with printText, which
 * copes with names of any length.
 */
#include <tovra_sdk/progress.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include <ox/os.h>

namespace ox::tovra_sdk {

namespace {

// The attribute makes the compiler check the arguments against the format, which plain variadic
// functions do not get.
String printText(const char* format, ...) __attribute__((format(printf, 1, 2)));

String printText(const char* format, ...)
{
    char small[256];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the full length without the terminator, even when the text was cut. So 255
    // still fits the buffer, while 256 needs the second pass.
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    // A negative count is a formatting error, and the buffer cannot be relied on.
    if (n < 0)
        return String();
    if (size_t(n) < sizeof small)
        return String(small);
    // Long names: print again into a buffer of the exact size.
    std::string big(size_t(n) + 1, '\0');
    // The first pass used up the argument list, so it has to be started again before the second.
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    return String(big.c_str());
}

// Sets only what all forms share; the other fields keep the record's defaults until a constructor
// fills them.
ProgressRecord* makeRecord(u32 type, String name, double progress)
{
    auto* record = new ProgressRecord;
    record->type = type;
    record->name = std::move(name);
    record->progress = progress;
    return record;
}

// progress x 100 cut to an int; NaN and values outside the int range would be
// undefined in the conversion, so they are pinned to 0 and the range ends.
int truncatedPercent(double progress)
{
    const double percent = progress * 100.0;
    // Only NaN differs from itself.
    if (!(percent == percent))
        return 0;
    if (percent >= 2147483647.0)
        return 2147483647;
    if (percent <= -2147483648.0)
        return -2147483647 - 1;
    // Cut, not rounded, so 0.999 shows as 99 and 100 appears only once it is reached.
    return int(percent);
}

// "%uh %um %us" / "%um %us" / "%us", and "0s" for 0 seconds.
String formatSeconds(u64 seconds) { return String::formatSeconds((unsigned long long)seconds, false); }

} // namespace

bool progressDevA()
{
    // The environment is read once, at the first call; later changes to the variables have no
    // effect. Both must be exactly "1".
    static const bool on = os::getEnv(String("TOVRA_DEV")) == String("1") && os::getEnv(String("TOVRA_A")) == String("1");
    return on;
}

Progress::Progress() : RefersTo<ProgressRecord>(makeRecord(ProgressRecord::Percent, String(), 0)) {}

Progress::Progress(String name, double progress)
    : RefersTo<ProgressRecord>(makeRecord(ProgressRecord::Percent, std::move(name), progress))
{
}

Progress::Progress(String name, double progress, u64 level, u64 elapsed, u64 remainingLevel, u64 remainingEnd,
                   u64 benchmark)
    : RefersTo<ProgressRecord>(makeRecord(ProgressRecord::Level, std::move(name), progress))
{
    // The record was just created by makeRecord, so it is neither null nor shared yet and can be
    // written directly.
    m_impl->level = level;
    m_impl->elapsed = elapsed;
    m_impl->remainingLevel = remainingLevel;
    m_impl->remainingEnd = remainingEnd;
    m_impl->benchmark = benchmark;
}

Progress::Progress(String name, double progress, u64 elapsed, u64 benchmark, i64 targetNoise)
    : RefersTo<ProgressRecord>(makeRecord(ProgressRecord::Timed, std::move(name), progress))
{
    m_impl->elapsed = elapsed;
    m_impl->benchmark = benchmark;
    m_impl->targetNoise = targetNoise;
}

Progress::Progress(String name, double progress, u64 elapsed, u64 benchmark, i64 targetNoise,
                   const RenderCounts& counts)
    : Progress(std::move(name), progress, elapsed, benchmark, targetNoise)
{
    m_impl->counts = counts;
}

const ProgressRecord& Progress::empty()
{
    // Never released: a null handle reads as an empty Percent record.
    static ProgressRecord* const record = [] {
        auto* r = new ProgressRecord;
        // This reference belongs to no handle, so the count cannot fall to zero through handles
        // that come and go.
        r->incRef();
        return r;
    }();
    return *record;
}

Progress::Type Progress::type() const { return Type(rec().type); }
String Progress::info() const { return rec().name; }
double Progress::progress() const { return rec().progress; }
u64 Progress::level() const { return rec().level; }
u64 Progress::elapsed() const { return rec().elapsed; }
u64 Progress::remainingLevel() const { return rec().remainingLevel; }
u64 Progress::remainingEnd() const { return rec().remainingEnd; }
u64 Progress::benchmark() const { return rec().benchmark; }
i64 Progress::targetNoise() const { return rec().targetNoise; }
RenderCounts Progress::counts() const { return rec().counts; }

String Progress::elapsedToString() const { return formatSeconds(rec().elapsed); }
String Progress::remainingToString() const { return formatSeconds(rec().remainingEnd); }

String Progress::remainingLevelToString() const
{
    // The marker for an unknown time must not be formatted as seconds, so it shows as a question
    // mark.
    if (rec().remainingLevel >= ProgressRecord::unavailable)
        return String("?");
    return formatSeconds(rec().remainingLevel);
}

String Progress::toString() const { return toString(progressDevA()); }

String Progress::toString(bool devA) const
{
    const ProgressRecord& r = rec();
    // A record without a name has no text, whatever its type or numbers.
    if (r.name.isEmpty())
        return String();
    const char* name = r.name.buf();
    switch (r.type) {
    case ProgressRecord::Percent:
        return printText("%s: %d%%", name, truncatedPercent(r.progress));
    case ProgressRecord::Level: {
        // The strings are kept in locals because buf() only lends its pointer, which has to stay
        // valid until the text is printed.
        const String next = remainingLevelToString();
        const String elapsed = elapsedToString();
        // With the end time unavailable the Remaining part is left out altogether, while an
        // unknown next level still shows as "?".
        if (r.remainingEnd == ProgressRecord::unavailable)
            return printText("%s | Level: %llu | Next: %s | Elapsed: %s | Bench: %llu", name,
                             (unsigned long long)r.level, next.buf(), elapsed.buf(),
                             (unsigned long long)r.benchmark);
        const String remaining = remainingToString();
        return printText("%s | Level: %llu | Next: %s | Elapsed: %s | Remaining: %s | Bench: %llu", name,
                         (unsigned long long)r.level, next.buf(), elapsed.buf(), remaining.buf(),
                         (unsigned long long)r.benchmark);
    }
    case ProgressRecord::Timed: {
        // A negative progress carries a frame rate (developer displays only).
        if (!(r.progress >= 0) && devA)
            return printText("%s | FPS: %.2f", name, -r.progress);
        String text;
        // The value selects the phase: 0.5 gives 50 and shows "50.00%", 1 gives "Complete", and
        // 1.5 gives 150 and shows post-processing. A negative progress without devA gets the plain
        // elapsed form.
        const float c = float(r.progress * 100.0);
        const String elapsed = elapsedToString();
        if (!(c >= 1e-6f)) {
            // Also NaN: the plain form rather than no text at all.
            text = printText("%s | Elapsed: %s", name, elapsed.buf());
        } else if (c < 100.0f) {
            // 100% is shown only as "Complete".
            text = printText("%s | Elapsed: %s | Progress: %.2f%%", name, elapsed.buf(), double(std::min(c, 99.99f)));
        } else if (c == 100.0f) {
            text = printText("%s | Elapsed: %s | Complete", name, elapsed.buf());
        } else if (c <= 200.0f) {
            text = printText("%s | Elapsed: %s | Post-processing...", name, elapsed.buf());
        } else if (c <= 300.0f) {
            text = printText("%s | Elapsed: %s", name, elapsed.buf());
        }
        // A benchmark of 0 adds nothing here, whereas the Level form prints it even then.
        if (r.benchmark != 0)
            text += printText(" | Bench: %d", int(i32(u32(r.benchmark))));
        return text;
    }
    default:
        return String();
    }
}

} // namespace ox::tovra_sdk
