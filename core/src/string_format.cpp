// Number and value text of ox::String.
//
// Every number the system writes (files, hashes of values, log lines) goes
// through here, so the text must not depend on the process locale: integers
// and floating-point values are formatted by fmt, which never consults it.

#include <ox/string.h>

#include <charconv>
#include <ctime>
#include <new>
#include <type_traits>

#include <fmt/format.h>

#include "text_util.h"

namespace ox {

namespace {

// "0x" and the hexadecimal digits; signed types put the "-" of a negative
// value after the prefix and use lower-case digits, unsigned ones upper case.
template <class T>
String formatInteger(T v, String::Radix radix)
{
    char buf[32];
    char* end;
    if (radix == String::Decimal) {
        end = fmt::format_to(buf, "{}", v);
    } else if constexpr (std::is_signed_v<T>) {
        // Widen with the sign first, so that a negative narrow value shows its
        // magnitude and not a two's-complement bit pattern.
        const long long wide = v;
        const unsigned long long magnitude = wide < 0 ? 0ull - static_cast<unsigned long long>(wide)
                                                      : static_cast<unsigned long long>(wide);
        end = wide < 0 ? fmt::format_to(buf, "0x-{:x}", magnitude) : fmt::format_to(buf, "0x{:x}", magnitude);
    } else {
        end = fmt::format_to(buf, "0x{:X}", static_cast<unsigned long long>(v));
    }
    return String(buf, static_cast<u64>(end - buf));
}

const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

// ---- integers --------------------------------------------------------------

String String::format(signed char v, Radix radix) { return formatInteger(v, radix); }
String String::format(short v, Radix radix) { return formatInteger(v, radix); }
String String::format(int v, Radix radix) { return formatInteger(v, radix); }
String String::format(long v, Radix radix) { return formatInteger(static_cast<long long>(v), radix); }
String String::format(long long v, Radix radix) { return formatInteger(v, radix); }
String String::format(unsigned char v, Radix radix) { return formatInteger(v, radix); }
String String::format(unsigned short v, Radix radix) { return formatInteger(v, radix); }
String String::format(unsigned int v, Radix radix) { return formatInteger(v, radix); }
String String::format(unsigned long v, Radix radix)
{
    return formatInteger(static_cast<unsigned long long>(v), radix);
}
String String::format(unsigned long long v, Radix radix) { return formatInteger(v, radix); }

String String::format(math::Argb8 v) { return format(static_cast<unsigned int>(v.value), Hexadecimal); }
String String::format(math::ColorRef v) { return format(static_cast<unsigned int>(v.value), Hexadecimal); }

// ---- characters and booleans ------------------------------------------------

String String::format(char v) { return v == '\0' ? String() : String(v); }
String String::format(bool v) { return String(v ? "true" : "false", 0); }

// ---- floating point ------------------------------------------------------------

String String::format(float v, int precision) { return format(static_cast<double>(v), precision); }

u64 impl::formatRealTo(char* buf, double v, int precision)
{
    if (precision < 0)
        precision = 0;
    if (precision > 24)
        precision = 24;

    // Exact fixed-point digits, rounded to nearest even like printf; the
    // standard conversion is several times faster than fmt's for this form
    // and gives the same text (nan, inf and signs included).
    const auto r = std::to_chars(buf, buf + kRealTextSize - 1, v, std::chars_format::fixed, precision);
    u64 n = static_cast<u64>(r.ptr - buf);

    u64 point = n;
    for (u64 i = 0; i < n; ++i)
        if (buf[i] == '.') {
            point = i;
            break;
        }
    if (point == n)
        return n; // precision 0, nan, inf

    // Values already stored as text (and hashed) were written with this exact
    // trimming, the odd first step included: a last digit that follows a "0"
    // is dropped whatever it is, so with precision 2, 1.05 becomes "1".
    if (n - point - 1 == static_cast<u64>(precision) && n >= 2 && buf[n - 2] == '0')
        --n;
    while (n > point + 1 && buf[n - 1] == '0')
        --n;
    if (n == point + 1)
        --n;
    return n;
}

String String::format(double v, int precision)
{
    char buf[impl::kRealTextSize];
    return String(buf, impl::formatRealTo(buf, v, precision));
}

// ---- printf-style -----------------------------------------------------------------

String String::format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    String result = formatv(format, args);
    va_end(args);
    return result;
}

String String::formatv(const char* format, va_list args)
{
    const impl::FormattedText text(format, args);
    if (text.outOfMemory())
        throw std::bad_alloc();
    return text.text();
}

// ---- durations -----------------------------------------------------------------------

String String::formatSeconds(unsigned long long s, bool compact)
{
    const unsigned long long h = s / 3600, m = s / 60 % 60, r = s % 60;
    if (h)
        return compact ? format("%llu:%llu:%llu", h, m, r) : format("%lluh %llum %llus", h, m, r);
    if (m)
        return compact ? format("%llu:%llu", m, r) : format("%llum %llus", m, r);
    return compact ? format("%llu", r) : format("%llus", r);
}

String String::formatMilliSeconds(unsigned long long ms, bool compact)
{
    const unsigned long long h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, r = ms % 1000;
    if (h)
        return compact ? format("%llu:%llu:%llu:%llu", h, m, s, r)
                       : format("%lluh %llum %llus %llums", h, m, s, r);
    if (m)
        return compact ? format("%llu:%llu:%llu", m, s, r) : format("%llum %llus %llums", m, s, r);
    if (s)
        return compact ? format("%llu:%llu", s, r) : format("%llus %llums", s, r);
    return compact ? format("%llu", r) : format("%llums", r);
}

String String::formatMicroSeconds(unsigned long long us, bool compact)
{
    const unsigned long long h = us / 3600000000ull, m = us / 60000000 % 60, s = us / 1000000 % 60,
                             ms = us / 1000 % 1000, r = us % 1000;
    // The part after the point is the microsecond remainder as a plain number
    // (1005 us gives "1.5ms"), not a three-digit fraction.
    if (h)
        return compact ? format("%llu:%llu:%llu:%llu:%llu", h, m, s, ms, r)
                       : format("%lluh %llum %llus %llu.%llums", h, m, s, ms, r);
    if (m)
        return compact ? format("%llu:%llu:%llu:%llu", m, s, ms, r)
                       : format("%llum %llus %llu.%llums", m, s, ms, r);
    if (s)
        return compact ? format("%llu:%llu:%llu", s, ms, r) : format("%llus %llu.%llums", s, ms, r);
    if (ms)
        return compact ? format("%llu:%llu", ms, r) : format("%llu.%llums", ms, r);
    return compact ? format("%llu", r) : format("%llu\xCE\xBCs", r);
}

// ---- calendar time ----------------------------------------------------------------------

String String::formatTime(unsigned long long time)
{
    std::time_t t = time ? static_cast<std::time_t>(time) : std::time(nullptr);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return String(); // beyond what the C library can convert
    // English names whatever LC_TIME says, so the text reads the same everywhere.
    const char* weekday = tm.tm_wday >= 0 && tm.tm_wday < 7 ? kWeekdays[tm.tm_wday] : "???";
    const char* month = tm.tm_mon >= 0 && tm.tm_mon < 12 ? kMonths[tm.tm_mon] : "???";
    char buf[64];
    const auto r = fmt::format_to_n(buf, sizeof(buf) - 1, "{} {} {:02} {:02}:{:02}:{:02} {}", weekday, month,
                                    tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 1900LL + tm.tm_year);
    return String(buf, static_cast<u64>(r.out - buf));
}

// ---- number constructors -------------------------------------------------------------------

String::String(signed char v) : String(format(v, Decimal)) {}
String::String(unsigned char v) : String(format(v, Decimal)) {}
String::String(short v) : String(format(v, Decimal)) {}
String::String(unsigned short v) : String(format(v, Decimal)) {}
String::String(int v) : String(format(v, Decimal)) {}
String::String(unsigned int v) : String(format(v, Decimal)) {}
String::String(long v) : String(format(v, Decimal)) {}
String::String(unsigned long v) : String(format(v, Decimal)) {}
String::String(long long v) : String(format(v, Decimal)) {}
String::String(unsigned long long v) : String(format(v, Decimal)) {}
String::String(float v) : String(format(v)) {}
String::String(double v) : String(format(v)) {}

} // namespace ox
