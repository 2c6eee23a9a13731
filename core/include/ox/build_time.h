#pragma once
// The compile time of a translation unit as seconds since 1970-01-01 00:00
// UTC, from the compiler's __DATE__ ("Mmm dd yyyy") and __TIME__
// ("hh:mm:ss"): call compileTimeSeconds(__DATE__, __TIME__) where the time is
// wanted. The compiler takes both from SOURCE_DATE_EPOCH when that is set
// (reproducible builds) and from the build machine's clock otherwise.

namespace ox {

namespace build_time_detail {

constexpr int digit(char c) { return c == ' ' ? 0 : c - '0'; }

constexpr int monthOf(const char* date)
{
    constexpr const char* names = "JanFebMarAprMayJunJulAugSepOctNovDec";
    for (int m = 0; m < 12; ++m)
        if (date[0] == names[m * 3] && date[1] == names[m * 3 + 1] && date[2] == names[m * 3 + 2])
            return m + 1;
    return 1;
}

// Days from 1970-01-01 to the civil date y-m-d (proleptic Gregorian).
constexpr long long civilDays(long long y, int m, int d)
{
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace build_time_detail

constexpr unsigned long long compileTimeSeconds(const char* date, const char* time)
{
    using build_time_detail::digit;
    const int day = digit(date[4]) * 10 + digit(date[5]);
    const long long year = digit(date[7]) * 1000 + digit(date[8]) * 100 + digit(date[9]) * 10 + digit(date[10]);
    const int hh = digit(time[0]) * 10 + digit(time[1]);
    const int mm = digit(time[3]) * 10 + digit(time[4]);
    const int ss = digit(time[6]) * 10 + digit(time[7]);
    return static_cast<unsigned long long>(
        build_time_detail::civilDays(year, build_time_detail::monthOf(date), day) * 86400 + hh * 3600 + mm * 60 + ss);
}

static_assert(compileTimeSeconds("Jan  1 1970", "00:00:00") == 0);
static_assert(compileTimeSeconds("Mar  1 2000", "12:34:56") == 951914096ull);
static_assert(compileTimeSeconds("Dec 31 2024", "23:59:59") == 1735689599ull);

} // namespace ox
