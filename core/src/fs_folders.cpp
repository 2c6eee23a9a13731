// The per-user folder tree (user, config, output and preview folders, the node
// help page) and the file and folder dialogs.

#include <ox/fs.h>

#include <string>
#include <vector>

#include <dialogs/dialogs.h>
#include <ox/error.h>
#include <ox/log.h>
#include <ox/os.h>

#include "fs_dialog_text.h"
#include "path_text.h"

namespace ox::fs {

namespace {

const char* verb(bool create) { return create ? "create" : "find"; }

bool existingDir(const String& path) { return Path(path, true).isDir(); }

// One subfolder of the user folder; nothing is cached, every call looks again.
bool getUserSubDir(String& out, bool create, const char* name, LogType kind)
{
    // The user folder is resolved first with the same create flag, so asking for a subfolder can
    // create both levels. A failure there returns without a message from here.
    if (!getTovraUserDir(out, create))
        return false;
    // out is set before the folder is tested, so it holds the path that was tried even when the
    // result is false. With a user folder of /home/a/tovra and the name "config" it is
    // /home/a/tovra/config.
    out = Path::normalize(Path::join(out, name));
    // mkDir is reached only when the folder is missing and create is true; with create false a
    // missing folder is simply a failure.
    if (existingDir(out) || (create && mkDir(out)))
        return true;
    logMessage(kind, "Failed to %s tovra %s dir: %s (%s).", verb(create), name, out.buf(),
               os::currentErrorMessage().buf());
    return false;
}

// The folder get finds, or the current folder when it finds none.
String orCurrentDir(bool (*get)(String&, bool), bool create)
{
    String dir;
    // On failure the path that was tried is dropped, so the caller cannot tell from the result
    // that the current folder stands in for the one it asked for.
    return get(dir, create) ? dir : currentDir();
}

} // namespace

bool getTovraUserDir(String& out, bool create)
{
    // The folder named by the environment is taken as it is and never created.
    const String fromEnv = os::getEnv("TOVRA_USER_DIR");
    // A value that is not an existing folder is passed over without a message, and the search goes
    // on in the home folder.
    if (existingDir(fromEnv)) {
        out = fromEnv;
        return true;
    }
    String home;
    // getHomeDir already falls back to the account entry and then the current directory, so this
    // fails only when those give nothing either; out is still untouched then.
    if (!getHomeDir(home))
        return false;
    out = Path::normalize(Path::join(home, "tovra"));
    if (existingDir(out) || (create && mkDir(out)))
        return true;
    logWarning("Failed to %s tovra user dir: %s (%s).", verb(create), out.buf(), os::currentErrorMessage().buf());
    return false;
}

// The log type is the severity of a failed lookup: a missing config folder is a warning, a missing
// output or preview folder an error.
bool getTovraConfigDir(String& out, bool create) { return getUserSubDir(out, create, "config", LogType::Warning); }

bool getTovraOutputDir(String& out, bool create) { return getUserSubDir(out, create, "output", LogType::Error); }

bool getTovraPreviewDir(String& out, bool create) { return getUserSubDir(out, create, "preview", LogType::Error); }

String tovraUserDir(bool create) { return orCurrentDir(getTovraUserDir, create); }

String tovraConfigDir(bool create) { return orCurrentDir(getTovraConfigDir, create); }

String tovraOutputDir(bool create) { return orCurrentDir(getTovraOutputDir, create); }

String tovraPreviewDir(bool create) { return orCurrentDir(getTovraPreviewDir, create); }

String tovraNodeHelpPath(bool asUrl)
{
    // Asking for the path creates the user folder if it can, but the help page itself is neither
    // created nor looked for.
    const String path = Path::join(tovraUserDir(true), "nodehelp.html");
    if (!asUrl)
        return path;
    std::string t = pathtext::str(path);
    for (char& c : t)
        if (c == '\\')
            c = '/';
    return String("file://") + pathtext::toString(t);
}

// ---- dialogs ------------------------------------------------------------------------

namespace impl {

String dialogDescription(const String& description, const StringVector& filters)
{
    if (filters.empty())
        return description;
    // The filters appear as the caller spelled them, not as patterns: "Images" with png and .jpg
    // reads "Images (png, .jpg)".
    return description + " (" + filters.join(", ") + ")";
}

StringVector dialogPatterns(const StringVector& filters)
{
    StringVector patterns;
    for (const String& f : filters) {
        // The length is tested before the first character is read, because a filter may be empty.
        if (f.len() > 0 && f[0] == '*')
            patterns.push_back(f);
        else if (f.len() > 0 && f[0] == '.')
            patterns.push_back(String('*') + f);
        else
            patterns.push_back(String("*.") + f);
    }
    return patterns;
}

} // namespace impl

// kind selects the dialog: 0 opens files, 1 names a file to save, 2 picks a folder. Another value
// shows nothing and ends like an empty answer. Only kind 0 heeds multiple, and kind 2 ignores the
// description and filters.
StringVector fileDialog(int kind, bool multiple, const String& title, const String& defaultPath,
                        const String& description, const StringVector& filters)
{
    const std::string desc = pathtext::str(impl::dialogDescription(description, filters));
    std::vector<std::string> patterns;
    for (const String& p : impl::dialogPatterns(filters))
        patterns.push_back(pathtext::str(p));
    const std::string t = pathtext::str(title);
    const std::string d = pathtext::str(defaultPath);

    // Several chosen files travel as one text separated by "|".
    std::string answer;
    if (kind == 0) {
        if (auto files = tovra::dialogs::openFileDialog(t, d, patterns, desc, multiple)) {
            for (size_t i = 0; i < files->size(); ++i)
                answer += (i ? "|" : "") + (*files)[i];
        }
    } else if (kind == 1) {
        if (auto file = tovra::dialogs::saveFileDialog(t, d, patterns, desc))
            answer = *file;
    } else if (kind == 2) {
        if (auto dir = tovra::dialogs::selectFolderDialog(t, d))
            answer = *dir;
    }

    StringVector out;
    for (const std::string& piece : pathtext::splitNonEmpty(answer, '|'))
        out.push_back(pathtext::toString(piece));
    // The list always has at least one element, which the front() calls below depend on; a single
    // empty string means nothing was chosen.
    if (out.empty())
        out.push_back(String());
    return out;
}

String browseDir(const String& title, const String& defaultPath)
{
    return fileDialog(2, false, title, defaultPath, String(), StringVector()).front();
}

String browseFile(const String& title, const String& defaultPath, const String& description,
                  const StringVector& filters)
{
    return fileDialog(0, false, title, defaultPath, description, filters).front();
}

StringVector browseFiles(const String& title, const String& defaultPath, const String& description,
                         const StringVector& filters)
{
    // Test the first element, not the size, to see whether anything was chosen: no choice still
    // gives a list of size 1.
    return fileDialog(0, true, title, defaultPath, description, filters);
}

String saveFile(const String& title, const String& defaultPath, const String& description,
                const StringVector& filters)
{
    return fileDialog(1, false, title, defaultPath, description, filters).front();
}

} // namespace ox::fs
