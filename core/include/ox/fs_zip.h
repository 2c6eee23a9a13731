#pragma once
// Zip archives by path, and the zipped scene container (".kfz"): the scene file
// (".kfa" or ".kfx") at the root of the archive, every other file under "res/".
// Failures are logged; results report them (false, an empty list).

#include <functional>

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

// Extracts every supported entry of archive into outDir (the archive's folder
// when empty); a ".kfx" entry becomes the archive's own name with ".kfx" beside
// it. Entries that would land outside outDir are refused. Returns the paths written.
OX_API StringVector readZip(String archive, String outDir, std::function<void(ZipProgress)> callback);
// Writes files into a new archive at archive (deflate level 1). Missing files
// are logged and skipped; false when the archive could not be written, in
// which case a previous archive at that path is left as it was.
OX_API bool writeZip(String archive, StringVector files, std::function<void(ZipProgress)> callback);

// readZip beside the archive; true when at least one file was extracted.
OX_API bool readKfz(String archive, std::function<void(KfzProgress)> callback);
OX_API bool writeKfz(String archive, StringVector files, std::function<void(KfzProgress)> callback);

} // namespace ox::fs
