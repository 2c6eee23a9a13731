// Dynamic modules. The search folders are tried one by one with explicit paths
// instead of extending a process-wide search variable for the duration of the
// load, so other threads never see a changed environment.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <dlfcn.h>
#include <link.h>

#include <ox/error.h>
#include <ox/os.h>
#include <ox/string_vector.h>

namespace ox::os {
namespace {

// The handle of the module that holds this code. Inside the plug-in that is the
// plug-in's own shared object, never the host's global scope; when the core is
// linked into the program itself it is the program's handle.
void* findOwnHandle()
{
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&findOwnHandle), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
        return nullptr;
    if (map != nullptr && map->l_name != nullptr && map->l_name[0] == '\0')
        return dlopen(nullptr, RTLD_NOW);
    if (info.dli_fname == nullptr)
        return nullptr;
    void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD still counts a reference; give it back so the host can unload
    // the module. The handle stays valid for as long as this code is loaded.
    if (handle != nullptr)
        dlclose(handle);
    return handle;
}

void* ownHandle()
{
    static void* const handle = findOwnHandle();
    return handle;
}

bool isFolder(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

std::string absolute(const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

// One search entry: a folder, a file standing for its folder, or (when neither
// exists) a ':'-separated folder list. Entries that name nothing go to missing.
void addSearchEntry(const std::string& entry, std::vector<std::string>& folders, StringVector& missing,
                    bool splitLists)
{
    if (entry.empty())
        return;
    if (exists(entry)) {
        std::string folder = entry;
        if (!isFolder(folder)) {
            const auto slash = folder.find_last_of('/');
            folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : folder.substr(0, slash);
        }
        if (isFolder(folder)) {
            folders.push_back(absolute(folder));
            return;
        }
    } else if (splitLists && entry.find(':') != std::string::npos) {
        std::string::size_type start = 0;
        while (start <= entry.size()) {
            auto end = entry.find(':', start);
            if (end == std::string::npos)
                end = entry.size();
            addSearchEntry(entry.substr(start, end - start), folders, missing, false);
            start = end + 1;
        }
        return;
    }
    missing.push_back(String(entry.c_str()));
}

// Like the system this comes from, a name without any extension gets the
// platform's module extension.
std::string moduleFileName(const std::string& name)
{
    const auto slash = name.find_last_of('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    return base.find('.') == std::string::npos ? name + ".so" : name;
}

void* loadFile(const std::string& file)
{
    dlerror(); // forget any earlier failure so the text below is this load's
    clearCurrentError();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    const int code = errno;
    if (handle != nullptr) {
        // The loader probes several places on its way; a success leaves no error.
        errno = 0;
        captureCurrentError("dlOpen");
        return handle;
    }
    const char* reason = dlerror();
    captureCurrentError("dlOpen");
    setCurrentError(code != 0 ? code : ELIBBAD, "dlOpen",
                    String(reason != nullptr ? reason : "the module could not be loaded"));
    return nullptr;
}

} // namespace

ModuleHandle dlOpen(const String& name, const StringVector& searchDirs)
{
    if (name.isEmpty())
        return ownHandle();

    std::vector<std::string> folders;
    StringVector missing;
    for (const String& entry : searchDirs)
        addSearchEntry(std::string(entry.buf(), entry.len()), folders, missing, true);

    const std::string file = moduleFileName(std::string(name.buf(), name.len()));
    void* handle = nullptr;
    bool tried = false;
    if (file.find('/') == std::string::npos) {
        // The first folder that holds the file decides, as a search would; a file
        // that is there but does not load is reported rather than skipped.
        for (const std::string& folder : folders) {
            const std::string candidate = folder + "/" + file;
            if (exists(candidate)) {
                handle = loadFile(candidate);
                tried = true;
                break;
            }
        }
    }
    if (!tried)
        handle = loadFile(file);

    if (!missing.empty()) {
        ErrorInfo record = currentError();
        record.message = record.message + " dlOpen search dirs not found: " + missing.join(",");
        setCurrentError(record.code, record.caller, record.message);
    }
    return handle;
}

void* dlSym(const String& name, ModuleHandle module)
{
    void* handle = module != nullptr ? module : ownHandle();
    dlerror();
    clearCurrentError();
    void* address = handle != nullptr ? dlsym(handle, name.buf()) : nullptr;
    captureCurrentError("dlSym");
    if (address == nullptr) {
        const char* reason = dlerror();
        const i64 code = currentErrorCode();
        setCurrentError(code != 0 ? code : ENOENT, "dlSym",
                        String(reason != nullptr ? reason : "the symbol is not exported by the module"));
    }
    return address;
}

bool dlClose(ModuleHandle module)
{
    if (module == nullptr || module == ownHandle())
        return true;
    dlerror();
    clearCurrentError();
    const int rc = dlclose(module);
    captureCurrentError("dlClose");
    if (rc != 0) {
        const char* reason = dlerror();
        const i64 code = currentErrorCode();
        setCurrentError(code != 0 ? code : EINVAL, "dlClose",
                        String(reason != nullptr ? reason : "the module could not be unloaded"));
    }
    return rc == 0;
}

} // namespace ox::os
