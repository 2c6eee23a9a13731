// NURBS and subdivision-surface export. The renderer has neither primitive,
// so the host tessellates the surface into mesh data and the exporter writes
// that as the surface's "mesh" node, as it writes a polygon mesh. Every
// export tessellates anew; the mesh data lives for the call only.

#include "src/exporter/exporter.h"

#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MFnNurbsSurface.h>
#include <maya/MFnSubd.h>
#include <maya/MTesselationParams.h>

#include <ox/log.h>
#include <tovra_sdk/engine.h>

#include "src/exporter/plugs.h"
#include "src/predicates.h"

namespace ox::tovra_maya {

namespace {

// Turns a host surface into mesh buffers on a node through one shared sequence, exportSurface.
// exportNurbs and exportSubdiv differ only in the SurfaceKind table and the tessellating callback
// they pass to it. The sequence finds or makes the node, tessellates into local mesh data, fills
// the geometry record kept under the surface's own handle, writes the buffers from that record and
// ends with exportInstances. The record has to be filled before that last step, because the
// transform export looks it up to decide which children get materials.
constexpr const char* kUnit = "maya/src/exporter";

// What tells the two exports apart: the kind and the wording of the messages.
struct SurfaceKind {
    // Serves twice: as the function set the object must support, and as the switch for the
    // subdivision settings in exportSurface.
    MFn::Type kind;
    const char* wrongKind;
    // This and the messages below are format strings that take the surface's name as their one
    // argument; wrongKind is printed as it stands.
    const char* noNode;
    const char* dataFailed;
    const char* tessellationFailed;
    const char* meshFailed;
    const char* extractionFailed;
    // The lines reported with a failed host status.
    int dataLine;
    int tessellationLine;
    int meshLine;
    int extractionLine;
};

// Filled by position, so the entries must keep the order of the fields: the type, six messages,
// then the lines for data, tessellation, mesh and extraction.
constexpr SurfaceKind kNurbs{MFn::kNurbsSurface, "Cannot update non-NURBS object in exportNurbs.",
    "Failed to create mesh node for NURBS '%s'", "Skipping NURBS surface '%s: MFnMeshData::create failed.",
    "Skipping NURBS surface '%s': MFnNurbsSurface::tesselate failed.",
    "Skipping NURBS surface '%s: failed to attach MFnMesh function set.",
    "Skipping NURBS surface '%s: failed to export mesh geo.", 3941, 3975, 3978, 3982};

constexpr SurfaceKind kSubdiv{MFn::kSubdiv, "Cannot update non-subdiv object in exportSubdiv.",
    "Failed to create mesh node for subdivision surface '%s'", "Skipping SubD '%s: MFnMeshData::create failed.",
    "Skipping SubD '%s': MFnSubd::tesselate failed.", "Skipping SubD '%s: failed to attach MFnMesh function set.",
    "Skipping SubD '%s: failed to export mesh geo.", 4048, 4052, 4055, 4059};

// The status may be a success here, as when tessellation returns a null object without an error;
// then only the log line is written.
void reportSkip(const char* format, const MString& name, MStatus status, int line)
{
    ox::logError(format, name.asUTF8());
    if (status.error())
        status.pAPIerror(kUnit, line);
}

// The tessellation the host is asked for: quads on the surface's own
// isoparm counts, none of the adaptive criteria.
MTesselationParams nurbsTessellation(MFnDependencyNode& surface)
{
    // The fit format and triangle output given to the constructor are only a start; the next two
    // calls replace both.
    MTesselationParams parameters(MTesselationParams::kStandardFitFormat, MTesselationParams::kTriangles);
    parameters.setOutputType(MTesselationParams::kQuads);
    parameters.setFormatType(MTesselationParams::kGeneralFormat);
    parameters.setUIsoparmType(MTesselationParams::kSpanEquiSpaced);
    parameters.setVIsoparmType(MTesselationParams::kSpanEquiSpaced);
    parameters.setUNumber(plugValue<int>(surface, "numberU", 3));
    parameters.setVNumber(plugValue<int>(surface, "numberV", 3));
    parameters.setSubdivisionFlag(MTesselationParams::kUseTriangleEdgeSwapping,
        plugValue<bool>(surface, "edgeSwap", false));
    const bool smoothEdge = plugValue<bool>(surface, "smoothEdge", false);
    parameters.setSubdivisionFlag(MTesselationParams::kUseEdgeSmooth, smoothEdge);
    // The ratio only matters with edge smoothing on, so it is read and set in that case alone.
    if (smoothEdge)
        parameters.setEdgeSmoothFactor(plugValue<double>(surface, "smoothEdgeRatio", 0.99));
    // Each adaptive criterion is switched off by name, so the result does not depend on the
    // defaults of the parameter object.
    for (const MTesselationParams::SubdivisionFlag flag :
        {MTesselationParams::kUseFractionalTolerance, MTesselationParams::kUseChordHeightRatio,
            MTesselationParams::kUseMinEdgeLength, MTesselationParams::kUseMaxEdgeLength,
            MTesselationParams::kUseMaxNumberPolys, MTesselationParams::kUseMaxSubdivisionLevel,
            MTesselationParams::kUseMinScreenSize, MTesselationParams::kUseMaxUVRectangleSize,
            MTesselationParams::kUseRelativeTolerance})
        parameters.setSubdivisionFlag(flag, false);
    return parameters;
}

// The steps both surface kinds share; tessellate makes the mesh data's mesh
// (owned by the data object handed in) or fails with the host's status.
template <class Tessellate>
MStatus exportSurface(Exporter& exporter, MObjectHandle object, const SurfaceKind& kind, Tessellate tessellate,
    int subdivisionDepth, int sampleCount)
{
    if (!object.isValid())
        return MS::kInvalidParameter;
    // Stays open until the method returns, so it spans every node edit below, including those made
    // by exportInstances.
    const tovra_sdk::Scene::EventScope events(exporter.scene);
    if (!object.object().hasFn(kind.kind)) {
        ox::logError("%s", kind.wrongKind);
        return MS::kInvalidParameter;
    }
    // An intermediate object counts as done: it gets no node and no error.
    if (isIntermediateObject(object))
        return MS::kSuccess;
    const MString name = MFnDependencyNode(object.object()).name();

    tovra_sdk::Node node = exporter.exportedNode(object);
    // Only a node that is already exported can be skipped. One restored or created below still has
    // to be filled, even with skipExported set.
    if (node && exporter.skipExported)
        return MS::kSuccess;
    // Restoring comes before creating, so a surface that was removed and returns gets its former
    // node back instead of a second one.
    if (!node)
        node = exporter.restoreRemovedNode(object);
    if (!node)
        node = exporter.createNode(object, "mesh");
    if (!node) {
        ox::logError(kind.noNode, name.asUTF8());
        return MS::kFailure;
    }
    // The node found may stem from an earlier export as another type. Its contents are then left
    // alone, but its instances are still brought up to date.
    if (!node.isTypeOf("mesh")) {
        ox::logError("Cannot change '%s' to type mesh without re-export.", name.asUTF8());
        return exporter.exportInstances(object);
    }

    MStatus status;
    MFnMeshData data;
    const MObject dataObject = data.create(&status);
    if (!status) {
        // From here on a host failure skips the surface but returns success. The node exists
        // already; it just gets no new buffers and no instance export in this call.
        reportSkip(kind.dataFailed, name, status, kind.dataLine);
        return MS::kSuccess;
    }
    const MObject tessellated = tessellate(dataObject, status);
    // Both tests are needed: a null object can come back with a good status, and attaching MFnMesh
    // to it would be pointless.
    if (!status || tessellated.isNull()) {
        reportSkip(kind.tessellationFailed, name, status, kind.tessellationLine);
        return MS::kSuccess;
    }
    MFnMesh mesh(tessellated, &status);
    if (!status) {
        reportSkip(kind.meshFailed, name, status, kind.meshLine);
        return MS::kSuccess;
    }
    // The record's smoothing fields are the mesh export's; only the buffers
    // and UV sets are refilled here.
    GeometryRecord& record = exporter.geometryRecords.findOrInsert(object);
    // Geometry is read from the temporary mesh, while the record is keyed by the surface. That
    // lets exportTransform find it by the child shape it sees in the DAG.
    status = exporter.extractMeshGeometry(MObjectHandle(tessellated), mesh, record);
    if (!status) {
        reportSkip(kind.extractionFailed, name, status, kind.extractionLine);
        return MS::kSuccess;
    }

    if (kind.kind == MFn::kSubdiv) {
        // With depth 2 and sampleCount 4 the level is 3; with depth 0 or 1 it is -1 whatever the
        // sample count.
        const i64 level = subdivisionDepth > 1 ? i64(sampleCount) - 1 : i64(-1);
        tovra_sdk::Input subdivision = node["subdivision"];
        subdivision["level"] = level;
        subdivision["iprLevel"] = level;
    }
    // Order matters: the buffers must be on the node before optimizeMesh works on it, and the
    // instances come last.
    writeMeshBuffers(node, record);
    tovra_sdk::Engine::optimizeMesh(node);
    return exporter.exportInstances(object);
}

} // namespace

MStatus Exporter::exportNurbs(MObjectHandle object)
{
    // Capturing the handle by reference is fine because exportSurface runs the callback before
    // this method returns. A failed attach leaves the error in status and returns a null object,
    // which exportSurface reports as a failed tessellation.
    const auto tessellate = [&object](const MObject& data, MStatus& status) {
        MFnNurbsSurface surface(object.object(), &status);
        if (!status)
            return MObject();
        MFnDependencyNode attributes(object.object());
        return surface.tesselate(nurbsTessellation(attributes), data, &status);
    };
    // The two zeros are not read for this kind; only the subdivision branch uses them.
    return exportSurface(*this, object, kNurbs, tessellate, 0, 0);
}

MStatus Exporter::exportSubdiv(MObjectHandle object)
{
    int depth = 0;
    int sampleCount = 4;
    // These attributes are read before exportSurface makes its own checks, so the same conditions
    // are tested here. An invalid or foreign object keeps the defaults and is then rejected there.
    if (object.isValid() && object.object().hasFn(MFn::kSubdiv)) {
        MFnDependencyNode attributes(object.object());
        depth = plugValue<int>(attributes, "depth", 0);
        sampleCount = plugValue<int>(attributes, "sampleCount", 4);
    }
    const auto tessellate = [&object](const MObject& data, MStatus& status) {
        MFnSubd surface(object.object(), &status);
        if (!status)
            return MObject();
        // The surface's depth and sampleCount do not go to the host's tessellation, which gets
        // zeros; they reach the renderer as the node's subdivision level instead.
        return surface.tesselate(true, 0, 0, data, &status);
    };
    return exportSurface(*this, object, kSubdiv, tessellate, depth, sampleCount);
}

} // namespace ox::tovra_maya
