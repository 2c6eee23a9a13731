// Time stamps: the monotonic clock for intervals, the calendar clock for dates.

#include <ox/time.h>

#include <cstring>
#include <new>

namespace ox::sys {

namespace {

constexpr i64 kTicksPerSecond = 1000000000; // the counter counts nanoseconds

// Microseconds per counter tick, fixed on first use.
double microsecondsPerTick()
{
    static const double factor = 1000000.0 / static_cast<double>(kTicksPerSecond);
    return factor;
}

// strftime reports both "did not fit" and "expanded to nothing" as 0. A
// sentinel byte after the format makes every expansion non-empty, so 0 can only
// mean that the buffer was too small.
String formatTm(const char* format, const std::tm& t)
{
    if (!format || !*format)
        return String();
    const u64 formatLen = std::strlen(format);
    char* withSentinel = new char[formatLen + 2];
    std::memcpy(withSentinel, format, formatLen);
    withSentinel[formatLen] = '!';
    withSentinel[formatLen + 1] = '\0';
    String result;
    for (u64 size = 100;; size += 100) {
        char* buf = new (std::nothrow) char[size];
        if (!buf)
            break;
        const u64 n = std::strftime(buf, size, withSentinel, &t);
        if (n > 0) {
            result = n > 1 ? String(buf, n - 1) : String();
            delete[] buf;
            break;
        }
        delete[] buf;
    }
    delete[] withSentinel;
    return result;
}

} // namespace

namespace impl {

Time::Time()
{
    timespec ts{};
    if (::clock_gettime(CLOCK_MONOTONIC, &ts) == 0)
        counter = static_cast<i64>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec;
    const std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1))
        return;
    seconds = static_cast<i64>(now);
    if (!::localtime_r(&now, &local))
        local = std::tm{};
    if (!::gmtime_r(&now, &utc))
        utc = std::tm{};
}

} // namespace impl

Time::Time() : RefersTo(new impl::Time()) {}

u64 Time::diff(const Time& a, const Time& b)
{
    const i64 ticks = b->counter - a->counter;
    if (ticks <= 0)
        return 0; // b before a: there is no negative interval in u64
    return static_cast<u64>(static_cast<double>(ticks) * microsecondsPerTick());
}

String Time::diffToSTring(const Time& a, const Time& b) { return String::formatMicroSeconds(diff(a, b), false); }

String Time::diffToString(u64 microseconds) { return String::formatMicroSeconds(microseconds, false); }

u64 Time::elapsed() const { return diff(*this, Time()); }

String Time::elapsedToString() const { return String::formatMicroSeconds(elapsed(), false); }

String Time::format(const char* format, bool local) const
{
    return formatTm(format, local ? (*this)->local : (*this)->utc);
}

String Time::strftime(const char* format, bool local)
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    if (local ? !::localtime_r(&now, &t) : !::gmtime_r(&now, &t))
        t = std::tm{};
    return formatTm(format, t);
}

i64 Time::value() const { return (*this)->counter; }

u64 Time::year()
{
    unsigned long long y = 0;
    if (!String::parse(strftime("%Y", true), y))
        return 0;
    return y;
}

} // namespace ox::sys
