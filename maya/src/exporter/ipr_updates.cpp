// The exporter's interactive updates (see exporter.h): each recorded change
// of the host scene turned into the export that brings the live scene level
// with it.
//
// They run after the whole-scene export, with skipExported clear, so every
// export reached from here rewrites the existing SDK node in place. Each
// operation makes sure of that itself, in case it is called while a
// whole-scene export has the flag set.

#include "src/change_lists.h"
#include "src/exporter/exporter.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MFn.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>

#include <ox/ds/vector.h>
#include <ox/scoped_restore.h>

#include "src/exporter/geometry_record.h"
#include "src/predicates.h"
#include "src/connection_walkers.h"

namespace ox::tovra_maya {

namespace {

// Clears skipExported for one update and puts back what it was.
struct RefreshScope {
    explicit RefreshScope(bool& flag) : restore(flag) { flag = false; }
    ox::ScopedRestore<bool> restore;
};

bool endsWith(const ox::String& text, const char* suffix) { return text.endsWith(ox::String(suffix)); }

bool hasFn(MObjectHandle node, MFn::Type type) { return node.isValid() && node.object().hasFn(type); }

// The host node name of a plug name: the text before its first '.'.
ox::String nodePartOf(const ox::String& plugName)
{
    const int dot = plugName.find('.');
    return dot < 0 ? plugName : plugName.left(u64(dot));
}

// A connection's record names the nodes and plugs at both of its ends.
bool namesBothEnds(const AttributeChange& change)
{
    return change.node.isValid() && change.otherNode.isValid() && !change.plugName.isEmpty() &&
           !change.otherPlugName.isEmpty();
}

// A broken connection: a node reference no longer refers to anything; any
// other input keeps the value it holds and loses its connection.
void clearInput(ox::tovra_sdk::Input input)
{
    if (input.isNode())
        input.setNode(ox::tovra_sdk::Node());
    else
        connectInput(input, ox::tovra_sdk::Output());
}

// The colour of a host Lambert-style shader lands in the first of these
// inputs its material has.
void disconnectLambertColor(ox::tovra_sdk::Node material)
{
    for (const char* name : {"reflectance", "transmittance", "color"}) {
        if (material.hasInput(ox::String(name))) {
            connectInput(material.input(ox::String(name)), ox::tovra_sdk::Output());
            return;
        }
    }
}

} // namespace

MStatus Exporter::updateAttribute(const AttributeChange& change)
{
    if (!change.node.isValid())
        return MS::kFailure;
    // A value set names one node; a record with two is not one.
    if (change.otherNode.isValid())
        return MS::kFailure;
    // Transforms follow through updateTransform.
    if (hasFn(change.node, MFn::kTransform))
        return MS::kSuccess;
    const RefreshScope refresh(skipExported);
    // The kinds exportNode handles are exported again as a whole.
    if (!exportNode(change.node).isNull())
        return MS::kSuccess;
    const ox::tovra_sdk::Node sdkNode = exportedNode(change.node);
    if (sdkNode.isNull())
        return MS::kFailure;
    const ox::tovra_sdk::Input input = inputOfPlug(sdkNode, change.plugName);
    if (input.isNull() || change.plug.isNull())
        return MS::kFailure;
    return exportAttribute(change.plug, input);
}

MStatus Exporter::connect(const AttributeChange& change)
{
    if (!namesBothEnds(change))
        return MS::kFailure;
    const RefreshScope refresh(skipExported);

    // An IES profile linked to a spot light, as the profile reports it: the
    // light's emitter is rebuilt as an IES emitter.
    if (isSpotLight(change.otherNode) && endsWith(change.plugName, ".message") &&
        endsWith(change.otherPlugName, ".tovraIesLight"))
        return exportLight(change.otherNode);
    // Material assignment follows set membership (updateSetMembers).
    if (hasFn(change.otherNode, MFn::kShadingEngine))
        return MS::kSuccess;

    const auto exportEither = [this](MObjectHandle node) {
        if (isPluginNode(node))
            exportPluginNode(node);
        else
            exportNode(node);
        return exportedNode(node);
    };
    const ox::tovra_sdk::Node otherSdk = exportEither(change.otherNode);
    if (otherSdk.isNull())
        return MS::kFailure;
    const ox::tovra_sdk::Node nodeSdk = exportEither(change.node);
    if (nodeSdk.isNull())
        return MS::kFailure;

    const ox::tovra_sdk::Input in1 = inputOfPlug(nodeSdk, change.plugName);
    const ox::tovra_sdk::Input in2 = inputOfPlug(otherSdk, change.otherPlugName);
    if (in1.isNull() && in2.isNull())
        return MS::kSuccess;
    const ox::tovra_sdk::Output out1 = outputOfPlug(nodeSdk, change.plugName);
    const ox::tovra_sdk::Output out2 = outputOfPlug(otherSdk, change.otherPlugName);

    // Whichever end is the destination gets its connections translated; a
    // message feeds node references and the inputs that take a node's output.
    if (!in1.isNull() && !out2.isNull())
        exportConnections(change.plug, in1);
    else if (!in2.isNull() && !out1.isNull())
        exportConnections(change.otherPlug, in2);
    else if (endsWith(change.otherPlugName, ".message") && !in1.isNull())
        exportConnections(change.plug, in1);
    else if (endsWith(change.plugName, ".message") && !in2.isNull())
        exportConnections(change.otherPlug, in2);
    return MS::kSuccess;
}

MStatus Exporter::disconnect(const AttributeChange& change)
{
    if (!namesBothEnds(change))
        return MS::kFailure;
    const RefreshScope refresh(skipExported);

    // A member left a shading engine, or a shader no longer feeds one: the
    // member (when still rendered) or every member of the engine takes its
    // materials again. Nothing of the engine itself is in the live scene.
    if (const MObjectHandle set = shadingEngineOf(change); set.isValid()) {
        const MObjectHandle end = set == change.node ? change.otherNode : change.node;
        if (!hasFn(end, MFn::kDagNode))
            return updateSetMembers(set);
        return updateFormerMember(end);
    }

    // Found by name: the node may have been exported under another record.
    const ox::tovra_sdk::Node nodeSdk = findNode(nodePartOf(change.plugName));
    const ox::tovra_sdk::Node otherSdk = findNode(nodePartOf(change.otherPlugName));

    // An IES profile unlinked from a spot light, as the light reports it: the
    // emitter is rebuilt without the profile.
    if (isSpotLight(change.node) && endsWith(change.plugName, ".tovraIesLight") &&
        endsWith(change.otherPlugName, ".message"))
        return exportLight(change.node);
    if (nodeSdk.isNull() || otherSdk.isNull())
        return MS::kFailure;

    if (const ox::tovra_sdk::Input in1 = inputOfPlug(nodeSdk, change.plugName); !in1.isNull()) {
        clearInput(in1);
        return MS::kSuccess;
    }
    if (const ox::tovra_sdk::Input in2 = inputOfPlug(otherSdk, change.otherPlugName); !in2.isNull()) {
        clearInput(in2);
        return MS::kSuccess;
    }
    // A camera's links (sensor, lens, plug-in camera) are read again as a whole.
    if (hasFn(change.node, MFn::kCamera))
        return exportCamera(change.node);
    if (hasFn(change.otherNode, MFn::kCamera))
        return exportCamera(change.otherNode);
    if (isLambert(change.node) && endsWith(change.plugName, ".color")) {
        disconnectLambertColor(nodeSdk);
        return MS::kSuccess;
    }
    if (isLambert(change.otherNode) && endsWith(change.otherPlugName, ".color")) {
        disconnectLambertColor(otherSdk);
        return MS::kSuccess;
    }
    return MS::kSuccess;
}

MStatus Exporter::updateSetMembers(MObjectHandle set)
{
    if (!set.isValid() || !set.object().hasFn(MFn::kShadingEngine))
        return MS::kFailure;
    const RefreshScope refresh(skipExported);
    const MPlug members = MFnDependencyNode(set.object()).findPlug(MString("dagSetMembers"), true);
    if (members.isNull())
        return MS::kSuccess;
    // Exporting a member's instances assigns its materials again. The count
    // is read afresh each turn: an export may change the connections.
    for (unsigned int i = 0; i < members.numConnectedElements(); ++i) {
        const MPlug element = members.connectionByPhysicalIndex(i);
        if (element.isNull())
            continue;
        MPlugArray sources;
        element.connectedTo(sources, true, false);
        for (unsigned int s = 0; s < sources.length(); ++s) {
            const MObject member = sources[s].node();
            if (!member.isNull())
                exportInstances(MObjectHandle(member));
        }
    }
    return MS::kSuccess;
}

MStatus Exporter::updateFormerMember(MObjectHandle member)
{
    if (!member.isValid())
        return MS::kInvalidParameter;
    const RefreshScope refresh(skipExported);
    return exportedNode(member).isNull() ? MS::kSuccess : exportInstances(member);
}

MStatus Exporter::updateShape(MObjectHandle object)
{
    if (!object.isValid())
        return MS::kInvalidParameter;
    const RefreshScope refresh(skipExported);
    // A node brought back is all: its geometry follows with the next change.
    if (!restoreRemovedNode(object).isNull())
        return MS::kSuccess;

    MDagPathArray paths;
    MDagPath::getAllPathsTo(object.object(), paths);
    ox::ds::Vector<MObjectHandle> done;
    const auto exportShape = [&](const MDagPath& shapePath) {
        if (!isGeometryPath(shapePath))
            return;
        const MObjectHandle shape(shapePath.node());
        for (const MObjectHandle& seen : done)
            if (seen == shape)
                return;
        // Each export refreshes every instance of the shape: once is enough.
        const MObject node = shape.object();
        if (node.hasFn(MFn::kMesh))
            exportMesh(shape);
        else if (node.hasFn(MFn::kSubdiv))
            exportSubdiv(shape);
        else if (node.hasFn(MFn::kNurbsSurface))
            exportNurbs(shape);
        done.push_back(shape);
    };
    for (unsigned int p = 0; p < paths.length(); ++p) {
        // A path that ends at a shape stands for that shape.
        if (paths[p].node().hasFn(MFn::kShape)) {
            exportShape(paths[p]);
            continue;
        }
        unsigned int count = 0;
        paths[p].numberOfShapesDirectlyBelow(count);
        for (unsigned int s = 0; s < count; ++s) {
            MDagPath shapePath = paths[p];
            if (shapePath.extendToShapeDirectlyBelow(s))
                exportShape(shapePath);
        }
    }
    return MS::kSuccess;
}

MStatus Exporter::updateObject(MObjectHandle object)
{
    if (!object.isValid())
        return MS::kInvalidParameter;
    const RefreshScope refresh(skipExported);
    const MObject node = object.object();
    if (node.hasFn(MFn::kCamera))
        return exportCamera(object);
    if (isSupportedLight(object))
        return exportLight(object);
    if (isPluginNode(object))
        return exportPluginNode(object);
    if (node.hasFn(MFn::kMesh))
        return exportMesh(object) == MS::kSuccess ? MS::kSuccess : MS::kFailure;
    if (node.hasFn(MFn::kSubdiv))
        return exportSubdiv(object) == MS::kSuccess ? MS::kSuccess : MS::kFailure;
    if (node.hasFn(MFn::kNurbsSurface))
        return exportNurbs(object) == MS::kSuccess ? MS::kSuccess : MS::kFailure;
    if (!node.hasFn(MFn::kInstancer) && !node.hasFn(MFn::kTransform) &&
        nodeTypeName(object).startsWith(ox::String("MASH_")))
        return updateInstancers(false);

    if (isPolyPrimitiveType(object)) {
        // Exact shapes and clip planes take the creator's sizes; switching
        // them on or off goes through the mesh's own export.
        MFnDependencyNode creator(node);
        if (plugValue<bool>(creator, MString("tovraClipPlane"), false) ||
            plugValue<bool>(creator, MString("tovraRenderPerfect"), false)) {
            ox::ds::Vector<MObjectHandle> meshes;
            downstreamMeshes(object, meshes);
            for (const MObjectHandle& mesh : meshes) {
                const ox::tovra_sdk::Node shape = exportedNode(mesh);
                if (!shape.isNull() && shape.isTypeOf(ox::String("procedural")))
                    setPrimitiveInputs(shape, creator);
            }
        }
    }

    if (node.hasFn(MFn::kTransform)) {
        if (isDirectionTransform(object) && !exportedTransformNode(object).isNull())
            return MS::kSuccess;
        if (exportAimGroupCameras(object) == MS::kSuccess)
            return MS::kSuccess;
        // The children follow the transform: those exported get their
        // instances again, the others are exported for the first time.
        const MFnDagNode transform(node);
        const unsigned int children = transform.childCount();
        for (unsigned int c = 0; c < children; ++c) {
            const MObjectHandle child(transform.child(c));
            const bool shown = hasFn(child, MFn::kCamera) || isNodeVisible(child);
            if (!shown || isIntermediateObject(child))
                continue;
            if (!exportedNode(child).isNull() || !restoreRemovedNode(child).isNull())
                exportInstances(child);
            else
                updateObject(child);
        }
    }
    return MS::kSuccess;
}

} // namespace ox::tovra_maya
