// The SDK's version and build time, the built-in material-preview scene and
// the licence notices of the libraries in use.

#include <tovra_sdk/sdk_version.h>

#include <ox/build_time.h>
#include <ox/compress.h>
#include <ox/file.h>
#include <ox/fs.h>
#include <ox/fs_zip.h>
#include <ox/log.h>
#include <ox/path.h>

#include <tovra_sdk/handles.h>

#include "defs/sdk_tables.h"

namespace ox::tovra_sdk::impl::resources {
extern const unsigned char previewKfzZ[];
extern const unsigned long long previewKfzZSize;
extern const unsigned long long previewKfzZInflatedSize;
extern const unsigned char sdkThirdPartyNoticesZ[];
extern const unsigned long long sdkThirdPartyNoticesZSize;
extern const unsigned long long sdkThirdPartyNoticesZInflatedSize;
} // namespace ox::tovra_sdk::impl::resources

namespace {

constexpr unsigned long long kSdkBuildTime = ox::compileTimeSeconds(__DATE__, __TIME__);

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
        // An archive that did not unpack must not count as written; one that
        // is written appears whole or not at all.
        fs::TargetFile file(archive);
        if (!file.ok()) {
            logError("Unable to find preview KFZ: failed to open '%s' for writing.", archive.buf());
            return String();
        }
        if (bytes.empty() || !file.write(bytes.data(), bytes.size()) || !file.commit()) {
            logError("Unable to find preview KFZ: failed to write data to '%s'.", archive.buf());
            return String();
        }
    }

    // The preview folder is this program's own: the archive is unpacked where
    // it lies (a scene read from an archive leaves nothing beside it), so the
    // next call finds the scene file at once.
    Scene scene;
    if (!fs::readKfz(archive, nullptr) || !scene.loadDefs(String()) || !scene.read(sceneFile)) {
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
