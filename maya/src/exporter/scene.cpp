// Whole-scene export: binding, the fixed order of the export steps, the DAG
// walk and the defaults a renderable scene needs (settings, beauty pass,
// environment, default material).
//
// The walk makes two passes: it collects the paths first so that progress
// can be shown as a percentage, then exports them in the order collected.

#include "src/exporter/exporter.h"

#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnRenderLayer.h>
#include <maya/MItDag.h>
#include <maya/MItDependencyNodes.h>
#include <maya/MObjectHandle.h>
#include <maya/MString.h>

#include <ox/log.h>
#include <ox/string_vector.h>
#include <ox/time.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "src/predicates.h"
#include "src/status.h"
#include "src/connection_walkers.h"
#include "src/host_queries.h"

namespace ox::tovra_maya {
namespace {

using tovra_sdk::Node;

constexpr const char* kSource = "maya/src/exporter";

// Sets a flag for a scope and puts the given value back when it ends, also
// when the scope unwinds.
class FlagScope {
public:
    FlagScope(bool& flag, bool during, bool after) : m_flag(flag), m_after(after) { m_flag = during; }
    ~FlagScope() { m_flag = m_after; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
    bool m_after;
};

bool isArnoldLightShape(const MDagPath& path)
{
    MDagPath shape = path;
    shape.extendToShape();
    return isArnoldLight(MObjectHandle(shape.node()));
}

// The SDK node of the scene's node of a plug-in type, found as the commands
// find the settings node (the node named as the type wins, else the last);
// else the SDK node named as the type; null when there is neither. A host
// name of the user's own (tovraSettings1 from createNode) is found so too.
Node nodeOfPluginType(const Exporter& exporter, const char* mayaType)
{
    const MObjectHandle host = pluginNodeOfType(MString(mayaType));
    Node node;
    if (host.isValid()) {
        node = exporter.exportedNode(host);
        if (!node)
            node = exporter.findNode(nodeName(host, false));
    }
    return node ? node : exporter.findNode(mayaType);
}

// Two or more nodes of a type the render takes one of: the user learns
// which, once per export.
void warnOfSeveral(const char* mayaType, const char* what)
{
    ox::ds::Vector<MObjectHandle> all;
    const MObjectHandle used = pluginNodeOfType(MString(mayaType), &all);
    if (all.size() < 2)
        return;
    ox::StringVector names;
    for (u64 i = 0; i < all.size(); ++i)
        names.push_back(nodeName(all[i], false));
    ox::logWarning("The scene has %llu %s nodes (%s); the render uses '%s'.", static_cast<unsigned long long>(all.size()),
                   what, names.join(", ").buf(), nodeName(used, false).buf());
}

// The path and every ancestor up to the top of the DAG are visible.
bool isVisibleUpwards(const MDagPath& path)
{
    MDagPath current = path;
    for (;;) {
        if (!isPathVisible(current))
            return false;
        if (current.length() <= 1 || current.pop(1) != MS::kSuccess)
            return true;
    }
}

bool isCollected(const MDagPath& path)
{
    if (path.hasFn(MFn::kInstancer))
        return true;
    if (path.hasFn(MFn::kTransform))
        return false;
    if (path.hasFn(MFn::kCamera))
        return true;
    if (path.hasFn(MFn::kLight) || isArnoldLightShape(path))
        return true;
    if (path.hasFn(MFn::kNurbsSurface) || path.hasFn(MFn::kSubdiv) || path.hasFn(MFn::kMesh))
        return isVisibleUpwards(path);
    return false;
}

ox::String fullPathOf(const MDagPath& path)
{
    return ox::String(path.fullPathName().asUTF8());
}

} // namespace

MStatus Exporter::exportToScene(tovra_sdk::Scene target, bool flag, MainProgressBar* progress)
{
    if (!(scene && scene == target)) {
        if (reportFailure(setScene(target, -1.0), kSource, __LINE__))
            return MS::kFailure;
    }
    if (reportFailure(exportModel(flag, progress), kSource, __LINE__))
        return MS::kFailure;

    if (!iprCamera.isEmpty()) {
        const Node camera = currentCameraNode();
        if (camera)
            scene.settings(true)["camera"] = camera;
        else
            ox::logError("Unable to apply maya-specified IPR camera: '%s'", iprCamera.buf());
        if (!applyIprResolution())
            ox::logError("Unable to apply maya-specified IPR region: l=%llu r=%llu t=%llu, b=%llu",
                         static_cast<unsigned long long>(region.left), static_cast<unsigned long long>(region.right),
                         static_cast<unsigned long long>(region.top),
                         static_cast<unsigned long long>(region.bottom));
    }
    return MS::kSuccess;
}

MStatus Exporter::exportModel(bool flag, MainProgressBar* progress)
{
    const FlagScope skipping(skipExported, true, false);
    // Each export names what it leaves out again, once.
    untranslatedReported.clear();
    // Resolved again at the end, from the host's preferences as they are now.
    displayTransformSpace = ox::String();
    // The engine sees the whole export, colour management included, as one change.
    const tovra_sdk::Scene::EventScope events(scene);
    const ox::sys::Time timer;
    ox::logInfo("Exporting model...");

    std::unique_ptr<MainProgressBar> ownBar;
    MainProgressBar* bar = progress;
    if (!bar) {
        ownBar = std::make_unique<MainProgressBar>();
        ownBar->begin(MString(""), true);
        bar = ownBar.get();
    }

    MStatus status = exportPluginNodes();
    if (!reportFailure(status, kSource, __LINE__)) {
        status = exportScene(flag, bar);
        if (!reportFailure(status, kSource, __LINE__)) {
            exportLiveLights();
            status = exportDefaults(true);
            reportFailure(status, kSource, __LINE__);
        }
    }

    exportColorManagement();

    if (ownBar) {
        if (ownBar->isCancelled())
            ox::logInfo("Export cancelled.");
        ownBar->end();
        ownBar.reset();
    }
    ox::logInfo("Export time: %s", timer.elapsedToString().buf());
    return status;
}

MStatus Exporter::exportPluginNodes()
{
    for (MItDependencyNodes it(MFn::kInvalid); !it.isDone(); it.next()) {
        const MObjectHandle node(it.thisNode());
        if (!isPluginNode(node))
            continue;
        const MStatus status = exportPluginNode(node);
        if (status != MS::kSuccess) {
            ox::logError("Failed to export node: %s", nodeName(node, false).buf());
            status.pAPIerror(kSource, __LINE__);
            return MS::kFailure;
        }
    }
    return exportSettingsNode();
}

MStatus Exporter::exportSettingsNode()
{
    Node settings = nodeOfPluginType(*this, "tovraSettings");
    if (!settings)
        settings = findNode("settings");
    if (!settings) {
        ox::logInfo("No settings node found in scene, creating one.");
        settings = scene.createNode("settings", ox::String(), ox::String());
        settings["iprNavigation"] = "maya";
    }
    scene.state(true)["settings"] = settings;
    return MS::kSuccess;
}

MStatus Exporter::exportScene(bool, MainProgressBar* progress)
{
    // Pass 1: what to export.
    MStatus layerStatus;
    const MFnRenderLayer layer(MFnRenderLayer::currentLayer(&layerStatus));
    std::vector<MDagPath> collected;
    for (MItDag it(MItDag::kDepthFirst, MFn::kInvalid); !it.isDone(); it.next()) {
        MDagPath path;
        if (it.getPath(path) != MS::kSuccess)
            continue;
        // Further instances of a shape are exported through its first one.
        if (path.isInstanced() && path.instanceNumber() != 0)
            continue;
        if (layerStatus) {
            MStatus inLayerStatus;
            const bool inLayer = layer.inCurrentRenderLayer(path, &inLayerStatus);
            if (inLayerStatus && !inLayer)
                continue;
        }
        const MObjectHandle node(path.node());
        if (isIntermediateObject(node))
            continue;
        // Plug-in DAG nodes were exported with the other plug-in nodes.
        if (isPluginNode(node))
            continue;
        if (isCollected(path))
            collected.push_back(path);
    }

    // Pass 2: export in the order collected.
    MStatus status = MS::kSuccess;
    if (progress)
        progress->update(0.0, MString("Exporting to Tovra..."));
    const u64 count = collected.size();
    const u64 step = std::max<u64>(count / 1000, 1);
    for (u64 i = 0; i < count; ++i) {
        const MDagPath& path = collected[i];
        if (progress && progress->isCancelled()) {
            status = MS::kFailure;
            break;
        }
        if (progress && i % step == 0)
            progress->update(100.0 * double(i) / double(count), MString("Export: ") + path.fullPathName());

        const MObjectHandle node(path.node());
        MStatus result = MS::kSuccess;
        const char* failure = nullptr;
        if (path.hasFn(MFn::kInstancer)) {
            instancerPaths.set(path, Node());
        } else if (path.hasFn(MFn::kTransform)) {
        } else if (path.hasFn(MFn::kCamera)) {
            result = exportCamera(node);
            failure = "Failed to export camera: %s";
        } else if (path.hasFn(MFn::kLight) || isArnoldLightShape(path)) {
            result = exportLight(node);
            failure = "Failed to export light: %s";
        } else if (path.hasFn(MFn::kNurbsSurface)) {
            result = exportNurbs(node);
            failure = "Failed to export nurbs: %s";
        } else if (path.hasFn(MFn::kSubdiv)) {
            result = exportSubdiv(node);
            failure = "Failed to export subdiv: %s";
        } else if (path.hasFn(MFn::kMesh)) {
            result = exportMesh(node);
            failure = "Failed to export mesh: %s";
        }
        if (result != MS::kSuccess) {
            ox::logError(failure, fullPathOf(path).buf());
            status = result;
            break;
        }
    }

    // Instancers come last, also after a failure or a cancel.
    std::vector<MDagPath> instancers;
    instancerPaths.forEach([&instancers](const MDagPath& path, const Node&) { instancers.push_back(path); });
    if (instancers.empty())
        return status;
    MStatus last = MS::kSuccess;
    for (const MDagPath& path : instancers) {
        last = exportInstancer(path);
        if (last != MS::kSuccess)
            ox::logError("Failed to export instancer: %s", fullPathOf(path).buf());
    }
    return last;
}

MStatus Exporter::exportLiveLights()
{
    // Live lights are exported again even when they already have nodes.
    const FlagScope refreshing(skipExported, false, skipExported);
    for (MItDependencyNodes it(MFn::kInvalid); !it.isDone(); it.next()) {
        const MObjectHandle node(it.thisNode());
        if (!isPluginNode(node))
            continue;
        nodes::NodeTypeInfo info;
        if (!getNodeTypeInfo(node, info) || info.engineTypeName != MString("liveLights"))
            continue;
        const MStatus status = exportPluginNode(node);
        if (status != MS::kSuccess) {
            ox::logError("Failed to export node: %s", nodeName(node, false).buf());
            status.pAPIerror(kSource, __LINE__);
            return MS::kFailure;
        }
    }
    return exportSettingsNode();
}

MStatus Exporter::exportDefaults(bool verbose)
{
    const Node foundBeautyPass = nodeOfPluginType(*this, "tovraBeautyPass");
    const Node foundColorDome = nodeOfPluginType(*this, "tovraColorDome");
    Node settings = scene.settings(true);
    if (verbose) {
        warnOfSeveral("tovraSettings", "settings");
        if (!settings["beautyPass"].asNode())
            warnOfSeveral("tovraBeautyPass", "beauty pass");
    }

    if (!settings["beautyPass"].asNode())
        settings["beautyPass"] = foundBeautyPass ? foundBeautyPass
                                                 : scene.createNode("beautyPass", ox::String(), ox::String());

    if (!settings["environment"].asNode()) {
        bool hasEmitter = false;
        const tovra_sdk::PathVector paths = scene.paths(ox::String("geometry"), false);
        for (u64 i = 0; i < paths.size() && !hasEmitter; ++i) {
            const tovra_sdk::Path path = paths[i];
            hasEmitter = path.visible() && (path.leaf().isTypeOf("light") || path.material().isTypeOf("emitter"));
        }
        if (!hasEmitter) {
            if (verbose)
                ox::logInfo("No active emitters found in the scene, rendering with colorDome.");
            Node dome = foundColorDome;
            if (!dome) {
                if (verbose)
                    ox::logInfo("No colorDome node found in the scene, creating one.");
                dome = scene.createNode("colorDome", ox::String(), ox::String());
            }
            settings["environment"] = dome;
        }
    }

    if (!settings["defaultMaterial"].asNode())
        settings["defaultMaterial"] = findNode("lambert1");
    return MS::kSuccess;
}

} // namespace ox::tovra_maya
