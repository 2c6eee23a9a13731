#pragma once
// Scene files of the host's ASCII format: what the reader, the writer and
// the file commands share, and what the writer asks of the rest of the
// stand-in. Private to the library.
#include <maya/MObject.h>
#include <maya/MStatus.h>

#include <string>
#include <vector>

namespace tovra_host::detail {

// The "setAttr" statements (without "setAttr " and the closing ';', plug
// names relative to the node, e.g. `".t" -type "double3" 1 2 3`) that give a
// node its stored values again, as the host writes them in a scene file:
// values that differ from their defaults, added attributes' values, mesh
// data, then the node's kept values. A mesh with a list longer than a scene
// file's list may hold (kMaxElements) leaves it out, and unsaved, when
// given, says so.
std::vector<std::string> storedValueStatements(const MObject& node, std::string* unsaved = nullptr);

// The longest statement a scene file may hold: far above what the host
// writes (a mesh's value lists run to a few MB), low enough that a file
// without a ';' cannot exhaust memory.
constexpr std::size_t kMaxStatementBytes = std::size_t(64) << 20;

// The elements of a mesh list one statement holds when the writer saves it:
// the host writes a large list as several statements over element ranges
// (".vt[0:999]", ".vt[1000:1999]", ...), each far below the bound above, so
// that any mesh the reader takes is saved as a file the reader takes again.
constexpr std::size_t kElementsPerStatement = 1000;

// Reads a scene file (scene_file_reader.cpp); the error names the file and line.
MStatus readSceneFile(const std::string& path, std::string& error);
// Writes the scene (scene_file_writer.cpp); the error names the file.
MStatus writeSceneFile(const std::string& path, std::string& error);

// Whether a statement of an opened scene file runs (mel_scene_file.cpp):
// the statements the host writes do; any other is skipped with a warning
// naming it at `where` ("scene.ma line 12"), unless the file's commands were
// allowed (allowSceneFileCommands).
bool runsFromSceneFile(const std::string& statement, const std::string& where);

// A new scene as file -new makes it: untitled, without file information.
MStatus newSceneFile();

// What MFileIO answers; set by the reader and the writer.
struct SceneFileActivity {
    bool reading = false;
    bool writing = false;
    bool newing = false;
    // The opening's after-read and after-open messages are being sent: the
    // host still counts the file as opening (MFileIO::isOpeningFile), though
    // no statement of it runs any more.
    bool finishingOpen = false;
};
SceneFileActivity& sceneFileActivity();

// Plug-ins named by "requires" lines that are not loaded: their statements
// are kept as written and written back, so that a saved file still asks for them.
std::vector<std::string>& missingPluginRequirements();
bool isPluginLoaded(const std::string& name);
// The host's own plug-ins, which a scene may require without any module.
bool isHostPlugin(const std::string& name);

// The "addAttr" statements (without "addAttr " and the ';', for the node just
// created or selected) that make the node's added attributes again, each
// compound before its children ("-p").
std::vector<std::string> addedAttributeStatements(const MObject& node);

} // namespace tovra_host::detail
