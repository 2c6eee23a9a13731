// Transform export: one SDK "xform" instance node per DAG path of a host
// transform above something exported, linked child to parent up to the
// world node, so the SDK graph mirrors the DAG and an instanced shape keeps
// one node with one parent per path.

#include "src/exporter/exporter.h"

#include <maya/MDagPathArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MMatrix.h>

#include <ox/log.h>

#include "src/exporter/plugs.h"
#include "src/predicates.h"
#include "src/connection_walkers.h"

namespace ox::tovra_maya {

namespace {

// Builds the chain of "xform" nodes above an exported object, with pathNodes as the shared map
// from DAG path to node. exportInstances takes each path to an object, exportPath climbs it to the
// world, and exportTransform creates or refreshes the node of each transform on the way.
// exportTransform does not link its node to a parent; exportPath does that. Materials and UV
// channels are written per transform from the geometry records, so a shape's record must exist
// before its transforms are exported.
constexpr const char* kUnit = "maya/src/exporter";

// Does nothing for a good status, so it can be called on a path where the host itself reported no
// error.
void report(const MStatus& status, int line)
{
    if (status.error())
        status.pAPIerror(kUnit, line);
}

// The node's local +Z becomes the host's -Z (cameras and lights look and
// emit along it) and its +Y the host's -Y.
constexpr ox::math::Mat3d cameraOrLightTurn()
{
    // Row i holds the host direction that the node's axis i turns into, so row 2 is where +Z goes.
    // This turn and the two below have determinant 1: they rotate and do not mirror.
    ox::math::Mat3d r;
    r.m[0] = {1, 0, 0};
    r.m[1] = {0, -1, 0};
    r.m[2] = {0, 0, -1};
    return r;
}

// The node's local +Z becomes the host's -Y.
constexpr ox::math::Mat3d photometricTurn()
{
    // Here +Y goes to the host's +Z, which keeps the turn a pure rotation. It is the inverse of
    // primitiveTurn.
    ox::math::Mat3d r;
    r.m[0] = {1, 0, 0};
    r.m[1] = {0, 0, 1};
    r.m[2] = {0, -1, 0};
    return r;
}

// The node's local +Z becomes the host's +Y, the axis of its poly primitives.
constexpr ox::math::Mat3d primitiveTurn()
{
    ox::math::Mat3d r;
    r.m[0] = {1, 0, 0};
    r.m[1] = {0, 0, -1};
    r.m[2] = {0, 1, 0};
    return r;
}

// Copied element by element without transposing, so the translation stays in the last row, as the
// host keeps it.
ox::math::Mat4d toMat4(const MMatrix& m)
{
    ox::math::Mat4d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r(i, j) = m(static_cast<unsigned int>(i), static_cast<unsigned int>(j));
    return r;
}

// True when the shape has a valid creator node with either of the two attributes on; a mesh
// without such a creator is not turned.
bool primitiveTurnWanted(const MObject& shape)
{
    PolyPrimitiveInfo info;
    if (!findPolyPrimitive(MObjectHandle(shape), info) || !info.creator.isValid())
        return false;
    MFnDependencyNode creator(info.creator.object());
    return plugValue<bool>(creator, "tovraClipPlane", false) || plugValue<bool>(creator, "tovraRenderPerfect", false);
}

struct RenderFlag {
    const char* hostAttribute;
    const char* input;
};

// exportTransform walks this table with a fixed count of five and a flags array of that size; a
// new row needs those changed with it.
constexpr RenderFlag kRenderFlags[] = {
    {"tovraVisibleToCamera", "visibleToCamera"},
    {"tovraVisibleInReflection", "visibleInReflection"},
    {"tovraVisibleInRefraction", "visibleInRefraction"},
    {"tovraVisibleToIndirect", "visibleToIndirect"},
    {"tovraCastShadows", "castShadows"},
};

} // namespace

// Fails for an invalid path, a path that is no transform, or a node that cannot be created. A
// failed material assignment is logged but still returns success.
MStatus Exporter::exportTransform(MDagPath path)
{
    if (!path.isValid())
        return MS::kFailure;
    const MString fullName = path.fullPathName();
    MStatus status;
    if (!path.hasFn(MFn::kTransform, &status)) {
        ox::logError("exportTransform called for non-transform '%s'", fullName.asUTF8());
        report(status, 5618);
        return MS::kFailure;
    }

    tovra_sdk::Node node = pathNode(path);
    // With skipExported set, a node already recorded for this path is left entirely as it is:
    // matrix, flags, materials and channels.
    if (node && skipExported)
        return MS::kSuccess;
    if (!node) {
        node = createPathNode(path, "xform");
        if (!node) {
            ox::logError("Failed to create node for transform '%s'", fullName.asUTF8());
            report(status, 5630);
            return MS::kFailure;
        }
    }

    MFnDagNode transform(path, &status);
    // Only the transform's own matrix is used; the placement of its ancestors comes in through the
    // parent links.
    const ox::math::Mat4d local = toMat4(transform.transformationMatrix());

    MDagPath shape(path);
    // extendToShape fails when there is no shape below or more than one. The transform itself then
    // stands in for the shape in the tests below.
    if (!shape.extendToShape())
        shape = path;
    const MObject shapeNode = shape.node();
    const MObjectHandle shapeHandle(shapeNode);
    ox::math::Mat4d matrix = local;
    // Tested before the general light check so that this light gets its own turn even if its type
    // also counts as a light there.
    if (isAiPhotometricLight(shapeHandle))
        matrix = ox::math::mul(photometricTurn(), local);
    else if (shape.hasFn(MFn::kCamera) || isLightTypeName(shapeHandle))
        matrix = ox::math::mul(cameraOrLightTurn(), local);
    else if (primitiveTurnWanted(shapeNode))
        matrix = ox::math::mul(primitiveTurn(), local);

    tovra_sdk::Input steps = node["steps"];
    // The first step is reused when there is one, so exporting again overwrites the matrix instead
    // of stacking a second one on it.
    if (steps.inputCount() == 0)
        steps.appendElement();
    steps[u64(0)]["xform"] = matrix;

    node["visibility"] = isPathVisible(path) ? "inherit" : "hidden";

    bool flags[5];
    bool allOn = true;
    MFnDependencyNode transformNode(path.node());
    for (int i = 0; i < 5; ++i) {
        flags[i] = plugValue<bool>(transformNode, kRenderFlags[i].hostAttribute, true);
        allOn = allOn && flags[i];
    }
    if (allOn) {
        // With all flags on no extra node is needed, and clearing the input also drops one left
        // from an earlier export.
        node["renderFlags"] = tovra_sdk::Node();
    } else {
        tovra_sdk::Node renderFlags = node["renderFlags"].asNode();
        if (!renderFlags) {
            renderFlags = scene.createNode("renderFlags", node.name() + "_rflags", ox::String());
            node["renderFlags"] = renderFlags;
        }
        // All five are written, not just those that are off, because a reused node may hold an
        // earlier false. With only shadows off, four inputs become true and "castShadows" false.
        for (int i = 0; i < 5; ++i)
            renderFlags[kRenderFlags[i].input] = flags[i];
    }

    const unsigned int children = transform.childCount();
    for (unsigned int i = 0; i < children; ++i) {
        const MObjectHandle child(transform.child(i));
        GeometryRecord* record = geometryRecords.find(child);
        int line = 0;
        if (record) {
            MDagPath below(path);
            below.extendToShapeDirectlyBelow(i);
            status = assignMaterials(path, below, record);
            line = 5725;
        } else if (exportedNode(child).isTypeOf("procedural")) {
            MDagPath below(path);
            below.extendToShapeDirectlyBelow(i);
            status = assignMaterials(path, below, nullptr);
            line = 5734;
        } else {
            continue;
        }
        if (!status) {
            ox::logError("Failed to export materials for transform '%s'.", fullName.asUTF8());
            report(status, line);
            // Returning success lets exportPath go on linking the node; the remaining children and
            // the channels are not handled in this call.
            return MS::kSuccess;
        }
    }

    exportChannels(path, tovra_sdk::Node());
    return MS::kSuccess;
}

// For |grp|box|boxShape the shape's node is linked under box, box under grp, and grp under the
// world node. Each ancestor is exported before the link to it is made.
MStatus Exporter::exportPath(MDagPath path)
{
    tovra_sdk::Node current;
    if (path.hasFn(MFn::kTransform)) {
        if (!exportTransform(path)) {
            ox::logError("Failed to export parent '%s'.", path.fullPathName().asUTF8());
            return MS::kFailure;
        }
        current = pathNode(path);
    } else {
        const MObjectHandle object(path.node());
        // A shape must already have a node, or a removed one to restore; none is created here, and
        // without one the path fails.
        current = exportedNode(object);
        if (!current)
            current = restoreRemovedNode(object);
    }
    if (!current)
        return MS::kFailure;

    MDagPath p(path);
    for (;;) {
        p.pop(1);
        tovra_sdk::Node parent;
        // Popping the last transform leaves the DAG root, whose full path name is empty; this is
        // what ends the loop.
        const bool atWorld = p.fullPathName().length() == 0;
        if (atWorld) {
            parent = scene.world(true);
        } else {
            if (!exportTransform(p)) {
                ox::logError("Failed to export parent '%s'.", p.fullPathName().asUTF8());
                return MS::kFailure;
            }
            parent = pathNode(p);
        }
        current.parentTo(parent);
        current = parent;
        if (atWorld)
            return MS::kSuccess;
    }
}

MStatus Exporter::exportInstances(MObjectHandle object)
{
    if (!object.isValid())
        return MS::kFailure;
    MDagPathArray paths;
    // An object without DAG paths has nothing to place, so this is not an error.
    if (!MDagPath::getAllPathsTo(object.object(), paths))
        return MS::kSuccess;
    for (unsigned int i = 0; i < paths.length(); ++i) {
        // Paths ending in an instancer are passed over without stopping the others. A failure on
        // any other path ends the loop, and the paths before it stay exported.
        if (paths[i].hasFn(MFn::kInstancer))
            continue;
        if (!exportPath(paths[i]))
            return MS::kFailure;
    }
    return MS::kSuccess;
}

// Refreshes one transform without touching its parent link. It has an effect on an existing node
// only while skipExported is off.
MStatus Exporter::updateTransform(MDagPath path)
{
    if (!path.isValid())
        return MS::kInvalidParameter;
    return exportTransform(path);
}

tovra_sdk::Node Exporter::createPathNode(MDagPath path, ox::String type)
{
    const ox::String name = nodeName(path, false);
    tovra_sdk::Node node;
    if (name.contains(':', false))
        node = scene.createNode(type, toNodeName(name), name.fromLast(':', false));
    else
        node = scene.createNode(type, name, ox::String());
    // The first node recorded for a path stays; a later one for the same path is returned but not
    // entered in the map.
    if (path.isValid() && !pathNodes.contains(path))
        pathNodes[path] = node;
    return node;
}

tovra_sdk::Node Exporter::pathNode(MDagPath path)
{
    const tovra_sdk::Node* node = pathNodes.find(path);
    return node ? *node : tovra_sdk::Node();
}

// Scans the whole map, comparing the host node at the end of each path, so a transform reached by
// two exported paths gives two nodes. Their order is the map's.
tovra_sdk::NodeVector Exporter::instanceNodesOf(MObjectHandle object)
{
    tovra_sdk::NodeVector nodes;
    const MObject target = object.object();
    pathNodes.forEach([&](const MDagPath& key, const tovra_sdk::Node& node) {
        if (key.node() == target)
            nodes.push_back(node);
    });
    return nodes;
}

tovra_sdk::Node Exporter::exportedTransformNode(MObjectHandle object)
{
    if (!object.isValid() || !object.object().hasFn(MFn::kTransform))
        return tovra_sdk::Node();
    tovra_sdk::NodeVector nodes = instanceNodesOf(object);
    // Exports when nothing is recorded yet, or when existing nodes are to be refreshed. If that
    // export fails, the nodes found before it are still used.
    if (!skipExported || nodes.empty()) {
        if (exportInstances(object))
            nodes = instanceNodesOf(object);
    }
    // A transform with several paths has several nodes; the first one found stands for it.
    return nodes.empty() ? tovra_sdk::Node() : nodes[0];
}

// Rewrites the list of pairs of UV set name and texture node for one transform. A null node means
// the one recorded for the path.
MStatus Exporter::exportChannels(MDagPath path, tovra_sdk::Node node)
{
    if (!node)
        node = pathNode(path);
    if (!node) {
        ox::logError("Failed to find node for transform '%s'", path.fullPathName().asUTF8());
        report(MS::kFailure, 4700);
        return MS::kFailure;
    }
    tovra_sdk::Input channels = node["channels"];
    // The list is cut to one element and that one blanked, so no pair of an earlier export
    // survives. Without textures, this single empty entry remains.
    while (channels.inputCount() > 1)
        channels.removeInput(u64(1));
    if (channels.inputCount() == 0)
        channels.appendElement();
    channels[u64(0)]["channel"] = "";
    channels[u64(0)]["texture"] = tovra_sdk::Node();

    // Counts across all children, so the pairs of a second shape follow those of the first instead
    // of overwriting them.
    u64 i = 0;
    MFnDagNode transform(path);
    const unsigned int children = transform.childCount();
    for (unsigned int childIndex = 0; childIndex < children; ++childIndex) {
        GeometryRecord* record = geometryRecords.find(MObjectHandle(transform.child(childIndex)));
        if (!record)
            continue;
        record->uvSetUsers.forEach([&](const ox::String& setName, const ox::ds::Vector<MObjectHandle>& textures) {
            for (const MObjectHandle& texture : textures) {
                if (!texture.isValid())
                    continue;
                const tovra_sdk::Node textureNode = exportedNode(texture);
                // A texture without a node is skipped before the count moves on, so the list has
                // no gaps.
                if (!textureNode)
                    continue;
                // The first pair fills the blank element kept above; each further one appends its
                // own. A set used by three exported textures takes three entries with the same
                // channel name.
                while (channels.inputCount() <= i)
                    channels.appendElement();
                channels[i]["channel"] = setName;
                channels[i]["texture"] = textureNode;
                ++i;
            }
        });
    }
    return MS::kSuccess;
}

} // namespace ox::tovra_maya
