#pragma once
// Zip archives by path, and the zipped scene container (".kfz"): the scene file
// (".kfa" or ".kfx") at the root of the archive, every other file under "res/".
// Failures are logged; results report them (false, an empty list).
//
// Archives come from anywhere, so reading one is bounded and kept inside its
// output folder: an archive past one of its bounds (members, bytes of one
// member, bytes in all) is refused whole before anything is written; a member
// whose name would leave the folder (absolute, drive prefix, "..") or that is
// a link, device or pipe is not extracted; no folder on a member's way and no
// file it replaces is followed through a link; and no member yields more than
// the size it declares.

#include <functional>
#include <memory>

#include <ox/string.h>
#include <ox/string_vector.h>

namespace ox::fs {

// Reported after each file added: its entry name and its index in the caller's
// list divided by the list's length.
struct OX_API ZipProgress {
    ox::String name;
    double progress = 0.0;
};

struct OX_API KfzProgress {
    ox::String name;
    double progress = 0.0;
};

// What reading one archive may unpack. The defaults hold any scene's textures
// (an image of 16k x 8k pixels in four float channels is 2 GiB) and refuse a
// small archive that claims to unpack to far more.
struct OX_API ZipLimits {
    u64 maxEntries = 100000;
    u64 maxEntryBytes = u64(2) << 30;
    u64 maxTotalBytes = u64(8) << 30;
};

// A folder made for this process alone ("<prefix>XXXXXX" in the temporary
// folder, mode 0700), removed with everything in it when the object goes;
// links inside it are removed, never followed.
class OX_API PrivateFolder {
public:
    explicit PrivateFolder(const char* prefix);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // False when the folder could not be made (the reason is logged).
    bool ok() const { return !m_path.isEmpty(); }
    // Its canonical path, "" when it could not be made.
    const String& path() const { return m_path; }

private:
    String m_path;
};

// Extracts every supported entry of archive into outDir (the archive's folder
// when empty); a ".kfx" entry becomes the archive's own name with ".kfx" in
// outDir. Returns the paths written; empty when the archive is past a bound.
OX_API StringVector readZip(String archive, String outDir, std::function<void(ZipProgress)> callback,
                            const ZipLimits& limits = ZipLimits());
// Writes files into a new archive at archive (deflate level 1). Missing files
// are logged and skipped; false when the archive could not be written, in
// which case a previous archive at that path is left as it was.
OX_API bool writeZip(String archive, StringVector files, std::function<void(ZipProgress)> callback);

// readZip beside the archive, for a caller that wants the archive unpacked
// where it lies; true when at least one file was extracted.
OX_API bool readKfz(String archive, std::function<void(KfzProgress)> callback);
OX_API bool writeKfz(String archive, StringVector files, std::function<void(KfzProgress)> callback);

// An archive unpacked into a private folder of its own, nothing beside it.
struct OX_API KfzContents {
    // Holds the unpacked files: they go with the last copy of it.
    std::shared_ptr<PrivateFolder> folder;
    // "<folder>/<archive's name>.kfx" when the archive held a scene file, else "".
    String sceneFile;
    // "<folder>/res", where the archive keeps the scene's resources.
    String resourceDir;
};
// readZip into a new private folder. False, with the folder gone, when the
// archive cannot be read, is past a bound or yields no file.
OX_API bool readKfzPrivately(String archive, KfzContents& contents, const ZipLimits& limits = ZipLimits());

} // namespace ox::fs
