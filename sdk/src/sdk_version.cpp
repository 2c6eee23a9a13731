// The SDK's version and build time, the built-in material-preview scene and
// the licence notices of the libraries in use.

#include <tovra_sdk/sdk_version.h>

#include <ox/compress.h>
#include <ox/file.h>
#include <ox/fs.h>
#include <ox/log.h>
#include <ox/path.h>

#include <tovra_sdk/handles.h>

#include "sdk_tables.h"

namespace ox::tovra_sdk::impl::resources {
extern const unsigned char previewKfzZ[];
extern const unsigned long long previewKfzZSize;
extern const unsigned long long previewKfzZInflatedSize;
extern const unsigned char sdkThirdPartyNoticesZ[];
extern const unsigned long long sdkThirdPartyNoticesZSize;
extern const unsigned long long sdkThirdPartyNoticesZInflatedSize;
} // namespace ox::tovra_sdk::impl::resources

namespace {

// __DATE__ ("Mmm dd yyyy") and __TIME__ ("hh:mm:ss") of this file's
// compilation as seconds since 1970-01-01 00:00 UTC. The compiler takes them
// from SOURCE_DATE_EPOCH when that is set (reproducible builds) and from the
// build machine's clock otherwise.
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

constexpr unsigned long long secondsOf(const char* date, const char* time)
{
    const int day = digit(date[4]) * 10 + digit(date[5]);
    const long long year = digit(date[7]) * 1000 + digit(date[8]) * 100 + digit(date[9]) * 10 + digit(date[10]);
    const int hh = digit(time[0]) * 10 + digit(time[1]);
    const int mm = digit(time[3]) * 10 + digit(time[4]);
    const int ss = digit(time[6]) * 10 + digit(time[7]);
    return static_cast<unsigned long long>(civilDays(year, monthOf(date), day) * 86400 + hh * 3600 + mm * 60 + ss);
}

static_assert(secondsOf("Jan  1 1970", "00:00:00") == 0);
static_assert(secondsOf("Dec 31 2024", "23:59:59") == 1735689599ull);

constexpr unsigned long long kSdkBuildTime = secondsOf(__DATE__, __TIME__);

// The unpacked preview archive, kept for the life of the process once made.
// Callers of previewPath serialise, so a plain static serves.
const ox::ds::Vector<unsigned char>& previewArchiveBytes()
{
    static ox::ds::Vector<unsigned char> bytes;
    if (bytes.empty())
        bytes = ox::decompress(ox::tovra_sdk::impl::resources::previewKfzZ,
                               ox::tovra_sdk::impl::resources::previewKfzZSize, false,
                               ox::tovra_sdk::impl::resources::previewKfzZInflatedSize);
    return bytes;
}

} // namespace

extern "C" OX_API ox::u64 tovraSdkBuildDate()
{
    return kSdkBuildTime;
}

namespace ox {

Version tovraSdkVersion()
{
    return tovra_sdk::impl::sdkVersion();
}

} // namespace ox

namespace ox::tovra_sdk {

String previewPath()
{
    String folder;
    if (!fs::getTovraPreviewDir(folder, true)) {
        logError("Unable to find preview KFZ: failed to find/create preview directory.");
        return String();
    }
    const String archive =
        ox::Path::join(folder, String("preview-") + tovraSdkVersion().toString(true) + String(".kfz"));
    const String sceneFile = ox::Path::changeExt(archive, String("kfx"));
    if (fs::isFile(sceneFile))
        return sceneFile;

    if (!fs::exists(archive)) {
        const ds::Vector<unsigned char>& bytes = previewArchiveBytes();
        File file;
        if (!file.openWriteBinary(archive)) {
            logError("Unable to find preview KFZ: failed to open '%s' for writing.", archive.buf());
            return String();
        }
        // An archive that did not unpack is written empty and fails to read
        // below; it must not count as written.
        const bool written = !bytes.empty() && file.write(bytes, Compression::None);
        const bool closed = file.close();
        if (!written || !closed) {
            fs::rmFile(archive);
            logError("Unable to find preview KFZ: failed to write data to '%s'.", archive.buf());
            return String();
        }
    }

    Scene scene;
    if (!scene.loadDefs(String()) || !scene.read(archive)) {
        logError("Unable to find preview KFZ: failed to read '%s'.", archive.buf());
        return String();
    }
    return scene.location();
}

const ds::Vector<unsigned char>& thirdPartyNotices()
{
    static const ds::Vector<unsigned char> notices =
        ox::decompress(impl::resources::sdkThirdPartyNoticesZ, impl::resources::sdkThirdPartyNoticesZSize, false,
                       impl::resources::sdkThirdPartyNoticesZInflatedSize);
    return notices;
}

} // namespace ox::tovra_sdk
