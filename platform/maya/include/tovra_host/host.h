#pragma once
// The stand-in host's own interface: what a host program and the tests use
// to build scenes, drive the event loop and inspect what a plug-in did. None
// of this exists in the real host; plug-in code must not include it.
#include <maya/MGlobal.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tovra_host {

// --- Scene ----------------------------------------------------------------

// Drops every node, connection, callback, registration, queued command, log
// line and recorded frame, and restores the default settings (batch mode, no
// injected failure). The calling thread becomes the main thread.
TOVRA_HOST_API void resetHost();

// A new empty scene with the host's default nodes ("defaultRenderGlobals",
// "defaultResolution", ...). Nodes of the previous scene become invalid.
TOVRA_HOST_API void newScene();

// A node of a built-in or registered type; an empty name gives "<type>1"...
// DAG shapes get a parent transform when parent is null.
TOVRA_HOST_API MObject createNode(const std::string& typeName, const std::string& name = std::string(),
    const MObject& parent = MObject::kNullObj, MStatus* status = nullptr);
TOVRA_HOST_API MStatus deleteNode(const MObject& node);
TOVRA_HOST_API MObject findNode(const std::string& name);
TOVRA_HOST_API MStatus connect(const std::string& sourcePlug, const std::string& destinationPlug);
TOVRA_HOST_API MStatus disconnect(const std::string& sourcePlug, const std::string& destinationPlug);
TOVRA_HOST_API MStatus rename(const MObject& node, const std::string& newName);
// A plug by "node.attribute" (long or short names, "a[2].b" for elements and children).
TOVRA_HOST_API MPlug findPlug(const std::string& name, MStatus* status = nullptr);
// Places the DAG node under one more transform: a further instance of it.
TOVRA_HOST_API MStatus addInstance(const MObject& node, const MObject& parent);
// Marks the scene as being read from a file (MFileIO::isOpeningFile), so that
// MEL statements run as a scene file's do: unknown types and unmodelled plugs
// are kept rather than refused. For tests that feed a file's statements one by one.
TOVRA_HOST_API void setOpeningFile(bool opening);
// --- Scene content: meshes, shading, layers, time -------------------------------

// The polygon data of a mesh, as a test writes it. Normals are per
// face-vertex (empty: the vertices' smooth normals); uv ids per face-vertex.
struct MeshDescription {
    struct UvSet {
        std::string name;
        std::vector<float> u;
        std::vector<float> v;
        std::vector<int> ids;
    };
    std::vector<std::array<float, 3>> points;
    std::vector<int> counts;
    std::vector<int> connects;
    std::vector<std::array<float, 3>> normals;
    std::vector<UvSet> uvSets;
};
// Replaces a mesh node's data. Ids are taken as given, so that tests can
// make corrupt meshes; the counts must add up to the vertex list.
TOVRA_HOST_API MStatus setMesh(const MObject& mesh, const MeshDescription& description);
// A new mesh shape (under a new transform when parent is null) holding the data.
TOVRA_HOST_API MObject createMesh(const MeshDescription& description, const std::string& name = std::string(),
    const MObject& parent = MObject::kNullObj, MStatus* status = nullptr);
// The data of a NURBS surface, as a test writes it: the host's knot lists
// (numCVs + degree - 1 knots a direction), forms 0 open, 1 closed, 2
// periodic, control vertices x, y, z, w with u the slower index.
struct NurbsSurfaceDescription {
    int degreeU = 3;
    int degreeV = 3;
    int formU = 0;
    int formV = 0;
    bool rational = false;
    int cvsU = 0;
    int cvsV = 0;
    std::vector<double> knotsU;
    std::vector<double> knotsV;
    std::vector<std::array<double, 4>> cvs;
};
// Replaces the data of a NURBS surface shape that no creator feeds. Taken as
// given, so that tests can make unsound surfaces (knots that do not fit, no
// control vertices); tessellating such a surface fails.
TOVRA_HOST_API MStatus setNurbsSurface(const MObject& shape, const NurbsSurfaceDescription& description);
// Assigns a shading group (or any set) to the first instance of a DAG
// shape: whole when faces is empty, else those faces.
TOVRA_HOST_API MStatus assignToSet(const MObject& set, const MObject& shape, const std::vector<int>& faces = {});
// Sets an "objectGrpCompList" plug ("shape.iog[0].og[1].gcl") from the host's
// component-list words ("f[480:485]", ...), as a scene file's
// `setAttr -type "componentList"` does: those faces of the instance belong
// to the set the group element feeds. A word that names no faces is refused.
TOVRA_HOST_API MStatus setComponentList(const std::string& plug, const std::vector<std::string>& items);
// The render layer that renders; layers other than the default one hold
// only their members and what lies below them.
TOVRA_HOST_API MStatus setCurrentRenderLayer(const MObject& layer);
TOVRA_HOST_API MStatus addToRenderLayer(const MObject& layer, const MObject& node);
// Keys (frame, value) of a numeric plug ("node.attribute"): when the
// current frame changes the plug takes the value at that frame, linear
// between keys and held outside them. No keys removes the animation.
TOVRA_HOST_API MStatus setAnimation(const std::string& plug, std::vector<std::pair<double, double>> keys);
// The folder whose "images" folder receives rendered images (the working
// folder when empty).
TOVRA_HOST_API void setProjectDirectory(const std::string& folder);

// --- Scene files -------------------------------------------------------------

// Opens a scene file of the host's ASCII format as the host does: the
// before-open and before-read messages, a new scene, every statement in
// order, then the after-read and after-open messages; MFileIO::isOpeningFile()
// is true from the first statement until the after-open message is done. On failure `error` says which file and line and why
// ("scene.ma line 12: ..."); the scene holds what was read up to there.
TOVRA_HOST_API MStatus openSceneFile(const std::string& path, std::string* error = nullptr);
// A scene file may come from anyone: opening it runs only the kinds of
// statement the host writes into one (createNode, setAttr, connectAttr, ...).
// Any other statement, a plug-in's command above all (`tovra -r` would render
// as the file opens), is skipped with a warning naming it and its line,
// unless the user allowed the file's commands to run. A reset disallows them.
TOVRA_HOST_API void allowSceneFileCommands(bool allowed);
// Writes the scene in the same format (the before-save message first), to a
// temporary file beside the target that then replaces it. An empty path
// saves under the scene's own name.
TOVRA_HOST_API MStatus saveSceneFile(const std::string& path = std::string(), std::string* error = nullptr);
// The plug-in modules loaded now, by name: what a scene file's "requires"
// lines can be met by (the test library keeps it as it loads modules).
TOVRA_HOST_API void setPluginLoaded(const std::string& name, bool loaded);
TOVRA_HOST_API std::vector<std::string> loadedPlugins();
// How a scene file's `requires "NAME"` loads a plug-in that is not loaded yet,
// before the file's nodes are made, as the host loads it from its plug-in
// path. The host program sets it (the test library's loader searches
// MAYA_PLUG_IN_PATH); without one, or when it fails, the requirement is a
// warning and the plug-in's nodes are kept inert. A reset keeps it.
using PluginLoader = std::function<bool(const std::string& name, std::string& message)>;
TOVRA_HOST_API void setPluginLoader(PluginLoader loader);

// The plug-in object handed to a module's entry points.
TOVRA_HOST_API MObject pluginObject(const std::string& name, const std::string& loadPath);

// --- Host mode, threads, environment ---------------------------------------

TOVRA_HOST_API void setMayaState(MGlobal::MMayaState state);
// Calls that the host allows only on its main thread fail the running test
// when made elsewhere (they are recorded in threadViolations()).
TOVRA_HOST_API void setMainThread(std::thread::id id = std::this_thread::get_id());
TOVRA_HOST_API bool isMainThread();
TOVRA_HOST_API std::vector<std::string> threadViolations();

// --- Event loop -----------------------------------------------------------

// Runs queued idle commands, "idle" event callbacks and the timers that are
// due after advancing the host clock by the given seconds. Timers and idle
// commands never fire outside this call.
TOVRA_HOST_API void pumpEvents(double advanceSeconds = 0.0);
TOVRA_HOST_API std::vector<std::string> pendingIdleCommands();
// Fires the scene messages of that kind (kMayaExiting, kAfterNew, ...).
TOVRA_HOST_API void fireSceneMessage(int sceneMessage);
TOVRA_HOST_API void fireEvent(const std::string& eventName);

// --- MEL ------------------------------------------------------------------

// Every statement run through MGlobal, in order.
TOVRA_HOST_API std::vector<std::string> melHistory();
// The answer of a declared MEL procedure, bound by the test.
using MelProcedure = std::function<MStatus(const std::vector<std::string>& args, std::string& result)>;
TOVRA_HOST_API void bindMelProcedure(const std::string& name, MelProcedure procedure);

// --- Ownership ledger -----------------------------------------------------

// One live registration made by a plug-in.
struct LedgerEntry {
    enum class Kind { Callback, Timer, Command, NodeType, DrawOverride, Behavior, Renderer, ExtensionAttribute };
    Kind kind;
    std::string name;
    std::uint64_t id;
};
TOVRA_HOST_API std::vector<LedgerEntry> ledger();
// True when nothing but extension attributes (which outlive an unload) remains.
TOVRA_HOST_API bool ledgerIsEmpty();

// --- Injected failures ----------------------------------------------------

// The next `count` calls of the named host function ("MFnPlugin::registerNode",
// "MFnPlugin::registerCommand", ...) fail with the status, after `skip` calls
// that succeed. Optionally only for one name argument (a type or command name).
TOVRA_HOST_API void injectFailure(const std::string& function, MStatus::MStatusCode code = MStatus::kFailure,
    int count = 1, int skip = 0, const std::string& onlyForName = std::string());
TOVRA_HOST_API void clearInjectedFailures();
// Consumes one injected failure of the function when one is due.
TOVRA_HOST_API std::optional<MStatus> takeInjectedFailure(const std::string& function,
    const std::string& name = std::string());

// --- Object handles -------------------------------------------------------

// Every MObjectHandle::hashCode answers this value while it is set, so that
// maps keyed by hash must tell handles apart by comparing them.
TOVRA_HOST_API void forceHashCode(std::optional<unsigned int> value);

// --- Render view ------------------------------------------------------------

struct RenderViewFrame {
    unsigned int width = 0;
    unsigned int height = 0;
    // RGBA, rows bottom to top, as the render view receives them.
    std::vector<float> pixels;
    unsigned int updates = 0;
    bool ended = false;
};
TOVRA_HOST_API std::vector<RenderViewFrame> renderViewFrames();

// --- Display ----------------------------------------------------------------

// What the host's screen shows of linear RGBA pixels (the render view's, a
// swatch's): the colour management's view transform, linear to sRGB, as the
// renderer's own 8-bit images are encoded, then 8 bits a channel; alpha is
// kept linear. `white` is the value that stands for 1 (255 for the render
// view's pixels, 1 for a swatch's). Empty when the transform cannot be made.
TOVRA_HOST_API std::vector<unsigned char> displayPixels(const std::vector<float>& rgba, float white);

// --- Log --------------------------------------------------------------------

struct LogLine {
    enum class Kind { Info, Warning, Error, StatusReport };
    Kind kind;
    std::string text;
};
// What reached displayInfo/Warning/Error and the status reports.
TOVRA_HOST_API std::vector<LogLine> capturedLog();
TOVRA_HOST_API void clearCapturedLog();

// --- Text -----------------------------------------------------------------

TOVRA_HOST_API std::u16string toUtf16(const MString& text);

// --- Node types -------------------------------------------------------------

// The attributeAffects pairs a registered type's initializer declared, in
// declaration order, as (long name of the changing attribute, long name of the
// affected one). Empty for an unknown type.
TOVRA_HOST_API std::vector<std::pair<std::string, std::string>> attributeAffects(const std::string& typeName);

// --- Stored values ------------------------------------------------------------

// What a scene file keeps of a node: its "setAttr" statements and the
// "addAttr" statements of its added attributes, each without the command name
// and the ';' (plug names relative to the node, as in `".t" -type "double3" 1 2 3`).
TOVRA_HOST_API std::vector<std::string> storedValues(const MObject& node);
TOVRA_HOST_API std::vector<std::string> addedAttributes(const MObject& node);
// The nodes a bare ".attr" works on.
TOVRA_HOST_API void setSelection(const std::vector<MObject>& nodes);

} // namespace tovra_host
