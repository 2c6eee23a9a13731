// Mesh export: one SDK "mesh" node per host polygon mesh, filled from the
// mesh's geometry record, with the host's smooth-mesh preview either applied
// in the host or handed to the renderer's subdivision.

#include "src/exporter/exporter.h"

#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MMeshSmoothOptions.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>

#include <algorithm>
#include <initializer_list>

#include <ox/log.h>
#include <tovra_sdk/engine.h>

#include "src/exporter/plugs.h"
#include "src/predicates.h"
#include "src/connection_walkers.h"

namespace ox::tovra_maya {

namespace {

constexpr const char* kUnit = "maya/src/exporter";

// Describes the vector's storage without owning it; the stride is the element size, so T must
// match the given data type. An empty vector yields a null pointer with count 0.
template <class T>
ox::BufRef bufferOf(const ox::ds::Vector<T>& items, ox::DataType type)
{
    const u64 count = items.size();
    return ox::BufRef(count ? items.data() : nullptr, type, count, sizeof(T), 0, false);
}

// A lookup of the renderer's names for one OpenSubdiv option of the host,
// indexed by the host's value; values past the table take the last entry.
const char* optionName(int value, std::initializer_list<const char*> names)
{
    // The table must not be empty, or the subtraction wraps around. Negative values also take the
    // last entry: with five names, both -1 and 9 give names[4].
    const u64 last = names.size() - 1;
    const u64 index = value >= 0 && static_cast<u64>(value) < last ? static_cast<u64>(value) : last;
    return names.begin()[index];
}

// The SDK node exported for the host node feeding the attribute; null when
// nothing feeds it.
tovra_sdk::Node sourceNode(Exporter& exporter, MFnDependencyNode& node, const char* attribute)
{
    const MObjectHandle source = connectedSourceNode(node, attribute);
    return source.isValid() ? exporter.exportNode(source) : tovra_sdk::Node();
}

} // namespace

// Called for new nodes and on later updates alike, so edits to the creator's attributes reach an
// existing node. The branches follow the type of the SDK node rather than the host creator, and a
// type not named here gets no inputs. Missing sizes fall back to 1.
void setPrimitiveInputs(tovra_sdk::Node node, MFnDependencyNode& creator)
{
    const auto size = [&](const char* attribute) { return double(plugValue<float>(creator, attribute, 1.0f)); };
    if (node.isTypeOf("clipPlane")) {
        node["opaque"] = plugValue<bool>(creator, "tovraClipPlaneOpaque", false);
    } else if (node.isTypeOf("plane")) {
        node["sizeX"] = size("width");
        node["sizeY"] = size("height");
    } else if (node.isTypeOf("sphere") || node.isTypeOf("disk")) {
        node["radius"] = size("radius");
    } else if (node.isTypeOf("cylinder")) {
        node["radius"] = size("radius");
        node["height"] = size("height");
    } else if (node.isTypeOf("box")) {
        // The host's height runs along its up axis, the renderer's z.
        node["sizeX"] = size("width");
        // The swap in numbers: width 2, height 3, depth 4 becomes sizeX 2, sizeY 4, sizeZ 3.
        node["sizeZ"] = size("height");
        node["sizeY"] = size("depth");
        node["rounding"] = plugValue<ox::String>(creator, "tovraRounding", "relative");
        node["radius"] = double(plugValue<float>(creator, "tovraRadius", 0.0f));
    }
}

// Copies nothing out of the record by itself: it passes views of the record's vectors, so the
// record must be filled by extractMeshGeometry first. Polygons belong to the node, while points,
// normals, UVs and tangents belong to its first step. Empty vectors are written too, which
// replaces buffers of an earlier export, such as tangents that have since been switched off.
void writeMeshBuffers(tovra_sdk::Node node, const GeometryRecord& record)
{
    tovra_sdk::Input steps = node["steps"];
    if (steps.inputCount() == 0)
        steps.appendElement();
    tovra_sdk::Input step = steps[u64(0)];
    node["polygons"] = bufferOf(record.polygons, ox::DataType::Vec4u);
    step["points"] = bufferOf(record.points, ox::DataType::Pos3f);
    step["normals"] = bufferOf(record.normals, ox::DataType::Vec3f);
    step["uvs"] = bufferOf(record.uvs, ox::DataType::Vec2f);
    step["tangents"] = bufferOf(record.tangents, ox::DataType::Vec4f);
    tovra_sdk::Input channels = node["channels"];
    // Rebuilt from scratch so that renamed or deleted UV sets disappear. The order must stay that
    // of uvSetNames, because the UV buffer interleaves its sets in the same order.
    channels.clearInputs();
    for (unsigned int s = 0; s < record.uvSetNames.length(); ++s)
        channels.appendElement() = ox::String(record.uvSetNames[s].asUTF8());
}

// Decides first which kind of node the shape gets, then fills it and finishes with
// exportInstances. An exact primitive or clip plane leaves early, without a geometry record. A
// true mesh goes through smoothing options, extraction into the record and buffer writing, in that
// order, since each step reads what the one before it left.
MStatus Exporter::exportMesh(MObjectHandle object)
{
    if (!object.isValid())
        return MS::kInvalidParameter;
    tovra_sdk::Scene::EventScope events(scene);
    if (!object.object().hasFn(MFn::kMesh)) {
        ox::logError("Cannot update non-mesh object in exportMesh.");
        return MS::kInvalidParameter;
    }
    if (isIntermediateObject(object))
        return MS::kSuccess;

    MStatus status;
    MFnMesh mesh(object.object(), &status);
    const MString meshName = mesh.name();

    // With skipExported set, a node that is already there is accepted as it is; otherwise it is
    // updated in place.
    tovra_sdk::Node node = exportedNode(object);
    if (node && skipExported)
        return MS::kSuccess;
    // A node removed earlier is brought back before a new one is considered, so it returns with
    // the kind it had, and the checks below treat it like any existing node.
    if (!node)
        node = restoreRemovedNode(object);

    // A poly primitive may render as the engine's exact shape or as a clip
    // plane. The kind chosen at the first export stays until a full
    // re-export; only the clip plane can be switched off, which removes it.
    PolyPrimitiveInfo primitive;
    if (findPolyPrimitive(object, primitive) && primitive.creator.isValid()) {
        MFnDependencyNode creator(primitive.creator.object());
        const bool renderPerfect = plugValue<bool>(creator, "tovraRenderPerfect", false);
        const bool clipPlane = plugValue<bool>(creator, "tovraClipPlane", false);
        // A clip plane is a procedural too, so it is told apart first.
        if (node && node.isTypeOf("mesh")) {
            // After this message the shape carries on down the ordinary mesh path and is still
            // updated as a mesh.
            if (renderPerfect)
                ox::logError("Cannot enable render perfect for '%s' without re-export.", meshName.asUTF8());
        } else if (node && node.isTypeOf("clipPlane")) {
            if (!clipPlane) {
                removeExportedNode(object);
                return MS::kSuccess;
            }
            setPrimitiveInputs(node, creator);
            return exportInstances(object);
        } else if (node && node.isTypeOf("procedural")) {
            // The node stays procedural despite the message, and its inputs are still refreshed.
            if (!renderPerfect)
                ox::logError("Cannot disable render perfect for '%s' without re-export.", meshName.asUTF8());
            setPrimitiveInputs(node, creator);
            return exportInstances(object);
        } else if (renderPerfect || clipPlane) {
            // When both switches are on, the clip plane wins over the exact shape.
            if (!node)
                node = createNode(object, clipPlane ? ox::String("clipPlane") : primitive.primitiveType);
            setPrimitiveInputs(node, creator);
            return exportInstances(object);
        }
    }

    // A mesh without polygons has nothing to render, and the renderer refuses
    // a mesh node without them: it is left out, as an unsound surface is, and
    // the rest of the scene renders.
    if (mesh.numPolygons() <= 0) {
        ox::logWarning("Skipping mesh '%s': it has no polygons.", meshName.asUTF8());
        // Also covers a mesh that had polygons at an earlier export and has lost them since.
        removeExportedNode(object);
        return MS::kSuccess;
    }
    if (!node)
        node = createNode(object, "mesh");
    // Reached, for instance, when a node was created as an exact shape and the shape no longer has
    // a creator to be found: the primitive block is then skipped although the node is no mesh. Its
    // instances are still exported.
    if (!node.isTypeOf("mesh")) {
        ox::logError("Cannot change '%s' to type mesh without re-export.", meshName.asUTF8());
        return exportInstances(object);
    }

    GeometryRecord& record = geometryRecords[object];
    // The entry may date from an earlier export. Assigning a default record drops its buffers and
    // any smoothing map before new ones are built.
    record = GeometryRecord();
    // Without a smoothed mesh this stores only the base mesh, which assignMaterials walks when no
    // smoothing is applied. A successful tessellation below replaces the mapping.
    record.setSmoothMeshMapping(object, MObjectHandle(), 0);

    MObject meshObject = mesh.object();
    // Bound to the shape node before meshObject can change to smoothed mesh data, so the attribute
    // reads further down keep addressing the shape.
    MFnDependencyNode attributes(meshObject);

    // Defaults are written on each export, so switching smoothing off in the host resets what an
    // earlier export set. The level stays at -1 unless the renderer is to subdivide.
    tovra_sdk::Input subdivision = node["subdivision"];
    subdivision["level"] = i64(-1);
    subdivision["iprLevel"] = i64(-1);
    subdivision["scheme"] = "catmark";
    subdivision["normals"] = "crossQuad";
    subdivision["vtxBoundaryInterp"] = "edgesAndCorners";
    subdivision["fvarLinearInterp"] = "cornersPlus2";
    subdivision["triSubdiv"] = "smooth";
    subdivision["crease"] = 0.0;
    subdivision["creaseMethod"] = "uniform";
    const u64 cap = node.scene().settings(false)["maxSubdivLevel"].asUInt();

    if (plugValue<int>(attributes, "displaySmoothMesh", 0) != 0) {
        MMeshSmoothOptions options;
        mesh.getSmoothMeshDisplayOptions(options);
        const int divisions = plugValue<bool>(attributes, "useSmoothPreviewForRender", true)
                                  ? options.divisions()
                                  : plugValue<int>(attributes, "smoothLevel", 0);
        options.setDivisions(divisions);
        if (divisions > 0) {
            // Two exclusive routes: either the host tessellates and the result is exported as
            // plain polygons with the level left at -1, or the base polygons are exported and the
            // renderer receives the subdivision options.
            if (plugValue<bool>(attributes, "tovraSubdivTesselate", false)) {
                // The signed cast makes a cap above the i32 range negative, which, like 0, leaves
                // the mesh untessellated.
                if (static_cast<i32>(cap) > 0) {
                    // The scene's cap limits the host's divisions: 4 divisions under a cap of 2
                    // are applied as 2. The applied number, not the requested one, must go into
                    // the mapping, or its face count would not match.
                    const int applied = std::min(divisions, static_cast<int>(static_cast<i32>(cap)));
                    options.setDivisions(applied);
                    MFnMeshData data;
                    const MObject dataObject = data.create(&status);
                    // The record keeps a handle to the data object that is to hold the smoothed
                    // mesh.
                    record.smoothMeshData = dataObject;
                    if (!status || !record.smoothMeshData.isValid()) {
                        ox::logWarning("MFnMeshData::create failed for mesh '%s': %s", meshName.asUTF8(),
                                       status.errorString().asUTF8());
                    } else {
                        const MObject smoothed = mesh.generateSmoothMesh(dataObject, &options, &status);
                        if (!status) {
                            ox::logWarning("MFnMesh::generateSmoothMesh failed for mesh '%s': %s", meshName.asUTF8(),
                                           status.errorString().asUTF8());
                        } else if (!(status = mesh.setObject(smoothed))) {
                            // On success the function set itself has been switched to the smoothed
                            // mesh, which is how extractMeshGeometry comes to read smoothed
                            // geometry through the same "mesh".
                            ox::logWarning("MFnMesh::setObject failed for (smoothed) mesh '%s': %s", meshName.asUTF8(),
                                           status.errorString().asUTF8());
                            // Puts the function set back on the shape, so extraction goes on with
                            // the unsmoothed mesh. The earlier failures never moved it.
                            mesh.setObject(object.object());
                        } else {
                            meshObject = smoothed;
                            // Tells assignMaterials which base polygon each smoothed face came
                            // from. A mapping that cannot be built leaves the map empty without
                            // stopping the export.
                            record.setSmoothMeshMapping(object, MObjectHandle(smoothed), applied);
                        }
                    }
                }
            } else {
                subdivision["level"] = i64(plugValue<int>(attributes, "renderSmoothLevel", 0));
                subdivision["iprLevel"] = i64(plugValue<int>(attributes, "smoothLevel", 0));
                subdivision["vtxBoundaryInterp"] =
                    optionName(plugValue<int>(attributes, "osdVertBoundary", 0),
                               {"none", "edgesAndCorners", "edgesOnly", "edgesAndCorners", "edgesAndCorners"});
                const int fvar = plugValue<int>(attributes, "osdFvarBoundary", 2);
                // Used only for boundary value 1; the other values ignore corner propagation.
                const char* propagated =
                    plugValue<int>(attributes, "osdFvarPropagateCorners", 0) == 0 ? "cornersPlus2" : "cornersOnly";
                subdivision["fvarLinearInterp"] =
                    optionName(fvar, {"all", propagated, "boundaries", "cornersPlus2", "cornersOnly"});
                subdivision["triSubdiv"] = optionName(plugValue<int>(attributes, "osdSmoothTriangles", 0),
                                                      {"catmark", "smooth", "smooth", "smooth", "smooth"});
                subdivision["creaseMethod"] = optionName(plugValue<int>(attributes, "osdCreaseMethod", 0),
                                                         {"uniform", "chaikin", "uniform", "uniform", "uniform"});
            }
        }
    }

    status = extractMeshGeometry(MObjectHandle(meshObject), mesh, record);
    // A failed extraction is logged but reported as success. No buffers are written and no
    // instances exported from here.
    if (!status) {
        ox::logError("Skipping mesh '%s: failed to export mesh geo.", meshName.asUTF8());
        if (status.error())
            status.pAPIerror(kUnit, 4397);
        return MS::kSuccess;
    }

    writeMeshBuffers(node, record);
    node["terminator"] = plugValue<ox::String>(attributes, "tovraTerminator", "smooth");
    node["normals"] = plugValue<ox::String>(attributes, "tovraNormals", "smooth");
    node["smoothAngle"] = plugValue<double>(attributes, "tovraSmoothAngle", 40.0);
    // Replaces the default scheme set above with the shape's own choice, whether or not smoothing
    // is on.
    subdivision["scheme"] = plugValue<ox::String>(attributes, "tovraSubdivScheme", "catmark");
    subdivision["maxMemory"] = u64(plugValue<int>(attributes, "tovraSubdivMaxMemory", 128));

    const tovra_sdk::Node displacement = sourceNode(*this, attributes, "tovraDisplacement");
    // Connects the displacement only when the fed node really has that output; otherwise a
    // connection from an earlier export is cut.
    if (displacement.hasOutput("outDisplacement"))
        node["displacement"] |= displacement.output("outDisplacement");
    else
        node["displacement"].disconnect();
    // Assigning a null node, when nothing feeds the attribute, clears an earlier link.
    node["grass"] = sourceNode(*this, attributes, "tovraGrass");

    // Runs after the buffers and options are on the node.
    tovra_sdk::Engine::optimizeMesh(node);
    return exportInstances(object);
}

// Looks the object up among the removed nodes and asks the scene for the node by its stored name.
// Returns null if the object was never removed or the scene cannot restore it; exportMesh then
// creates a new node.
tovra_sdk::Node Exporter::restoreRemovedNode(MObjectHandle object)
{
    if (!object.isValid())
        return tovra_sdk::Node();
    const ox::String* name = removedNodeNames.find(object);
    if (!name)
        return tovra_sdk::Node();
    tovra_sdk::Node node = scene.restoreNode(*name);
    // A failed restore keeps the name entry, so a later export can try again.
    if (!node)
        return node;
    // The name pointer refers to the map's entry, so the entry may go only after restoreNode has
    // used it. Recording the node makes exportedNode find it again.
    removedNodeNames.remove(object);
    recordNode(object, node);
    return node;
}

} // namespace ox::tovra_maya
