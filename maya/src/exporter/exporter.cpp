// The Exporter object: binding to a scene, the unit and axis transform of the
// world node, and the bookkeeping of which SDK node belongs to which host
// object.

#include "src/exporter/exporter.h"

#include <maya/MFn.h>

#include <ox/log.h>

#include "src/host_queries.h"

namespace ox::tovra_maya {

namespace {

// The host's Y-up axes to the renderer's Z-up axes, row-vector convention.
ox::math::MatT<4, double> yUpToZUp()
{
    // Row i is where host axis i lands: Y goes to +Z and Z to -Y, so the point (1, 2, 3) becomes
    // (1, -3, 2). The determinant is +1, so nothing is mirrored.
    ox::math::MatT<4, double> c;
    c.m[0] = {1, 0, 0, 0};
    c.m[1] = {0, 0, 1, 0};
    c.m[2] = {0, -1, 0, 0};
    c.m[3] = {0, 0, 0, 1};
    return c;
}

ox::math::MatT<4, double> scaleMatrix(double s)
{
    ox::math::MatT<4, double> m = ox::math::MatT<4, double>::identity();
    m.m[0][0] = s;
    m.m[1][1] = s;
    m.m[2][2] = s;
    return m;
}

// With row vectors the result applies a first, then b.
ox::math::MatT<4, double> product(const ox::math::MatT<4, double>& a, const ox::math::MatT<4, double>& b)
{
    ox::math::MatT<4, double> r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

} // namespace

Exporter::Exporter()
{
    // A scale that is not above 0 makes reset take the host's linear unit. The status is dropped
    // here; a failure to load the definitions shows only in the log.
    reset(-1.0);
}

Exporter::~Exporter() = default;

MStatus Exporter::reset(double scale)
{
    // NaN is not above 0 either.
    if (!(scale > 0.0))
        scale = linearUnitScale();
    unitScale = scale;
    worldMatrix = scaleMatrix(unitScale);
    exportEmitters = true;
    skipExported = false;
    displayTransformSpace = ox::String();

    instancerPaths.clear();
    untranslatedReported.clear();
    // Only the handles are forgotten; the nodes themselves stay in the scene.
    exportedNodes.clear();
    removedNodeNames.clear();
    pathNodes.clear();
    geometryRecords.clear();

    // A scene that already has definitions keeps them. On failure the maps are already empty and
    // the scale already set, but the world transform is not written.
    if (scene.defCount() == 0 && !scene.loadDefs(ox::String())) {
        ox::logError("Failed to load embedded node definitions.");
        return MS::kFailure;
    }

    ox::tovra_sdk::Node world = scene.world(true);
    ox::tovra_sdk::Input steps = world["steps"];
    // The world needs a first step before its "xform" can be set; later resets overwrite that same
    // element.
    if (steps.inputCount() == 0)
        steps.appendElement();
    // Scale first, then the turn: at a unitScale of 0.01 the host point (100, 200, 300) ends at
    // (1, -3, 2).
    steps.input(0)["xform"].setMat4(product(worldMatrix, yUpToZUp()));
    return MS::kSuccess;
}

MStatus Exporter::setScene(ox::tovra_sdk::Scene newScene, double scale)
{
    // The scale argument is ignored on this path; a new scale for the bound scene takes a call to
    // reset.
    if (!scene.isNull() && scene == newScene)
        return MS::kSuccess;
    // Must come before reset, which loads definitions and writes the world transform through this
    // member.
    scene = newScene;
    // A positive scale survives the reset (the material preview binds its
    // scene at 1.0 whatever the host's unit is).
    return reset(scale > 0.0 ? scale : -1.0);
}

ox::tovra_sdk::Node Exporter::createNode(MObjectHandle object, const ox::String& type)
{
    const ox::String name = nodeName(object, false);
    ox::tovra_sdk::Node node;
    if (name.contains(':'))
        node = scene.createNode(type, toNodeName(name), name.fromLast(':'));
    else
        node = scene.createNode(type, name, ox::String());
    recordNode(object, node);
    return node;
}

ox::tovra_sdk::Node Exporter::createNode(const MObject& object, const ox::String& type)
{
    return createNode(MObjectHandle(object), type);
}

void Exporter::recordNode(MObjectHandle object, ox::tovra_sdk::Node node)
{
    // The first node recorded stays the main one. To put another in its place, the entry has to be
    // removed first.
    if (!object.isValid() || exportedNodes.contains(object))
        return;
    exportedNodes.set(object, node);
}

ox::tovra_sdk::Node Exporter::exportedNode(MObjectHandle object) const
{
    if (!object.isValid())
        return ox::tovra_sdk::Node();
    const ox::tovra_sdk::Node* node = exportedNodes.find(object);
    return node ? *node : ox::tovra_sdk::Node();
}

ox::tovra_sdk::Node Exporter::ensureNode(const ox::String& type, const ox::String& name,
                                          const ox::String& displayName)
{
    // Creation comes last, so a node removed earlier or still present under this name is reused.
    ox::tovra_sdk::Node node = scene.restoreNode(name);
    if (node.isNull())
        node = scene.findNode(name);
    if (node.isNull())
        node = scene.createNode(type, name, displayName);
    return node;
}

ox::tovra_sdk::Node Exporter::findNode(const ox::String& mayaName) const
{
    return scene.findNode(toNodeName(mayaName));
}

bool Exporter::removeExportedNode(MObjectHandle object)
{
    if (!object.isValid())
        return false;
    const ox::tovra_sdk::Node* found = exportedNodes.find(object);
    if (!found)
        return false;
    // A copy, because found points into the map and must not be used once the entry is removed.
    const ox::tovra_sdk::Node node = *found;
    exportedNodes.remove(object);
    // Keyed by the same handle, so the old name can be looked up when the object returns.
    removedNodeNames.set(object, node.name());
    scene.removeNode(node);
    return true;
}

MStatus Exporter::removeObject(MObjectHandle object)
{
    if (!object.isValid())
        return MS::kInvalidParameter;
    // Instancer nodes are kept by path, not in exportedNodes, so they take their own route.
    if (object.objectRef().hasFn(MFn::kInstancer))
        return removeInstancerNodes(object);
    return removeExportedNode(object) ? MS::kSuccess : MS::kFailure;
}

} // namespace ox::tovra_maya
