#pragma once
// The exporter: translates the host's scene into an SDK scene and keeps it up
// to date. Its member operations are grouped by concern, one source file each
// in this folder (named beside each group below).
//
// It remembers which SDK node was made for which host object and DAG path.
// The maps hash host handles by their 32-bit code and paths by their full
// path name (src/hash_keys.h). Host main thread only, no locks: callers group
// the scene changes in SDK event scopes.

#include <maya/MDagPath.h>
#include <maya/MObject.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>

#include <ox/ds/hashmap.h>
#include <ox/math.h>
#include <ox/string.h>
#include <tovra_sdk/handles.h>

#include "src/exporter/geometry_record.h"
#include "src/exporter/plugs.h"
#include "src/hash_keys.h"

namespace ox::tovra_maya {

// Render region in pixels; all zero is the whole frame.
struct RenderRegion {
    u64 left = 0;
    u64 right = 0;
    u64 top = 0;
    u64 bottom = 0;
};

class Exporter {
public:
    // A fresh SDK scene with the embedded node definitions and the world
    // transform of the host's current linear unit.
    Exporter();
    ~Exporter();
    Exporter(const Exporter&) = delete;
    Exporter& operator=(const Exporter&) = delete;

    // ---- binding and node bookkeeping (exporter.cpp) ----

    // Forgets the bookkeeping (instancer nodes excepted), takes the unit
    // scale (the host's linear unit when scale is not above 0), loads the
    // embedded definitions into an empty scene and sets the world transform.
    MStatus reset(double scale);
    // Binds another scene and resets for it; the scene already bound is left
    // as it is. A positive scale is kept, otherwise the host's linear unit.
    MStatus setScene(ox::tovra_sdk::Scene newScene, double scale);

    // The SDK node of type for a host node, named after it (a namespace
    // becomes a prefix, its last segment the display name) and recorded as
    // its main node. Null when the SDK refuses the type.
    ox::tovra_sdk::Node createNode(MObjectHandle object, const ox::String& type);
    ox::tovra_sdk::Node createNode(const MObject& object, const ox::String& type);
    // Records node as the object's main node unless it already has one.
    void recordNode(MObjectHandle object, ox::tovra_sdk::Node node);
    // The object's main node, or null.
    ox::tovra_sdk::Node exportedNode(MObjectHandle object) const;
    // The node of that name brought back or found, else a new one; nothing
    // is recorded.
    ox::tovra_sdk::Node ensureNode(const ox::String& type, const ox::String& name, const ox::String& displayName);
    // The SDK node of a host node name (through toNodeName), or null.
    ox::tovra_sdk::Node findNode(const ox::String& mayaName) const;
    // Takes the object's main node out of the scene, keeping its name so
    // that it can be restored; false when it had none.
    bool removeExportedNode(MObjectHandle object);
    // The node-removed entry point: kInvalidParameter for an invalid handle,
    // kFailure when the object had no node.
    MStatus removeObject(MObjectHandle object);
    // The SDK nodes made for an instancer; nothing is made for instancers yet.
    MStatus removeInstancerNodes(MObjectHandle instancer);

    // ---- plug access and attribute translation (plugs.cpp) ----

    // Carries one host attribute into one SDK input: arrays element by
    // element, compounds member by member, single values by the input's
    // type, then the plug's connections. The first failing element or member
    // stops the walk and its status is returned.
    MStatus exportAttribute(MPlug plug, ox::tovra_sdk::Input input);
    // A Mat3 input from the attributes name + "Rotation" and "Scale", a Mat4
    // input also from name + "Position" (degrees, order xyz). Missing
    // attributes leave the input as it is.
    MStatus exportXform(const MObject& object, ox::tovra_sdk::Input input);

    // ---- plug-in node export (plugin_nodes.cpp) ----

    // Creates or refreshes the SDK node of a plug-in node; kFailure for an
    // invalid handle or a type missing from the node-type table.
    MStatus exportPluginNode(MObjectHandle object);
    // Fills every input of node from the host node's attribute of the same
    // name; kInvalidParameter for an invalid handle, else kSuccess.
    MStatus exportInputs(MObjectHandle object, ox::tovra_sdk::Node node);

    // ---- connection translation (connections.cpp) ----

    // Translates every connection arriving at plug into input, exporting the
    // source nodes on demand. Always kSuccess; problems are warnings.
    MStatus exportConnections(MPlug plug, ox::tovra_sdk::Input input);

    // ---- whole-scene export (scene.cpp) ----

    // ---- transforms and instances (transforms.cpp) ----

    // The instance ("xform") node of one transform path: local matrix (turned
    // for cameras, lights and primitives), visibility, render flags, the
    // material assignment and UV channels of the geometry below. During a
    // whole-scene export a path exported before is left alone. kFailure for
    // an invalid path, a non-transform or a node that cannot be made.
    MStatus exportTransform(MDagPath path);
    // Exports every transform above the path's object and links the object's
    // node and the instance nodes into a chain ending at the world node.
    // kFailure when the object has no node or an ancestor fails.
    MStatus exportPath(MDagPath path);
    // exportPath for every DAG path of the object, instancer paths skipped;
    // the first failing path ends it with kFailure.
    MStatus exportInstances(MObjectHandle object);
    // Interactive update of a changed transform path; kInvalidParameter for
    // an invalid path.
    MStatus updateTransform(MDagPath path);
    // A node of type named after the path's node, stored for the path unless
    // it has one already; returned in any case (null when creation failed).
    ox::tovra_sdk::Node createPathNode(MDagPath path, ox::String type);
    // The instance node stored for the path, or null.
    ox::tovra_sdk::Node pathNode(MDagPath path);
    // The instance nodes of every stored path of the object, in map order.
    ox::tovra_sdk::NodeVector instanceNodesOf(MObjectHandle object);
    // The first instance node of a host transform, exporting its paths first
    // outside a whole-scene export or when it has none; null for anything
    // that is not a transform.
    ox::tovra_sdk::Node exportedTransformNode(MObjectHandle object);
    // Fills the instance node's "channels" with (UV set, texture) pairs of
    // the geometry below the transform; a null node means pathNode(path).
    MStatus exportChannels(MDagPath path, ox::tovra_sdk::Node node);

    // ---- mesh geometry and mesh export (mesh_geometry.cpp, mesh.cpp) ----

    // Creates or refreshes the SDK "mesh" node of a host mesh and exports its
    // instances (whose status it returns). kInvalidParameter for an invalid
    // handle or a non-mesh; an intermediate mesh is left out with kSuccess,
    // and so is a mesh whose geometry cannot be read (the node keeps its
    // previous buffers).
    MStatus exportMesh(MObjectHandle object);
    // The SDK node removed earlier for the object, brought back under its old
    // name and recorded again; null when there is none.
    ox::tovra_sdk::Node restoreRemovedNode(MObjectHandle object);
    // Refills the record's buffers, UV set names and UV set users from the
    // mesh (unwelded per-corner data, quads kept, larger polygons as
    // triangles). meshObject carries the tangent switch. kFailure when the
    // host refuses a query; the buffers are then left partly filled.
    MStatus extractMeshGeometry(MObjectHandle meshObject, MFnMesh& mesh, GeometryRecord& record);

    // ---- cameras (camera.cpp) ----

    // ---- lights (lights.cpp) ----

    // ---- material assignment and shading groups (materials.cpp) ----

    // ---- host materials and textures (host_materials.cpp, host_textures.cpp) ----

    // The SDK node of any host node a connection reaches, exported by kind;
    // null when it cannot be exported.
    ox::tovra_sdk::Node exportNode(MObjectHandle object);

    // ---- colour management (color_management.cpp) ----

    // ---- state (exporter.cpp) ----

    // SDK node name of the camera interactive renders use; empty for none.
    ox::String iprCamera;
    RenderRegion region;
    // The scene every export writes into.
    ox::tovra_sdk::Scene scene;
    // Host linear unit to renderer unit.
    double unitScale = 1.0;
    // diag(unitScale, unitScale, unitScale, 1).
    ox::math::MatT<4, double> worldMatrix = ox::math::MatT<4, double>::identity();
    // Set by every reset, never cleared: the emitter branches of the host
    // surface shaders are made only while it is true.
    bool exportEmitters = true;
    // True while a whole-scene export runs: an object translated in it is not
    // translated again.
    bool skipExported = false;
    ox::ds::HashMap<MObjectHandle, ox::tovra_sdk::Node> exportedNodes;
    ox::ds::HashMap<MObjectHandle, ox::String> removedNodeNames;
    ox::ds::HashMap<MDagPath, ox::tovra_sdk::Node> instancerPaths;
    ox::ds::HashMap<MDagPath, ox::tovra_sdk::Node> pathNodes;
    GeometryRecordMap geometryRecords;
    ox::ds::HashMap<ox::String, ox::tovra_sdk::NodeVector> instancerNodes;

private:
};

} // namespace ox::tovra_maya
