// The engine's static information: version, build date and the notices of
// the libraries it uses.

#include <cstring>
#include <mutex>

#include <ox/compress.h>
#include <ox/version.h>

#include <tovra_sdk/engine.h>

#include "engine/scene/mesh_preprocess.h"

namespace ox::tovra_sdk::impl::resources {
extern const unsigned char thirdPartyNoticesZ[];
extern const unsigned long long thirdPartyNoticesZSize;
extern const unsigned long long thirdPartyNoticesZInflatedSize;
} // namespace ox::tovra_sdk::impl::resources

namespace {

// __DATE__ ("Mmm dd yyyy") and __TIME__ ("hh:mm:ss") of this file's
// compilation as seconds since 1970-01-01 00:00 UTC. The compiler reads them
// from SOURCE_DATE_EPOCH when that is set (reproducible builds, UTC) and
// from the build machine's clock otherwise.
constexpr int digit(char c) { return c == ' ' ? 0 : c - '0'; }

constexpr int buildMonth(const char* d)
{
    constexpr const char* names = "JanFebMarAprMayJunJulAugSepOctNovDec";
    for (int m = 0; m < 12; ++m)
        if (d[0] == names[m * 3] && d[1] == names[m * 3 + 1] && d[2] == names[m * 3 + 2])
            return m + 1;
    return 1;
}

// Days from 1970-01-01 to the civil date y-m-d (proleptic Gregorian).
constexpr long long daysFromCivil(long long y, int m, int d)
{
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr unsigned long long buildSeconds(const char* date, const char* time)
{
    const int day = digit(date[4]) * 10 + digit(date[5]);
    const long long year = digit(date[7]) * 1000 + digit(date[8]) * 100 + digit(date[9]) * 10 + digit(date[10]);
    const int hh = digit(time[0]) * 10 + digit(time[1]);
    const int mm = digit(time[3]) * 10 + digit(time[4]);
    const int ss = digit(time[6]) * 10 + digit(time[7]);
    return static_cast<unsigned long long>(daysFromCivil(year, buildMonth(date), day) * 86400 + hh * 3600 +
                                           mm * 60 + ss);
}

static_assert(buildSeconds("Jan  1 1970", "00:00:00") == 0);
static_assert(buildSeconds("Mar  1 2000", "12:34:56") == 951914096ull);

constexpr unsigned long long kBuildDate = buildSeconds(__DATE__, __TIME__);

} // namespace

extern "C" OX_API ox::u64 tovraBuildDate()
{
    return kBuildDate;
}

namespace ox::tovra_sdk {

Version Engine::version()
{
    return tovraVersion();
}

u64 Engine::buildDate()
{
    return tovraBuildDate();
}

String Engine::thirdPartyLicenseInfo()
{
    // Built once, under the thread-safe initialisation of the static, and
    // shared by every caller afterwards.
    static const String notices = [] {
        const ds::Vector<unsigned char> text =
            decompress(impl::resources::thirdPartyNoticesZ, impl::resources::thirdPartyNoticesZSize, false,
                       impl::resources::thirdPartyNoticesZInflatedSize);
        if (text.empty())
            return String();
        return String(reinterpret_cast<const char*>(text.data()), text.size());
    }();
    return notices;
}

bool Engine::optimizeMeshes(const NodeVector& nodes) { return ox::tovra::optimizeMeshes(nodes); }

bool Engine::optimizeMesh(const Node& node) { return ox::tovra::optimizeMesh(node); }

} // namespace ox::tovra_sdk
