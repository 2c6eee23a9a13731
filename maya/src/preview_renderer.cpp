/*
 * Drives a material preview through one private engine and one private exporter. A scene update
 * runs from beginSceneUpdate, which builds the scene once and opens an event group, through the
 * translate and set calls, to endSceneUpdate, which closes the group and starts the engine if it
 * is idle. That first start also makes the preview the active one, so the forward functions begin
 * to queue changes and a host timer drains the queue into the exporter. Images travel the other
 * way, from onImage to the host. Two locks keep this apart: previewMutex guards the active pointer
 * and the queue, refreshMutex guards the progress count and image delivery.
 */
#include "src/preview_renderer.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MFn.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MMessage.h>
#include <maya/MSelectionList.h>
#include <maya/MTimerMessage.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include <ox/log.h>
#include <ox/math.h>
#include <ox/path.h>
#include <tovra_sdk/camera_navigation.h>
#include <tovra_sdk/handles.h>

#include "src/change_lists.h"
#include "src/events.h"
#include "src/predicates.h"
#include "src/status.h"
#include "src/host_queries.h"

namespace ox::tovra_maya {
namespace {

// The preview whose engine the last first scene update started; the event
// callbacks forward to it. The lock is recursive: a forwarded change may make
// the host call back into a forwarder on the same thread.
PreviewRenderer* activePreview = nullptr;

// What the event callbacks forwarded to the active preview since its last
// apply step. The callbacks run inside the host's own locks and the change
// lists' lock: they only record here, under the preview lock, and the
// preview's timer hands the changes to its exporter with no lock held, so
// the host's locks are never taken under the preview's.
struct ForwardedChange {
    enum Kind { kConnect, kDisconnect, kAttribute, kSetMembers } kind;
    // Filled for the first three kinds and default-built for kSetMembers. Held by value, because
    // the entry outlives the callback whose reference it was copied from.
    AttributeChange change;
    // Set only for kSetMembers. A handle rather than an MObject, since the set may be deleted
    // between the callback and the apply step.
    MObjectHandle set;
};
// Guarded by previewMutex. Entries belong to whichever preview is active, which is why clearing
// that preview also drops them.
std::vector<ForwardedChange> forwardedChanges;

// Seconds between apply steps, so about 30 steps a second; it bounds how long an edit waits in the
// queue.
constexpr float kApplyPeriod = 0.033f;

// Guards activePreview and forwardedChanges. Built on first use, so it exists however early a
// callback asks for it.
std::recursive_mutex& previewMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

constexpr const char* kSource = "preview_renderer.cpp";
// Exposure used when the user's option variable is absent or cannot be read.
constexpr double kDefaultExposure = 14.0;
constexpr double kPreviewFStop = 200.0;
// Added once per delivered image, so the reported progress reaches 1.0 at the hundredth image and
// stays there.
constexpr double kProgressStep = 0.01;

// An event group of the scene, closed on every way out.
class EventGroup {
public:
    // The scene is kept by value, which works because Scene acts as a handle: beginSceneUpdate and
    // endSceneUpdate likewise push and pop through separate copies. Groups nest, so this may open
    // inside the group of a running scene update.
    explicit EventGroup(tovra_sdk::Scene s) : m_scene(std::move(s)) { m_scene.pushEventGroup(); }
    ~EventGroup() { m_scene.popEventGroup(); }
    EventGroup(const EventGroup&) = delete;
    EventGroup& operator=(const EventGroup&) = delete;

private:
    tovra_sdk::Scene m_scene;
};

String idText(const MUuid& id) { return String(id.asString().asUTF8()); }

// Meant for log messages: a node that has gone gives an empty name instead of a call on a dead
// object.
String mayaName(MObjectHandle node)
{
    return node.isValid() ? String(MFnDependencyNode(node.object()).name().asUTF8()) : String();
}

} // namespace

bool optionVarExists(const MString& name)
{
    int exists = 0;
    // A command that fails counts as "does not exist", so callers fall back to their defaults.
    const MStatus status = MGlobal::executeCommand(MString("optionVar -ex ") + name, exists, false, false);
    return status && exists != 0;
}

// ---- construction ---------------------------------------------------------------

PreviewRenderer::PreviewRenderer() = default;

// The timer and the engine both hold a raw pointer to this object; clearScene withdraws both
// before the members are destroyed.
PreviewRenderer::~PreviewRenderer() { clearScene(); }

void* PreviewRenderer::creator()
{
    auto* preview = new PreviewRenderer();
    // The events hand each change they record to the active preview through
    // this listener; they do not know the preview by name.
    static const ChangeListener listener{PreviewRenderer::isActive, PreviewRenderer::forwardAttributeChange,
        PreviewRenderer::forwardConnect, PreviewRenderer::forwardDisconnect, PreviewRenderer::forwardSetMembers};
    setChangeListener(&listener);
    installNodeCallbacks();
    // The cast must come before the conversion to void*: the class has two bases, and a reader of
    // the void* as MPxRenderer* needs the address of that base.
    return static_cast<MPxRenderer*>(preview);
}

tovra_sdk::Scene PreviewRenderer::previewScene() const { return engine.scene(); }

// ---- jobs -----------------------------------------------------------------------

MStatus PreviewRenderer::startAsync(const JobParams& params)
{
    // buildScene reads maxThreads from here. It does nothing for a scene that is already built, so
    // a new thread budget takes effect only after destroyScene and another build.
    jobParams = params;
    resetProgress();
    engine.resume();
    return MS::kSuccess;
}

MStatus PreviewRenderer::stopAsync()
{
    engine.pause(false, true);
    return MS::kSuccess;
}

bool PreviewRenderer::isRunningAsync() { return true; }

bool PreviewRenderer::isSafeToUnload() { return !engine.rendering() && !engine.stopping(); }

// ---- scene updates --------------------------------------------------------------

void PreviewRenderer::buildScene()
{
    // Later updates edit the existing scene; clearScene lowers the flag and so forces a full
    // rebuild.
    if (sceneReady)
        return;
    resetProgress();
    shader = MObjectHandle();
    sceneReady = true;

    // The old render is stopped before its scene is replaced, and the exporter is bound only after
    // that, because previewScene() returns whatever scene the engine holds at the moment.
    engine.abort(true);
    engine.loadScene(tovra_sdk::Scene());
    exporter.setScene(previewScene(), 1.0);

    exporter.exportPluginNodes();
    exporter.exportDefaults(false);

    engine.enableInteractiveMode();
    engine.disableDisplayTransform();

    // The job's thread budget less one for the host, unless the user's
    // option says otherwise.
    i64 threads = static_cast<i64>(jobParams.maxThreads) - 1;
    const MString threadsVar("tovraMaterialPreviewThreads");
    if (optionVarExists(threadsVar)) {
        int value = 0;
        if (MGlobal::executeCommand(MString("optionVar -q ") + threadsVar, value, false, false))
            threads = value;
    }
    tovra_sdk::Node settings = previewScene().settings(true);
    settings["iprThreads"] = threads;
    settings["iprScale"] = 100.0;
    settings["iprDenoise"] = false;

    // The cast picks the observer base; clearScene passes the same base pointer to unsubscribe.
    engine.subscribe(static_cast<tovra_sdk::EngineObserver*>(this));
}

void PreviewRenderer::resetProgress()
{
    const std::lock_guard<std::mutex> lock(refreshMutex);
    progress = 0.0;
}

void PreviewRenderer::clearScene()
{
    {
        std::lock_guard<std::recursive_mutex> lock(previewMutex());
        // Another preview that renders stays the active one.
        if (activePreview == this) {
            activePreview = nullptr;
            forwardedChanges.clear();
        }
    }
    // The rest asks the host, so it runs with the preview lock let go; the
    // host's main thread is the only one that forwards, applies or clears.
    if (applyTimer != 0) {
        reportFailure(MMessage::removeCallback(applyTimer), kSource, __LINE__);
        applyTimer = 0;
    }
    // Unsubscribing comes before the abort and the empty scene, so neither step is reported to a
    // preview that is being cleared.
    engine.unsubscribe(static_cast<tovra_sdk::EngineObserver*>(this));
    engine.abort(true);
    engine.loadScene(tovra_sdk::Scene());
    previewScene().setLocation(Path::canonical(currentScenePath().input()));
    // Rebinds the exporter to the new empty scene, so that it does not go on writing into the one
    // just dropped.
    exporter.setScene(previewScene(), -1.0);
    shader = MObjectHandle();
    sceneReady = false;
    // An image being handed to this preview when it left the observers
    // finishes before the scene or the preview goes.
    resetProgress();
}

// Touches every xform of the scene, not only those of the node just translated. The group makes
// the engine see the whole sweep as one change.
void PreviewRenderer::inheritVisibility()
{
    tovra_sdk::Scene s = previewScene();
    const EventGroup group(s);
    const tovra_sdk::NodeVector xforms = s.nodes(String("xform"));
    for (u64 i = 0; i < xforms.size(); ++i) {
        tovra_sdk::Node xform = xforms[i];
        xform["visibility"] = "inherit";
    }
}

MObjectHandle PreviewRenderer::findMayaNode(const MUuid& id)
{
    MSelectionList list;
    // An id that no node carries leaves the list empty, which is what the length check detects.
    // The result is a handle so that callers can test it with isValid().
    list.add(id);
    if (list.length() == 0)
        return MObjectHandle();
    MObject node;
    if (!list.getDependNode(0, node))
        return MObjectHandle();
    return MObjectHandle(node);
}

MStatus PreviewRenderer::beginSceneUpdate()
{
    // Building comes first because it may replace the scene: the group has to be opened on the
    // scene that endSceneUpdate will close it on.
    buildScene();
    previewScene().pushEventGroup();
    return MS::kSuccess;
}

MStatus PreviewRenderer::translateMesh(const MUuid& id, const MObject&)
{
    const tovra_sdk::Scene::EventScope scope(previewScene());
    // The node is looked up by id and the object passed in is ignored, so an id unknown to the
    // host fails here before anything is exported.
    const MObjectHandle mesh = findMayaNode(id);
    if (!mesh.isValid()) {
        logError("Invalid mesh ID passed to translateMesh: %s", idText(id).buf());
        return MS::kFailure;
    }
    tovra_sdk::Scene s = previewScene();
    // Opened and closed by hand, so both ways out below need their own pop; a new early return
    // between them would leave the group open.
    s.pushEventGroup();
    const MStatus status = exporter.exportMesh(mesh);
    if (status) {
        inheritVisibility();
        s.popEventGroup();
        return status;
    }
    s.popEventGroup();
    logError("Failed to export mesh: %s", mayaName(mesh).buf());
    return MS::kFailure;
}

// Accepted without exporting anything: success lets the host carry on with its update, while the
// light comes from the environment chosen in setProperty.
MStatus PreviewRenderer::translateLightSource(const MUuid&, const MObject&)
{
    const tovra_sdk::Scene::EventScope scope(previewScene());
    return MS::kSuccess;
}

MStatus PreviewRenderer::translateCamera(const MUuid&, const MObject& node)
{
    const tovra_sdk::Scene::EventScope scope(previewScene());
    const MObjectHandle camera(node);
    const MStatus status = exporter.exportCamera(camera);
    tovra_sdk::Node cameraNode = exporter.exportedNode(camera);
    // The exported node decides whether to go on, not the status. The status is still what the
    // host receives on either way out.
    if (!cameraNode) {
        logError("Failed to export camera.");
        return status;
    }
    // Everything in the swatch in focus.
    cameraNode["lens"]["steps"][u64(0)]["fStop"] = kPreviewFStop;

    // Both steps must succeed for the option to count: the variable has to exist and its query has
    // to work, else the exposure stays at 14.
    double exposure = kDefaultExposure;
    const MString evVar("tovraMaterialPreviewEV");
    if (optionVarExists(evVar)) {
        double value = 0.0;
        if (MGlobal::executeCommand(MString("optionVar -q ") + evVar, value, false, false))
            exposure = value;
    }
    cameraNode["ev"] = exposure;
    previewScene().settings(true)["camera"] = cameraNode;

    const tovra_sdk::Path path = exporter.scene.cameraPath();
    if (path)
        tovra_sdk::orbitCamera(path, math::VecT<2, double>(180.0, 0.0));
    return status;
}

MStatus PreviewRenderer::translateEnvironment(const MUuid&, EnvironmentType)
{
    const tovra_sdk::Scene::EventScope scope(previewScene());
    return MS::kSuccess;
}

// Depends on earlier calls: the camera child and the shader are looked up among nodes already
// exported. If the shader has not been translated yet, the instances get no material here and
// setShader has to assign it. The matrix argument is ignored; the exporter takes the transform
// from the host node.
MStatus PreviewRenderer::translateTransform(const MUuid& id, const MUuid& childId, const MMatrix&)
{
    const tovra_sdk::Scene::EventScope scope(previewScene());
    const MObjectHandle transform = findMayaNode(id);
    if (!transform.isValid()) {
        logError("Invalid transform ID passed to translateTransform: %s", idText(id).buf());
        return MS::kFailure;
    }
    const MObjectHandle child = findMayaNode(childId);
    if (!child.isValid()) {
        logError("Invalid child ID passed to translateTransform: %s", idText(childId).buf());
        return MS::kFailure;
    }
    tovra_sdk::Scene s = previewScene();
    const EventGroup group(s);
    if (!exporter.exportInstances(transform))
        return MS::kFailure;
    MDagPathArray paths;
    // One path for each instance of the transform, since a node with several parents has several
    // placements.
    if (!MDagPath::getAllPathsTo(transform.object(), paths))
        return MS::kFailure;

    const bool childIsCamera = child.object().hasFn(MFn::kCamera);
    for (unsigned int i = 0; i < paths.length(); ++i) {
        // Paths for which the exporter made no node are skipped rather than treated as a failure.
        tovra_sdk::Node n = exporter.pathNode(paths[i]);
        if (!n)
            continue;
        if (childIsCamera) {
            if (tovra_sdk::Node cameraNode = exporter.exportedNode(child))
                cameraNode.parentTo(n);
            // Turned half about its own x: the host's preview camera faces
            // the other way than the engine's.
            tovra_sdk::Input x = n["steps"][u64(0)]["xform"];
            math::MatT<4, double> m = x.asMat4();
            // Negating rows 1 and 2 multiplies from the left by diag(1, -1, -1, 1). Its
            // determinant is +1, so this is a rotation and not a mirroring: for an identity matrix
            // the y row becomes (0, -1, 0, 0) and the z row (0, 0, -1, 0), while rows 0 and 3 stay
            // as they were.
            for (int col = 0; col < 4; ++col) {
                m(1, col) = -m(1, col);
                m(2, col) = -m(2, col);
            }
            x.setMat4(m);
        }
        if (shader.isValid()) {
            if (tovra_sdk::Node material = exporter.exportedNode(shader))
                n["material"] = material;
        }
    }
    inheritVisibility();
    return MS::kSuccess;
}

MStatus PreviewRenderer::translateShader(const MUuid&, const MObject& node)
{
    const tovra_sdk::Scene::EventScope scope(previewScene());
    // Remembered even if the export below fails. translateTransform asks the exporter for the node
    // again and leaves the material alone when there is none.
    shader = MObjectHandle(node);
    tovra_sdk::Node material;
    {
        const EventGroup group(previewScene());
        material = exporter.exportMaterial(shader);
    }
    return material ? MS::kSuccess : MS::kFailure;
}

MStatus PreviewRenderer::setProperty(const MUuid&, const MString& name, const MString& value)
{
    const tovra_sdk::Scene::EventScope scope(previewScene());
    // Other string properties are accepted and ignored, so that the host does not see an error for
    // them.
    if (name != MString("imageFile"))
        return MS::kSuccess;
    tovra_sdk::Scene s = previewScene();
    tovra_sdk::Node settings = s.settings(true);
    const String text(value.asUTF8());
    const Path file(text, true);
    if (file.isFile()) {
        // The dome is looked up before it is created, so choosing one image after another changes
        // a single node instead of adding a new one each time.
        tovra_sdk::Node dome = s.findNode(String("imageDome"));
        if (!dome)
            dome = s.createNode(String("imageDome"), String(), String());
        dome.setPath(file.canonical());
        settings["environment"] = dome;
        return MS::kSuccess;
    }
    // An empty path is the normal way to ask for no image and is not logged. A path that names no
    // file is logged, yet both end with the colour dome and success.
    if (!text.isEmpty())
        logError("Cannot find IBL path: %s", text.buf());
    settings["environment"] = s.findNode(String("colorDome"));
    return MS::kSuccess;
}

MStatus PreviewRenderer::setProperty(const MUuid&, const MString&, float)
{
    const tovra_sdk::Scene::EventScope scope(previewScene());
    return MS::kSuccess;
}

MStatus PreviewRenderer::setProperty(const MUuid&, const MString&, int)
{
    const tovra_sdk::Scene::EventScope scope(previewScene());
    return MS::kSuccess;
}

MStatus PreviewRenderer::setProperty(const MUuid&, const MString&, bool)
{
    const tovra_sdk::Scene::EventScope scope(previewScene());
    return MS::kSuccess;
}

MStatus PreviewRenderer::setShader(const MUuid& id, const MUuid& shaderId)
{
    const tovra_sdk::Scene::EventScope scope(previewScene());
    const MObjectHandle object = findMayaNode(id);
    if (!object.isValid()) {
        logError("Failed to find maya node '%s' for setting mat preview shader.", idText(id).buf());
        return MS::kFailure;
    }
    const MObjectHandle shaderNode = findMayaNode(shaderId);
    if (!shaderNode.isValid()) {
        logError("Failed to find maya node for shader '%s'.", idText(shaderId).buf());
        return MS::kFailure;
    }
    // Only looks the shader up; it must have gone through translateShader before, or the
    // assignment fails here.
    const tovra_sdk::Node material = exporter.exportedNode(shaderNode);
    if (!material) {
        logError("Failed to find shader to assign to '%s'.", mayaName(object).buf());
        return MS::kFailure;
    }
    // The exporter may hold a node of another type for this shader, and only a material can go
    // into the instances' "material" input.
    if (!material.isTypeOf(String("material"))) {
        const String kind(MFnDependencyNode(object.object()).typeName().asUTF8());
        logError("Cannot assign 'shader' of type '%s' to %s '%s'.", material.type().buf(), kind.buf(),
            mayaName(object).buf());
        return MS::kFailure;
    }
    const EventGroup group(previewScene());
    // An object without instances gives an empty list, and the call then succeeds without changing
    // anything.
    const tovra_sdk::NodeVector instances = exporter.instanceNodesOf(object);
    for (u64 i = 0; i < instances.size(); ++i) {
        tovra_sdk::Node instance = instances[i];
        instance["material"] = material;
        instance["visibility"] = "inherit";
    }
    return MS::kSuccess;
}

MStatus PreviewRenderer::setResolution(unsigned int width, unsigned int height)
{
    const tovra_sdk::Scene::EventScope scope(previewScene());
    // Without a scene camera the size is dropped and success is still returned, so the camera has
    // to be translated before the resolution is set.
    if (tovra_sdk::Node camera = previewScene().camera())
        camera["resolution"] = math::VecT<2, double>(double(width), double(height));
    return MS::kSuccess;
}

MStatus PreviewRenderer::endSceneUpdate()
{
    // Closed before the start, so the engine begins with the finished scene. For an engine that
    // already runs, closing the group is all that is needed.
    previewScene().popEventGroup();
    if (!engine.running()) {
        engine.start();
        {
            std::lock_guard<std::recursive_mutex> lock(previewMutex());
            // The preview started last wins. One that is displaced keeps its timer until
            // clearScene, but its steps return at once because it is no longer the active one.
            activePreview = this;
        }
        // Zero means no timer. The test keeps a restarted engine from registering a second one,
        // whose predecessor's id would be lost.
        if (applyTimer == 0) {
            MStatus status;
            applyTimer = MTimerMessage::addTimerCallback(kApplyPeriod, onApplyTimer, this, &status);
            reportFailure(status, kSource, __LINE__);
        }
    }
    return MS::kSuccess;
}

MStatus PreviewRenderer::destroyScene()
{
    clearScene();
    MPxRenderer::ProgressParams params;
    // Lies outside the 0 to 1 range that onImage reports, so it cannot be taken for an image
    // count.
    params.progress = -1.0f;
    MPxRenderer::progress(params);
    return MS::kSuccess;
}

// ---- images ---------------------------------------------------------------------

void PreviewRenderer::onImage(String passName, tovra_sdk::Image image)
{
    // Held until refresh returns, not just for the count: clearScene takes the same lock through
    // resetProgress and thereby waits for a delivery in progress.
    std::lock_guard<std::mutex> lock(refreshMutex);
    // Counted before the image is checked, so an unusable image still advances the progress. The
    // sum itself is not clamped, only the reported value.
    progress += kProgressStep;
    MPxRenderer::ProgressParams report;
    report.progress = static_cast<float>(std::clamp(progress, 0.0, 1.0));
    report.description = MString(passName.buf());
    MPxRenderer::progress(report);

    if (!image.isValid())
        return;
    const u64 width = image.width();
    const u64 height = image.height();
    const math::RgbT<float>* source = image.rgbf();
    // The host's tile bounds are unsigned ints.
    if (!source || width == 0 || height == 0 || width > 0xffffffffu || height > 0xffffffffu)
        return;
    std::vector<float> buffer(width * height * 4);
    for (u64 y = 0; y < height; ++y) {
        const math::RgbT<float>* row = source + y * width;
        // Source row 0 becomes the last row. In a 4 by 3 image, y = 0 writes from float (3 - 1 -
        // 0) * 4 * 4 = 32, the start of row 2, and y = 2 writes from float 0.
        float* out = buffer.data() + (height - 1 - y) * width * 4;
        for (u64 x = 0; x < width; ++x) {
            out[x * 4 + 0] = row[x].r;
            out[x * 4 + 1] = row[x].g;
            out[x * 4 + 2] = row[x].b;
            out[x * 4 + 3] = 1.0f;
        }
    }
    MPxRenderer::RefreshParams tile;
    tile.width = static_cast<unsigned int>(width);
    tile.height = static_cast<unsigned int>(height);
    tile.left = 0;
    // Bounds are inclusive, hence the minus one; the check for zero sizes above keeps it from
    // wrapping.
    tile.right = tile.width - 1;
    tile.bottom = 0;
    tile.top = tile.height - 1;
    tile.channels = 4;
    tile.bytesPerChannel = 4;
    // Points into the local buffer, so the pixels are valid only until this function returns.
    tile.data = buffer.data();
    refresh(tile);
}

// ---- forwarding -----------------------------------------------------------------

bool PreviewRenderer::isActive()
{
    std::lock_guard<std::recursive_mutex> lock(previewMutex());
    return activePreview != nullptr;
}

namespace {

void forward(ForwardedChange forwarded)
{
    std::lock_guard<std::recursive_mutex> lock(previewMutex());
    // Tested under the same lock that clearScene takes, so nothing is queued once the active
    // preview has gone. Repeated changes are not merged; each keeps its place in the order.
    if (activePreview)
        forwardedChanges.push_back(std::move(forwarded));
}

} // namespace

void PreviewRenderer::forwardConnect(const AttributeChange& change)
{
    forward({ForwardedChange::kConnect, change, MObjectHandle()});
}

void PreviewRenderer::forwardDisconnect(const AttributeChange& change)
{
    forward({ForwardedChange::kDisconnect, change, MObjectHandle()});
}

void PreviewRenderer::forwardAttributeChange(const AttributeChange& change)
{
    forward({ForwardedChange::kAttribute, change, MObjectHandle()});
}

void PreviewRenderer::forwardSetMembers(MObjectHandle set)
{
    forward({ForwardedChange::kSetMembers, AttributeChange(), set});
}

// Keeps scene edits that cannot alter the swatch from reaching the exporter. The handle is tested
// first because the node may have been deleted while the change was queued.
bool PreviewRenderer::previewsAttributeOf(MObjectHandle node)
{
    if (!node.isValid())
        return false;
    const MObject object = node.object();
    return object.hasFn(MFn::kShadingNode) || object.hasFn(MFn::kTexture2d) || object.hasFn(MFn::kPlace2dTexture)
        || object.hasFn(MFn::kShadingEngine) || isPluginNode(node) || isTranslatableShadingNode(node);
}

void PreviewRenderer::applyForwardedChanges()
{
    std::vector<ForwardedChange> changes;
    {
        std::lock_guard<std::recursive_mutex> lock(previewMutex());
        if (activePreview != this)
            return;
        // Taking the whole queue leaves an empty one behind. Changes forwarded while these are
        // applied land there and wait for the next step, so the loop below never walks a vector
        // that is growing.
        std::swap(changes, forwardedChanges);
    }
    if (changes.empty())
        return;
    // One event group: the engine takes the step's changes at once.
    const tovra_sdk::Scene::EventScope scope(previewScene());
    for (const ForwardedChange& c : changes) {
        switch (c.kind) {
        case ForwardedChange::kConnect:
            exporter.connect(c.change);
            break;
        case ForwardedChange::kDisconnect:
            exporter.disconnect(c.change);
            break;
        case ForwardedChange::kAttribute:
            // Other nodes (transforms, the ball's mesh) change nothing shown.
            if (previewsAttributeOf(c.change.node))
                exporter.updateAttribute(c.change);
            break;
        case ForwardedChange::kSetMembers:
            exporter.updateSetMembers(c.set);
            break;
        }
    }
}

void PreviewRenderer::onApplyTimer(float, float, void* preview)
{
    // The pointer is the one endSceneUpdate registered. It stays good because clearScene, which
    // the destructor runs too, removes the timer.
    static_cast<PreviewRenderer*>(preview)->applyForwardedChanges();
}

} // namespace ox::tovra_maya
