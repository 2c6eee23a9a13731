#pragma once
// ox::sys::Time: a time stamp of one instant. It holds a monotonic counter
// reading for measuring intervals in microseconds, and the calendar time with
// its local and UTC breakdowns for printing dates. Time stamps are immutable;
// copies refer to the same one and may be shared between threads.

#include <ctime>

#include <ox/refcounted.h>
#include <ox/string.h>

namespace ox::sys {

namespace impl {

class OX_API Time final : public RefCounted {
public:
    // Reads the present instant; a reading that fails leaves its fields zero.
    Time();

    i64 counter = 0; // monotonic counter, in ticks of the counter frequency
    i64 seconds = 0; // calendar time, seconds since 1970-01-01 00:00 UTC
    std::tm local{}; // broken-down local time of seconds
    std::tm utc{};   // broken-down UTC time of seconds
};

} // namespace impl

class OX_API Time : public RefersTo<impl::Time> {
public:
    // A new time stamp of the present instant.
    Time();
    Time(const Time& other) = default;
    Time& operator=(const Time& other) = default;
    ~Time() override = default;

    static Time now() { return Time(); }

    // Microseconds from a to b, truncated; 0 when b was taken before a.
    static u64 diff(const Time& a, const Time& b);
    // The duration from a to b as text ("1s 2.5ms"); the capital T is the
    // exported name.
    static String diffToSTring(const Time& a, const Time& b);
    static String diffToString(u64 microseconds);

    // Microseconds from this time stamp to the present.
    u64 elapsed() const;
    String elapsedToString() const;

    // The stored local (true) or UTC (false) breakdown formatted by strftime
    // rules; the text is produced in full however long it is.
    String format(const char* format, bool local = true) const;
    // The present calendar time formatted the same way.
    static String strftime(const char* format, bool local = true);

    // The raw counter reading.
    i64 value() const;

    // The present local year; 0 when it cannot be read.
    static u64 year();
};

} // namespace ox::sys
