// Finding the file that a path written on another machine means on this one.

#include <ox/fs.h>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "path_text.h"

namespace ox::fs {

namespace {

// Scenes made where file names ignore case ask for "Wood.PNG" when the file is
// "wood.png": when the exact name is missing, take the first (by name) file of
// the folder whose name matches ignoring ASCII case.
bool findFile(const String& folder, const String& name, String& out)
{
    if (name.isEmpty())
        return false;
    const Path exact(Path::join(folder, name), true);
    if (exact.isFile()) {
        out = exact.canonical();
        return true;
    }
    const std::string listed = folder.isEmpty() ? std::string(".") : pathtext::canonical(pathtext::str(folder));
    DIR* d = ::opendir(listed.c_str());
    if (!d)
        return false;
    std::vector<std::string> matches;
    while (const dirent* e = ::readdir(d))
        if (name.compareNoCase(String(e->d_name)) == 0)
            matches.push_back(e->d_name);
    ::closedir(d);
    std::sort(matches.begin(), matches.end());
    for (const std::string& m : matches) {
        const Path p(Path::join(folder, pathtext::toString(m)), true);
        if (p.isFile()) {
            out = p.canonical();
            return true;
        }
    }
    return false;
}

} // namespace

bool findInDirs(String dirA, String stem, String ext, String dirB, String& out)
{
    out = String();
    if (ext == "*")
        return false;
    if (ext.isEmpty() || ext[0] != '.')
        ext = String('.') + ext;
    for (const String& d : {dirA, dirB}) {
        // A missing path or a file stands for its folder.
        const String folder = Path(d, true).dir();
        if (!Path(folder, true).isDir())
            continue;
        if (findFile(folder, stem + ext, out))
            return true;
    }
    return false;
}

String resolvePath(const String& path, const StringVector& searchDirs, const StringVector& extensions)
{
    if (path.isEmpty())
        return String();
    String found;

    if (path.endsWith(".*")) {
        // The extension is left open: try each one, next to the path and in each search folder.
        const Path q(path, false);
        const String d = q.dir();
        const String s = q.file(false);
        for (const String& dir : searchDirs)
            for (const String& e : extensions)
                if (findInDirs(d, s, e, dir, found))
                    return found;
        return String();
    }

    const Path p(path, true);
    if (p.isFile())
        return p.canonical();
    const String d = p.dir();
    const String s = p.file(false);
    const String x = p.ext(true);
    // The exact name failed; its last component may differ in case only.
    if (!s.isEmpty() && findFile(d, p.components().back(), found))
        return found;

    for (const String& dir : searchDirs) {
        if (findInDirs(String(), s, x, dir, found))
            return found;
        if (p.isRel() && findInDirs(String(), s, x, Path::join(dir, d), found))
            return found;
    }

    if (!s.isEmpty() && x.startsWith(".") && !searchDirs.empty() && !extensions.empty())
        return resolvePath(Path::join(d, s + x + ".*"), searchDirs, extensions);
    return String();
}

} // namespace ox::fs
