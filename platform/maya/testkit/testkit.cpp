// Module loading and name-based scene access for tests and the host program.
#include "tovra_host/testkit.h"
#include "tovra_host/viewport.h"

#include <maya/MFnPlugin.h>
#include <maya/MGlobal.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

namespace tovra_host {

namespace {

using EntryPoint = MStatus (*)(MObject);

// One entry per loaded module. The path is kept exactly as the caller spelled it and is compared
// as text, so "./a.so" and "a.so" count as different modules. The handle owns one dlopen
// reference, and uninitialize points into the module's code, so it must not be called after that
// reference is closed.
struct LoadedModule {
    std::string path;
    void* handle = nullptr;
    EntryPoint uninitialize = nullptr;
    MObject plugin;
};

std::vector<LoadedModule>& modules()
{
    // Never deleted, so no destructor runs for the list or its MObjects at process exit.
    static std::vector<LoadedModule>* loaded = new std::vector<LoadedModule>;
    return *loaded;
}

void tell(std::string* message, const std::string& text)
{
    if (message)
        *message = text;
}

} // namespace

MStatus loadModule(const std::string& path, std::string* message)
{
    if (isModuleLoaded(path)) {
        tell(message, "module " + path + " is already loaded");
        return MS::kFailure;
    }
    // RTLD_NOW makes an unresolved symbol fail here rather than at its first call. RTLD_LOCAL
    // keeps the exports out of other modules' symbol resolution, since every plug-in defines the
    // same entry point names.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Reading dlerror clears it, so it is called once and the result kept.
        const char* why = dlerror();
        tell(message, "cannot load module " + path + ": " + (why ? why : "unknown reason"));
        return MS::kFailure;
    }
    static const char* const required[] = {"initializePlugin", "uninitializePlugin", "MApiVersion",
        "ADSK_PLUGIN_SIGNATURE"};
    // Gathers every absent export, so one message can read "MApiVersion, ADSK_PLUGIN_SIGNATURE".
    std::string missing;
    for (const char* name : required) {
        if (!dlsym(handle, name))
            missing += missing.empty() ? name : std::string(", ") + name;
    }
    if (!missing.empty()) {
        dlclose(handle);
        tell(message, "module " + path + " is not a plug-in: it does not export " + missing);
        return MS::kFailure;
    }
    auto initialize = reinterpret_cast<EntryPoint>(dlsym(handle, "initializePlugin"));
    auto uninitialize = reinterpret_cast<EntryPoint>(dlsym(handle, "uninitializePlugin"));
    // Made absolute so that a bare "foo.so" still has a parent folder: from /work it gives the
    // name "foo" and the folder "/work".
    const std::filesystem::path file = std::filesystem::absolute(path);
    MObject plugin = pluginObject(file.stem().string(), file.parent_path().string());
    const MStatus status = initialize(plugin);
    if (!status) {
        dlclose(handle);
        tell(message, "initializePlugin of " + path + " failed: " + status.errorString().asChar());
        return status;
    }
    // Recorded only after initializePlugin succeeds, so a failed load leaves no entry behind.
    modules().push_back({path, handle, uninitialize, plugin});
    // A scene file requires a plug-in by its file's name or by the name it gave itself.
    setPluginLoaded(file.stem().string(), true);
    setPluginLoaded(MFnPlugin(plugin).name().asChar(), true);
    tell(message, "loaded " + path);
    return MS::kSuccess;
}

// The first folder holding the file decides: if that module fails to load, or is already loaded,
// the result is false and later folders are not tried.
bool loadPluginFromPath(const std::string& name, std::string& message)
{
    // A name is a file name, never a path: a scene file must not load a module from anywhere it likes.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        message = "not a plug-in name";
        return false;
    }
    const char* path = std::getenv("MAYA_PLUG_IN_PATH");
    std::string folders = path ? path : "";
    // For "/a::/b" (size 6) begin goes 0, 3, 4, 7 and the folders are "/a", "" and "/b". An unset
    // variable gives one pass with an empty folder.
    for (std::size_t begin = 0; begin <= folders.size();) {
        std::size_t end = folders.find(':', begin);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(begin, end - begin);
        begin = end + 1;
        // Joining an empty folder would give a path relative to the current directory.
        if (folder.empty())
            continue;
        const std::filesystem::path module = std::filesystem::path(folder) / (name + ".so");
        // With an error code the check returns false for an unreadable folder instead of throwing,
        // and the search goes on.
        std::error_code ec;
        if (std::filesystem::is_regular_file(module, ec))
            return bool(loadModule(module.string(), &message));
    }
    message = "no " + name + ".so in MAYA_PLUG_IN_PATH";
    return false;
}

MStatus unloadModule(const std::string& path, std::string* message)
{
    auto& loaded = modules();
    auto it = std::find_if(loaded.begin(), loaded.end(), [&](const LoadedModule& m) { return m.path == path; });
    if (it == loaded.end()) {
        tell(message, "module " + path + " is not loaded");
        return MS::kFailure;
    }
    // A swatch whose renderer the module made: the host asks the renderer
    // whether its code may go and, if so, closes the swatch first.
    if (const void* creator = swatchRendererCreator()) {
        Dl_info info{};
        // Finds the library containing the creator's address. RTLD_NOLOAD loads nothing and
        // returns the handle of a library already resident, the same value loadModule stored; the
        // extra reference it takes is dropped at once, as only the pointer is compared.
        void* owner = dladdr(creator, &info) && info.dli_fname ? dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD) : nullptr;
        if (owner)
            dlclose(owner);
        if (owner == it->handle) {
            if (!swatchRendererSafeToUnload()) {
                tell(message, "the material preview of " + path + " is rendering: close it before unloading");
                return MS::kFailure;
            }
            // Done while the renderer's code is still mapped. If uninitializePlugin then fails,
            // the module stays loaded but the swatch remains closed.
            closeSwatch();
        }
    }
    const MStatus status = it->uninitialize(it->plugin);
    if (!status) {
        tell(message, "uninitializePlugin of " + path + " failed: " + status.errorString().asChar());
        return status;
    }
    // Copied out because erase invalidates the iterator; both names below are also read before it.
    void* handle = it->handle;
    setPluginLoaded(std::filesystem::absolute(it->path).stem().string(), false);
    setPluginLoaded(MFnPlugin(it->plugin).name().asChar(), false);
    loaded.erase(it);
    dlclose(handle);
    tell(message, "unloaded " + path);
    return MS::kSuccess;
}

void unloadAllModules()
{
    // Everything goes: a swatch shown now must not outlive its renderer's code.
    closeSwatch();
    while (!modules().empty()) {
        // A copy, not a reference: unloadModule erases the entry and still uses the path for its
        // final message.
        const std::string path = modules().back().path;
        // Modules go last loaded first. Each pass removes one entry, here or below, so the loop
        // ends even when a module refuses.
        if (!unloadModule(path)) {
            // Still close it: the process is leaving the module behind anyway.
            LoadedModule m = modules().back();
            modules().pop_back();
            dlclose(m.handle);
        }
    }
}

std::vector<std::string> loadedModules()
{
    std::vector<std::string> paths;
    for (const LoadedModule& m : modules())
        paths.push_back(m.path);
    return paths;
}

bool isModuleLoaded(const std::string& path)
{
    const auto& loaded = modules();
    return std::any_of(loaded.begin(), loaded.end(), [&](const LoadedModule& m) { return m.path == path; });
}

MStatus runMel(const std::string& statements, std::string* result)
{
    MString text;
    const MStatus status = MGlobal::executeCommand(MString(statements.c_str()), text);
    // Filled on failure too, so the returned status must be checked.
    if (result)
        *result = text.asChar();
    return status;
}

MStatus setAttribute(const std::string& plug, double value)
{
    MStatus status;
    MPlug p = findPlug(plug, &status);
    return status ? p.setValue(value) : status;
}

MStatus setAttribute(const std::string& plug, const std::string& value)
{
    MStatus status;
    MPlug p = findPlug(plug, &status);
    return status ? p.setValue(MString(value.c_str())) : status;
}

MStatus setAttribute(const std::string& plug, const char* value) { return setAttribute(plug, std::string(value)); }

// Gives 0.0 when the plug is not found; only status tells that from a stored zero.
double getNumber(const std::string& plug, MStatus* status)
{
    MStatus s;
    MPlug p = findPlug(plug, &s);
    double value = 0.0;
    if (s)
        s = p.getValue(value);
    if (status)
        *status = s;
    return value;
}

std::string getText(const std::string& plug, MStatus* status)
{
    MStatus s;
    MPlug p = findPlug(plug, &s);
    MString value;
    if (s)
        s = p.getValue(value);
    if (status)
        *status = s;
    return value.asChar();
}

// Joins the captured lines, each ended by a newline: a warning "x" becomes "// Warning: x", while
// kinds other than warning and error get no prefix.
std::string logText()
{
    std::string text;
    for (const LogLine& line : capturedLog()) {
        if (line.kind == LogLine::Kind::Warning)
            text += "// Warning: ";
        else if (line.kind == LogLine::Kind::Error)
            text += "// Error: ";
        text += line.text + "\n";
    }
    return text;
}

} // namespace tovra_host
