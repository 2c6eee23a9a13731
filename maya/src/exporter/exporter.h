#pragma once
// The exporter: translates the host's scene into an SDK scene and keeps it up
// to date. Its member operations are grouped by concern, one source file each
// in this folder (named beside each group below).
//
// It remembers which SDK node was made for which host object and DAG path.
// The maps hash host handles by their 32-bit code and paths by their full
// path name (src/hash_keys.h). Host main thread only, no locks: callers group
// the scene changes in SDK event scopes.

#include <initializer_list>

#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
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
#include "src/exporter/shading.h"
#include "src/hash_keys.h"

namespace ox::tovra_maya {

class MainProgressBar;
struct AttributeChange;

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
    // Removes from the scene and from instancerNodes the nodes of every
    // instancer path but the current paths of the given instancer. Always
    // kSuccess.
    MStatus removeInstancerNodes(MObjectHandle instancer);

    // ---- interactive updates (ipr_updates.cpp) ----
    // Each applies one recorded change of the host scene to the live scene,
    // inside the interactive step's event group. A failure means only that
    // the change was not applied; the step goes on.

    // A value set on a plug: the node exported again, or the one input.
    MStatus updateAttribute(const AttributeChange& change);
    // A connection made or broken between the change's two plugs.
    MStatus connect(const AttributeChange& change);
    MStatus disconnect(const AttributeChange& change);
    // A shading group whose members changed: their instances exported again.
    MStatus updateSetMembers(MObjectHandle set);
    // A DAG node that left a shading group: its instances, when exported,
    // take their materials again.
    MStatus updateFormerMember(MObjectHandle member);
    // An object whose geometry changed: each geometry shape below each of its
    // paths exported once.
    MStatus updateShape(MObjectHandle object);
    // An object changed in any other way, re-exported by its kind.
    MStatus updateObject(MObjectHandle object);

    // ---- attribute translation (attributes.cpp) ----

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

    // Binds the scene (when it is not the bound one), exports the whole host
    // scene into it, then applies the IPR camera and region. The flag is
    // carried through to the walk, which does not read it. Without a
    // progress bar the export shows its own.
    MStatus exportToScene(tovra_sdk::Scene scene, bool flag = false, MainProgressBar* progress = nullptr);
    // The whole export into the bound scene, as one group of scene changes.
    MStatus exportModel(bool flag = false, MainProgressBar* progress = nullptr);
    // Every plug-in node, then the settings node.
    MStatus exportPluginNodes();
    // The DAG walk: collects cameras, lights, geometry and instancers, then
    // exports them in that order of collection.
    MStatus exportScene(bool flag, MainProgressBar* progress);
    // Live-light nodes, exported again even when already exported.
    MStatus exportLiveLights();
    // Beauty pass, environment and default material where settings has none.
    MStatus exportDefaults(bool verbose);
    // Finds or makes the settings node and selects it in the scene's state.
    MStatus exportSettingsNode();

    // ---- scene files and the standalone application (scene_files.cpp) ----

    // Exports the whole host scene into the bound scene, hangs every camera
    // under a "local" transform of its own and writes the scene to path, in
    // the format of its extension (.kfa, .kfx, .kfz), whole or not at all.
    // kFailure when the export or the write fails.
    MStatus writeSceneFile(const MString& path, bool flag = false, MainProgressBar* progress = nullptr);
    // The host camera (shape or transform) a written scene file renders
    // from, set as the file's settings camera; empty leaves the camera as the
    // export left it.
    ox::String sceneFileCamera;
    // writeSceneFile, then starts the standalone application on the file
    // without waiting for it. kFailure when the file is not written or the
    // application is missing or cannot be started.
    MStatus openInStandaloneApp(const MString& path, bool flag = false, MainProgressBar* progress = nullptr);

    // ---- particle instancers (instancer.cpp) ----

    // Exports or re-exports one instancer path: per prototype path an
    // "instancer" node with the particles' matrices, below it an "xform" node
    // with the prototype's placement and shading, below that the prototype's
    // own node. Prototypes without an exported node are passed over; particles
    // naming a prototype the instancer lacks are left out with a warning.
    // kInvalidParameter for an invalid or non-instancer path, kFailure when the
    // host's instances cannot be read or a node cannot be made.
    MStatus exportInstancer(MDagPath instancerPath);
    // exportInstancer for every instancer of the DAG in the current render
    // layer; with reexport, removeInstancerNodes before each. Always kSuccess.
    MStatus updateInstancers(bool reexport);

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

    // ---- NURBS and subdivision surfaces (surfaces.cpp) ----

    // The host tessellates the surface into mesh data, which is exported as
    // the surface's SDK "mesh" node with the mesh's buffers; then its
    // instances are exported (whose status it returns). kInvalidParameter
    // for an invalid handle or an object of another kind; an intermediate
    // object is left out with kSuccess, and so is a surface the host cannot
    // tessellate (the node keeps its previous buffers). A subdivision
    // surface deeper than 1 asks the renderer for its "sampleCount" - 1
    // subdivision levels.
    MStatus exportNurbs(MObjectHandle object);
    MStatus exportSubdiv(MObjectHandle object);

    // ---- cameras (camera.cpp) ----

    // Creates the camera's SDK node when it has none, then fills it.
    MStatus exportCamera(MObjectHandle camera);
    // Fills the camera, its sensor and its lens; cameraNode may be replaced
    // by a linked plug-in camera node.
    MStatus updateCamera(MObjectHandle camera, tovra_sdk::Node& cameraNode);
    // The plug-in camera, sensor and lens nodes linked to the host camera,
    // exported when needed.
    MStatus linkedCameraNodes(MObjectHandle camera, tovra_sdk::Node& outCamera, tovra_sdk::Node& outSensor,
                              tovra_sdk::Node& outLens);
    // The SDK camera node named by the IPR camera, or a null node.
    tovra_sdk::Node currentCameraNode();
    // settings "camera" = the current camera; false when there is none.
    bool applySettingsCamera();
    // Applies the stored region to the current camera at the IPR scale.
    bool applyIprResolution();
    void setIprCamera(ox::String mayaCameraName);
    // Inclusive pixel bounds, rows from the bottom; all zero is the whole frame.
    void setRegion(u64 left, u64 right, u64 top, u64 bottom);
    // Re-exports the cameras of the camera-and-aim rigs the transform belongs to.
    MStatus exportAimGroupCameras(MObjectHandle transform);

    // ---- lights (lights.cpp) ----

    // Removes the light's earlier emitter, makes and fills the new one and
    // exports the light's instances. kInvalidParameter for an invalid handle,
    // else kSuccess, also for lights that have no emitter.
    MStatus exportLight(MObjectHandle light);
    // A transform whose "message" feeds a plug named "direction".
    bool isDirectionTransform(MObjectHandle node);

    // ---- material assignment and shading groups (materials.cpp) ----

    // Writes "material" and, for faces in several shading groups, "materials"
    // on the instance node of transformPath. The record defaults to the
    // shape's own. kFailure when the transform has no instance node yet or the
    // mesh's polygons cannot be read.
    MStatus assignMaterials(MDagPath transformPath, MDagPath shapePath, const GeometryRecord* record = nullptr);
    // The materials of the shape instance's shading groups, in the host's
    // order (for meshes an untranslatable shader leaves a null element); for
    // meshes faceIndices receives each face's group index, -1 for none.
    ox::ds::Vector<ox::tovra_sdk::Node> shadingGroupMaterials(MDagPath shapePath, MIntArray& faceIndices);

    // ---- host materials and textures (host_materials.cpp, host_textures.cpp) ----

    // The material of a host shader: reused unchanged during a whole export,
    // else translated by its family. Null for an invalid handle.
    ox::tovra_sdk::Node exportMaterial(MObjectHandle shader);
    ox::tovra_sdk::Node exportLambert(MObjectHandle shader);
    ox::tovra_sdk::Node exportStandardSurface(MObjectHandle shader);
    ox::tovra_sdk::Node exportAiStandard(MObjectHandle shader);
    // The object's main node whatever its type, else a new node of type.
    ox::tovra_sdk::Node findOrCreateNode(MObjectHandle object, const ox::String& type);
    // The colour attribute's value (opaque black, then the components the
    // node has) and the textures upstream of it.
    MStatus readColorInput(MFnDependencyNode& node, const MString& attribute, ColorInput& out);
    // Appends the engine nodes of the supported textures upstream of the
    // attribute (of the plug); kInvalidParameter for an invalid node, kFailure
    // when a texture translation fails.
    MStatus collectTextures(MObjectHandle node, const MString& attribute, ColorInput& out);
    MStatus collectPlugTextures(MPlug plug, ColorInput& out);
    // Create or refresh the texture's node and append it, then what lies
    // upstream of it; kFailure for an invalid handle or a failed upstream walk.
    MStatus exportChecker(MObjectHandle texture, ColorInput& out);
    MStatus exportFileTexture(MObjectHandle texture, ColorInput& out);
    MStatus exportGrid(MObjectHandle texture, ColorInput& out);
    MStatus exportPlace2dTexture(MObjectHandle texture, ColorInput& out);

    // The SDK node of any host node a connection reaches, exported by kind;
    // null when it cannot be exported.
    ox::tovra_sdk::Node exportNode(MObjectHandle object);

    // ---- colour management (color_management.cpp) ----

    // Carries the host's colour-management preferences into the settings:
    // the OCIO configuration and the colour space standing for the host's
    // display transform. Never fails the export.
    void exportColorManagement();
    // A settings or pass node exported again after the colour management
    // (an interactive update) asks for the display transform by name: it
    // takes the colour space the last colour-management export found.
    void resolveDisplayTransform(ox::tovra_sdk::Node node) const;
    // The same for one attribute as it is exported: a colour space naming the
    // display transform is written as the space it stands for, never as the
    // name itself, so a running render never reads the name in between.
    // False when the attribute is not such a colour space (nothing written).
    bool exportDisplayTransform(const MPlug& plug, ox::tovra_sdk::Input input) const;

    // ---- state (exporter.cpp) ----

    // SDK node name of the camera interactive renders use; empty for none.
    ox::String iprCamera;
    // The colour space standing for the host's display transform, as the
    // last colour-management export resolved it; empty before one.
    ox::String displayTransformSpace;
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
    // The objects already reported as left out of the render since the last
    // reset or the start of the last whole-scene export, so that each is
    // named once per export however often it is reached.
    ox::ds::HashMap<MObjectHandle, bool> untranslatedReported;

    // ---- untranslated objects (untranslated.cpp) ----

    // Warns, once per object per export, that the object (named in the
    // warning) is of a kind the exporter does not translate and is left out
    // of the render or rendered otherwise: "'<name>' is <what>.".
    void reportUntranslated(MObjectHandle object, const char* what);
    // reportUntranslated for a plug-in node whose engine type the renderer
    // does not render as the node says (one table in untranslated.cpp); a
    // modifier attached to shapes names them. Nothing for any other type.
    void reportUntranslatedPluginNode(MObjectHandle object, const MString& engineType);

private:
};

// meshes (mesh.cpp): copies a poly primitive creator's sizes (or a clip
// plane's opacity) onto the exact shape node standing for its mesh, by the
// node's type; a node of another type is left unchanged.
void setPrimitiveInputs(tovra_sdk::Node node, MFnDependencyNode& creator);
// meshes (mesh.cpp): writes a geometry record's buffers into a "mesh" node:
// "polygons", the first step's "points", "normals", "uvs" and "tangents",
// and the UV set names as "channels". Every geometry export writes them so.
void writeMeshBuffers(tovra_sdk::Node node, const GeometryRecord& record);

// plug-in nodes (plugin_nodes.cpp): warns of what the engine will refuse or
// not use in the exported node, naming the host node and attribute: a light
// power (the host plugs named) that is negative or not finite, and, for an IES
// light or an image dome, a file that is not found or that the engine judges
// it cannot use (tovra_sdk::Engine::checkInputFile). The render goes on as the
// engine decides, which reports its own findings at render.
void warnOfUnsoundLightPower(const MFnDependencyNode& fn, const tovra_sdk::Node& node,
                             std::initializer_list<const char*> plugs);
void warnOfUnusableFile(const MFnDependencyNode& fn, const tovra_sdk::Node& node);

// cameras (camera.cpp): sets or clears the camera's region node from inclusive
// pixel bounds of an image scaled by scale (rows from the bottom); false,
// changing nothing, for a null scene or camera.
bool setCameraRegion(tovra_sdk::Scene scene, tovra_sdk::Node camera, double scale, u64 left, u64 right, u64 top,
                     u64 bottom);

// cameras (camera.cpp): the scene camera of a host camera (shape or
// transform name; "|" in front and ":" are allowed): a camera node, or the
// first camera child of a transform node of that name; the empty node when
// there is none.
tovra_sdk::Node findSceneCameraNode(tovra_sdk::Scene scene, const ox::String& mayaCamera);

} // namespace ox::tovra_maya
