// The scene-file commands (file, requires, dataStructure), MFileIO, and the
// host-side calls that open and save scene files.
#include "core/host_state.h"
#include "mel/mel.h"
#include "mel/mel_scene_edit.h"
#include "scene/scene.h"
#include "scene_file/scene_file.h"

#include "tovra_host/host.h"

#include <maya/MFileIO.h>
#include <maya/MGlobal.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tovra_host::detail {

namespace {

// The process-wide state behind the scene-file commands and the host's calls. The mutex guards the
// three other members, and it is not recursive: a function that holds it must not call another
// that takes it, such as sceneFileName() or isPluginLoaded().
struct SceneFileState {
    std::mutex mutex;
    std::string sceneFile; // empty: an untitled scene
    // A set, so marking a plug-in twice changes nothing and loadedPlugins() lists the names
    // sorted. resetSceneFileState() leaves it alone.
    std::set<std::string> loadedPlugins;
    // The user trusts the scene files opened: every statement runs as written.
    bool commandsAllowed = false;
};

SceneFileState& fileState()
{
    // Never destroyed: modules may ask for the scene's name while they unload.
    static SceneFileState* s = new SceneFileState;
    return *s;
}

using M = MSyntax;

// A flag that wasn't given and an index past its arguments both yield an empty string. Where the
// difference matters, the caller asks count() first.
std::string flagArg(const ArgData& a, const char* flag, unsigned int index = 0)
{
    const FlagUse* u = a.use(flag);
    return u && index < u->args.size() ? u->args[index] : std::string();
}

// Reports the error and returns the failure in one step, so that a command can end with "return
// fail(...)".
MStatus fail(const std::string& command, const std::string& message)
{
    melError(command + ": " + message);
    return MS::kFailure;
}

// The statement again, as a scene file wrote it: its flags in order, then its objects.
std::string restated(const std::string& command, const ArgData& a)
{
    // Arguments and objects all go through melQuoted, numbers too. Flags come first, even where
    // the original statement mixed them with its objects. requiresCommand() compares these texts
    // to find repeats, so equal uses must give equal text.
    std::string text = command;
    for (const FlagUse& use : a.uses) {
        text += " -" + use.flag;
        for (const std::string& arg : use.args)
            text += " " + melQuoted(arg);
    }
    for (const std::string& object : a.objects)
        text += " " + melQuoted(object);
    return text;
}

// The reader has already reported a failed open or save; the command only
// passes the reason on.
MStatus reportFailure(const std::string& error)
{
    melError(error);
    return MS::kFailure;
}

// Does one job per call; the first form that matches wins, in the order query, reference, new,
// rename, open, save. With -rename and -save in the same call only the rename happens. The
// reference test must precede the others, because a reference names a file in its object just as
// -open does.
MStatus fileCommand(const ArgData& a, MelValue& result)
{
    if (a.query) {
        if (a.count("sn")) {
            std::string name = sceneFileName();
            // -shortName only shortens what -sceneName gives: "scenes/a.ma" becomes "a.ma", and a
            // name without a slash stays whole.
            if (a.count("shn")) {
                const std::size_t slash = name.rfind('/');
                if (slash != std::string::npos)
                    name = name.substr(slash + 1);
            }
            result = MelValue::ofString(name);
            return MS::kSuccess;
        }
        return fail("file", "nothing to query.");
    }
    // Checked before every form but the query, references included. Leaving the type out is
    // accepted.
    if (a.count("typ") && flagArg(a, "typ") != "mayaAscii")
        return fail("file", "the file type \"" + flagArg(a, "typ") +
            "\" is not one this host reads or writes; only \"mayaAscii\" is.");
    const std::string object = a.objects.empty() ? std::string() : a.objects[0];
    if (a.count("r") || a.count("rdi")) {
        // References are not loaded: the scene opens without their content.
        const std::string ns = flagArg(a, "ns");
        MGlobal::displayWarning(MString(("file: the reference \"" + object + "\"" +
            (ns.empty() ? std::string() : " (namespace \"" + ns + "\")") +
            " is not loaded: this host does not load references.").c_str()));
        // While a scene file is being read the reference counts as handled, so the rest of the
        // file still opens. Called at any other time, the command has done nothing and says so.
        return sceneFileActivity().reading ? MS::kSuccess : MS::kFailure;
    }
    if (a.count("new"))
        return newSceneFile();
    if (a.count("rn")) {
        setSceneFileName(flagArg(a, "rn"));
        result = MelValue::ofString(sceneFileName());
        return MS::kSuccess;
    }
    if (a.count("o")) {
        if (object.empty())
            return fail("file", "-open needs the scene file's name.");
        std::string error;
        if (!openSceneFile(object, &error))
            return reportFailure(error);
        result = MelValue::ofString(sceneFileName());
        return MS::kSuccess;
    }
    // The empty path stands for the scene's current name; saveSceneFile() fails with a reason if
    // there is none.
    if (a.count("s")) {
        std::string error;
        if (!saveSceneFile(std::string(), &error))
            return reportFailure(error);
        result = MelValue::ofString(sceneFileName());
        return MS::kSuccess;
    }
    return fail("file", "one of -new, -open, -save, -rename or -query -sceneName is expected.");
}

// The statement's command or procedure name; empty when it starts with
// none (the dispatcher then reports its syntax error).
std::string statementName(const std::string& statement)
{
    const auto identifier = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    // Skips leading blanks, then takes the longest run of identifier characters. A statement that
    // starts with another character, such as '$', ends the loop at once and gives an empty name,
    // as does one that starts with a digit.
    std::size_t i = statement.find_first_not_of(" \t\r\n");
    if (i == std::string::npos || (statement[i] >= '0' && statement[i] <= '9'))
        return std::string();
    const std::size_t start = i;
    while (i < statement.size() && identifier(statement[i]))
        ++i;
    return statement.substr(start, i - start);
}

// The name a procedure's definition ("global proc string[] name(...)")
// gives: the last word before its parameters.
std::string procedureName(const std::string& statement)
{
    // For "global proc string[] name (int $a)" the head is cut at the parenthesis and its trailing
    // blank dropped, which leaves "name" as the last word. Without the trimming the search would
    // stop at that blank and find nothing. ']' also ends a word, for a return type written right
    // against the name. Without a parenthesis the whole statement is searched.
    const std::size_t open = statement.find('(');
    std::string head = statement.substr(0, open);
    while (!head.empty() && (head.back() == ' ' || head.back() == '\t' || head.back() == '\r' || head.back() == '\n'))
        head.pop_back();
    const std::size_t start = head.find_last_of(" \t\r\n]");
    return start == std::string::npos ? head : head.substr(start + 1);
}

// What the writer (scene_file_writer.cpp) puts into a scene file, and the
// reference edits and set memberships a file of the host itself may hold.
bool isSceneFileStatement(const std::string& name)
{
    // runsFromSceneFile() lets these names through without the user's permission, so adding one
    // here lets any scene file run it. "file" is absent on purpose: isReferenceStatement() decides
    // about it by its flags.
    static const std::set<std::string> kinds = {"requires", "currentUnit", "fileInfo", "dataStructure",
        "createNode", "rename", "select", "addAttr", "setAttr", "lockNode", "parent", "connectAttr",
        "disconnectAttr", "relationship", "sets"};
    return kinds.count(name) != 0;
}

// "file" in a scene file is a reference (which the command declines with a
// warning); opening, saving or renaming from inside a file is not the host's.
bool isReferenceStatement(const std::string& statement)
{
    // Parses the statement instead of searching its text, so that a quoted argument that happens
    // to read "-r" doesn't pass for the flag. The words are compared as written, hence both the
    // short and the long names. A statement that doesn't parse is no reference.
    ParsedStatement p;
    std::string error;
    if (!parseStatement(statement, p, error) || p.call)
        return false;
    for (std::size_t i = 0; i < p.words.size(); ++i)
        if (!p.quoted[i] && (p.words[i] == "-r" || p.words[i] == "-reference" || p.words[i] == "-rdi" ||
                                p.words[i] == "-referenceDepthInfo"))
            return true;
    return false;
}

// requires [-nodeType T]... [-dataType T]... PLUGIN [VERSION]
// The program's way of loading a required plug-in; its own, never reset.
PluginLoader& pluginLoader()
{
    // Holds no function until setPluginLoader() is called, so it must be tested before it is used.
    static PluginLoader* loader = new PluginLoader;
    return *loader;
}

// A missing plug-in is a warning, not an error: every path with a plug-in name returns success, so
// that a scene opens without its plug-ins. Names that count as present are passed over quietly,
// then the loader gets one try, and what remains missing is recorded.
MStatus requiresCommand(const ArgData& a, MelValue&)
{
    if (a.objects.empty())
        return fail("requires", "the plug-in's name is expected.");
    const std::string& plugin = a.objects[0];
    if (plugin == "maya" || isHostPlugin(plugin) || isPluginLoaded(plugin))
        return MS::kSuccess;
    std::string why;
    const PluginLoader& load = pluginLoader();
    // The loader's word is not enough: the plug-in must also have been marked through
    // setPluginLoaded() by the time the loader returns, or it counts as missing.
    if (load && load(plugin, why) && isPluginLoaded(plugin))
        return MS::kSuccess;
    MGlobal::displayWarning(MString(("requires: the plug-in \"" + plugin + "\" is not loaded"
        + (why.empty() ? std::string() : " (" + why + ")")
        + "; the scene's nodes of its types are kept without their behaviour.").c_str()));
    std::vector<std::string>& missing = missingPluginRequirements();
    // The whole statement is the key, so a repeated requirement is kept once, while the same
    // plug-in with another version or other flags gets its own entry.
    const std::string statement = restated("requires", a);
    if (std::find(missing.begin(), missing.end(), statement) == missing.end())
        missing.push_back(statement);
    return MS::kSuccess;
}

// dataStructure: the stand-in has no structured data; the definition is kept as written.
MStatus dataStructureCommand(const ArgData& a, MelValue&)
{
    // The kept statements belong to the scene, so they are guarded by the scene's lock and not by
    // the mutex of the file state.
    Scene& s = scene();
    Lock lock(s.mutex);
    s.keptStatements.push_back(restated("dataStructure", a));
    return MS::kSuccess;
}

} // namespace

// Empties the scene, then resets what belongs to it: the file name, file info, units and missing
// plug-ins. Loaded plug-ins and the permission to run a file's commands outlast it. It refuses
// while a file is being read, since it would clear the scene that the reader is still filling.
MStatus newSceneFile()
{
    SceneFileActivity& activity = sceneFileActivity();
    if (activity.reading)
        return fail("file", "a new scene cannot be made while a scene file is being read.");
    // Up only while newScene() runs, so code called from there sees MFileIO::isNewingFile() as
    // true; the resets after it run with the flag down.
    activity.newing = true;
    newScene();
    activity.newing = false;
    setSceneFileName(std::string());
    clearFileInfo();
    setCurrentUnits(SceneUnits());
    missingPluginRequirements().clear();
    return MS::kSuccess;
}

// One set of flags for the process, handed out by reference: the functions that open, save or
// clear a scene set them, and MFileIO's queries read them.
SceneFileActivity& sceneFileActivity()
{
    static SceneFileActivity activity;
    return activity;
}

// Handed out by reference, so callers add to the list and clear it in place. Entries stay in the
// order in which they were first required.
std::vector<std::string>& missingPluginRequirements()
{
    static std::vector<std::string>* kept = new std::vector<std::string>;
    return *kept;
}

bool isPluginLoaded(const std::string& name)
{
    SceneFileState& s = fileState();
    std::lock_guard lock(s.mutex);
    return s.loadedPlugins.count(name) != 0;
}

// Names that "requires" accepts without loading anything. They are not entered as loaded:
// isPluginLoaded() and loadedPlugins() know nothing of them.
bool isHostPlugin(const std::string& name)
{
    static const std::set<std::string> own = {"stereoCamera", "renderSetup", "lookdevKit", "mayaHIK",
        "OpenEXRLoader", "fbxmaya", "sceneAssembly", "GamePipeline"};
    return own.count(name) != 0;
}

// Returns a copy made under the lock, so the caller's string doesn't change when another thread
// renames the scene.
std::string sceneFileName()
{
    SceneFileState& s = fileState();
    std::lock_guard lock(s.mutex);
    return s.sceneFile;
}

void setSceneFileName(const std::string& path)
{
    SceneFileState& s = fileState();
    std::lock_guard lock(s.mutex);
    s.sceneFile = path;
}

// Decides whether a statement from a scene file is run (true) or skipped (false). "setAttr" and a
// "file" with -r always run; "file" with -open runs only if the user allows commands; a procedure
// definition is skipped in either case. Statements without a name pass, so that the dispatcher can
// report them. A skip always comes with a warning that starts with where.
bool runsFromSceneFile(const std::string& statement, const std::string& where)
{
    const std::string name = statementName(statement);
    if (name.empty() || (name == "file" ? isReferenceStatement(statement) : isSceneFileStatement(name)))
        return true;
    // The dispatcher defines no procedure from MEL text, whether the file's
    // commands are allowed or not: the rest of the file still opens.
    if (name == "global" || name == "proc") {
        MGlobal::displayWarning(MString((where + ": the procedure \"" + procedureName(statement) +
            "\" is not defined from a scene file; it is skipped.").c_str()));
        return false;
    }
    {
        // The block releases the lock before the command lookup and the warning, so code they call
        // may use the functions that take the same mutex.
        SceneFileState& s = fileState();
        std::lock_guard lock(s.mutex);
        if (s.commandsAllowed)
            return true;
    }
    std::string warning;
    // The branches differ only in what they tell the user; the statement is skipped in all of
    // them.
    if (findCommand(name))
        warning = where + ": the plug-in command \"" + name + "\" is not run from a scene file; a file's "
            "commands run only when the user allows them (tovra-host --run-scene-commands).";
    else if (name == "file")
        warning = where + ": \"file\" runs from a scene file only as a reference; the statement is skipped.";
    else
        warning = where + ": \"" + name + "\" is not a statement the host writes into a scene file; it is "
            "skipped.";
    MGlobal::displayWarning(MString(warning.c_str()));
    return false;
}

// Takes the permission for file commands back and clears the name, the missing plug-ins and the
// activity flags. The loaded plug-ins and the loader stay.
void resetSceneFileState()
{
    {
        // The inner block must end before setSceneFileName() is called, which locks the same mutex
        // and would otherwise wait for itself.
        SceneFileState& s = fileState();
        std::lock_guard lock(s.mutex);
        s.commandsAllowed = false;
    }
    setSceneFileName(std::string());
    missingPluginRequirements().clear();
    sceneFileActivity() = SceneFileActivity();
}

// Registers each command's syntax with its handler. The handlers ask for flags by the short names
// given here, so a short name can only be changed in both places.
void addSceneFileCommands(BuiltinTable& table)
{
    {
        SyntaxData s;
        s.query = true;
        s.add("sn", "sceneName");
        s.add("shn", "shortName");
        s.add("rn", "rename", {M::kString});
        s.add("f", "force");
        s.add("new", "newFile");
        s.add("o", "open");
        s.add("s", "save");
        s.add("typ", "type", {M::kString});
        // A reference, as a scene file writes it: refused with a warning.
        s.add("r", "reference");
        s.add("rdi", "referenceDepthInfo", {M::kLong});
        s.add("ns", "namespace", {M::kString});
        s.add("rfn", "referenceNode", {M::kString});
        s.add("dr", "deferReference", {M::kBoolean});
        s.add("op", "options", {M::kString});
        s.add("iv", "ignoreVersion");
        s.objectFormat = M::kStringObjects;
        // The one object is the file's name, for -open as well as for a reference.
        s.maxObjects = 1;
        table["file"] = {s, fileCommand};
    }
    {
        SyntaxData s;
        // Both type flags may be repeated, since a plug-in can be required for several types at
        // once. restated() writes every use back.
        s.add("nt", "nodeType", {M::kString}).multiUse = true;
        s.add("dt", "dataType", {M::kString}).multiUse = true;
        s.objectFormat = M::kStringObjects;
        s.minObjects = 1;
        // The plug-in's name and, if given, its version. requiresCommand() reads only the name;
        // the version survives in the restated text.
        s.maxObjects = 2;
        table["requires"] = {s, requiresCommand};
    }
    {
        // The handler doesn't read these flags one by one; they are declared so that the statement
        // parses and restated() can write it again.
        SyntaxData s;
        s.add("fmt", "format", {M::kString});
        s.add("as", "asString", {M::kString});
        s.add("n", "name", {M::kString});
        table["dataStructure"] = {s, dataStructureCommand};
    }
}

} // namespace tovra_host::detail

// --- The host's own calls --------------------------------------------------------------

namespace tovra_host {

// The reason is handed over whatever the status, and error may be null for a caller that needs
// only the status.
MStatus openSceneFile(const std::string& path, std::string* error)
{
    detail::checkMainThread("tovra_host::openSceneFile");
    std::string why;
    const MStatus status = detail::readSceneFile(path, why);
    if (error)
        *error = why;
    return status;
}

// An empty path means a save under the current name; any other path is a save under a new one. If
// neither gives a name, the writer isn't called and the error says what to do.
MStatus saveSceneFile(const std::string& path, std::string* error)
{
    detail::checkMainThread("tovra_host::saveSceneFile");
    const std::string target = path.empty() ? detail::sceneFileName() : path;
    std::string why;
    MStatus status = MS::kFailure;
    if (target.empty())
        why = "the scene has no file name to save under; name it first (file -rename).";
    else
        status = detail::writeSceneFile(target, why);
    // The scene takes the new name only after the file is written: a failed save leaves it under
    // its old name, and the next plain save goes there.
    if (status && !path.empty())
        detail::setSceneFileName(path);
    if (error)
        *error = why;
    return status;
}

// Replaces the previous loader; an empty one turns loading off, and requirements that aren't
// already met are then reported as missing.
void setPluginLoader(PluginLoader loader) { detail::pluginLoader() = std::move(loader); }

// Holds for all files opened from now on, across new scenes, until it is called again or
// resetSceneFileState() takes the permission back.
void allowSceneFileCommands(bool allowed)
{
    detail::SceneFileState& s = detail::fileState();
    std::lock_guard lock(s.mutex);
    s.commandsAllowed = allowed;
}

// Only records the state; it loads and unloads nothing. A plug-in loader has to see that this is
// called before it returns, or "requires" treats the plug-in as missing.
void setPluginLoaded(const std::string& name, bool loaded)
{
    detail::SceneFileState& s = detail::fileState();
    std::lock_guard lock(s.mutex);
    if (loaded)
        s.loadedPlugins.insert(name);
    else
        s.loadedPlugins.erase(name);
}

std::vector<std::string> loadedPlugins()
{
    detail::SceneFileState& s = detail::fileState();
    std::lock_guard lock(s.mutex);
    return {s.loadedPlugins.begin(), s.loadedPlugins.end()};
}

} // namespace tovra_host

// --- MFileIO -----------------------------------------------------------------------------

MString MFileIO::currentFile() { return MString(tovra_host::detail::sceneFileName().c_str()); }
bool MFileIO::isReadingFile() { return tovra_host::detail::sceneFileActivity().reading; }
// True in either of two phases, the opening itself and the finishing work after it, which are
// tracked by separate flags.
bool MFileIO::isOpeningFile()
{
    return tovra_host::detail::scene().openingFile || tovra_host::detail::sceneFileActivity().finishingOpen;
}
bool MFileIO::isWritingFile() { return tovra_host::detail::sceneFileActivity().writing; }
// References are never loaded, so none is ever being saved.
bool MFileIO::isSavingReference() { return false; }
bool MFileIO::isNewingFile() { return tovra_host::detail::sceneFileActivity().newing; }

// The unnamed argument has no effect: the scene is cleared without asking, whether it is passed as
// true or false.
MStatus MFileIO::newFile(bool)
{
    tovra_host::detail::checkMainThread("MFileIO::newFile");
    return tovra_host::detail::newSceneFile();
}

// A null type is accepted and means the one supported format. Another type is refused before
// anything is opened and without a message; a failed open shows its reason as an error.
MStatus MFileIO::open(const MString& fileName, const char* type, bool)
{
    if (type && std::string(type) != "mayaAscii")
        return MS::kInvalidParameter;
    std::string error;
    const MStatus status = tovra_host::openSceneFile(fileName.asChar(), &error);
    if (!status)
        MGlobal::displayError(MString(error.c_str()));
    return status;
}

MStatus MFileIO::save(bool)
{
    std::string error;
    const MStatus status = tovra_host::saveSceneFile(std::string(), &error);
    if (!status)
        MGlobal::displayError(MString(error.c_str()));
    return status;
}

// The type is checked as in open(). When the write succeeds the given name becomes the scene's,
// through saveSceneFile(), and later calls to save() use it.
MStatus MFileIO::saveAs(const MString& fileName, const char* type, bool)
{
    if (type && std::string(type) != "mayaAscii")
        return MS::kInvalidParameter;
    std::string error;
    const MStatus status = tovra_host::saveSceneFile(fileName.asChar(), &error);
    if (!status)
        MGlobal::displayError(MString(error.c_str()));
    return status;
}
