// Shading groups as material inputs of instance nodes. A shape instance is a
// member of one or more shading groups, whole or by faces; its instance node
// gets one "material" (the only one, or the one holding the most faces) and,
// for per-face assignment, a "materials" array listing the faces of every
// further material.

#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSet.h>
#include <maya/MGlobal.h>
#include <maya/MIntArray.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MObjectArray.h>
#include <maya/MPlugArray.h>
#include <maya/MSelectionList.h>

#include <ox/data_type.h>
#include <ox/log.h>

#include "src/exporter/exporter.h"
#include "src/exporter/shading.h"
#include "src/status.h"
#include "src/connection_walkers.h"

namespace ox::tovra_maya {

using ox::tovra_sdk::Input;
using ox::tovra_sdk::Node;

namespace {

// The faces that take one material, in the order the material was first met.
struct FaceGroup {
    // May be null: a shading group whose shader exported to nothing still collects its faces here,
    // and such a group can win the face count in assignMaterials.
    Node material;
    // Polygon numbers as counted by the mesh iterator in assignMaterials, so they start at 0 and
    // ascend.
    ox::ds::Vector<u32> faces;
};

// Searches linearly and appends an empty group on first sight. Shading groups that share one
// material node end up in one group. The returned reference points into the vector, so it must not
// be held across another call, which may append and move the storage; assignMaterials pushes one
// face through it and lets it go.
ox::ds::Vector<u32>& facesOf(ox::ds::Vector<FaceGroup>& groups, const Node& material)
{
    for (FaceGroup& group : groups)
        if (group.material == material)
            return group.faces;
    FaceGroup group;
    group.material = material;
    groups.push_back(std::move(group));
    return groups.back().faces;
}

// A per-face array left by an earlier export would still override the
// material just written: whenever the instance takes one material, the array
// goes back to its one empty element.
void clearPerFaceMaterials(Node& instance)
{
    Input materials = instance["materials"];
    // Taking elements off the end leaves the positions of the remaining ones alone.
    while (materials.inputCount() > 1)
        materials.removeInput(materials.inputCount() - 1);
    if (materials.inputCount() == 1) {
        Input first = materials[u64(0)];
        // Both values are tested before being written, so an array that is already clear is left
        // untouched.
        if (!first["material"].asNode().isNull())
            first["material"] = Node();
        if (first["indices"].asBuffer().count > 0)
            first["indices"] = ox::BufRef();
    }
}


} // namespace

// Prefers the node feeding "surfaceShader" and falls back to "miMaterialShader" only when nothing
// feeds the first. An invalid group, or one with neither input connected, gives a handle that is
// not valid.
MObjectHandle surfaceShaderOf(MObjectHandle shadingGroup)
{
    if (!shadingGroup.isValid())
        return MObjectHandle();
    const MFnDependencyNode fn(shadingGroup.object());
    const MObjectHandle shader = connectedSourceNode(fn, "surfaceShader");
    if (shader.isValid())
        return shader;
    return connectedSourceNode(fn, "miMaterialShader");
}

// Returns the materials in the host's order and, for a mesh, fills faceIndices with one position
// in that list per host face. A NURBS or subdivision surface is assigned as a whole: its list has
// at most one entry and faceIndices is not written.
ox::ds::Vector<Node> Exporter::shadingGroupMaterials(MDagPath shapePath, MIntArray& faceIndices)
{
    ox::ds::Vector<Node> list;
    if (!shapePath.isValid())
        return list;
    const MObject shape = shapePath.node();
    if (shape.hasFn(MFn::kNurbsSurface) || shape.hasFn(MFn::kSubdiv)) {
        MSelectionList selection;
        selection.add(shapePath, MObject::kNullObj);
        MObjectArray sets;
        MGlobal::getAssociatedSets(selection, sets);
        MObject group;
        for (unsigned int i = 0; i < sets.length(); ++i) {
            const MFnSet set(sets[i]);
            // The first renderable-only set wins and the search stops. When there is none, the
            // group stays null and surfaceShaderOf answers with an invalid handle.
            if (set.restriction() == MFnSet::kRenderableOnly) {
                group = sets[i];
                break;
            }
        }
        const Node material = exportMaterial(surfaceShaderOf(MObjectHandle(group)));
        // A null can be dropped here because no face index refers to a position in this list.
        if (!material.isNull())
            list.push_back(material);
        return list;
    }
    if (shape.hasFn(MFn::kMesh)) {
        // Shading groups are assigned per instance, so the path's own instance number selects
        // them.
        const unsigned int instance = shapePath.isInstanced() ? shapePath.instanceNumber() : 0;
        MObjectArray groups;
        MFnMesh(shapePath).getConnectedShaders(instance, groups, faceIndices);
        // Nulls stay in the list, unlike above, because faceIndices counts positions in it: if the
        // second of three groups exports to null, index 2 must still reach the third.
        for (unsigned int i = 0; i < groups.length(); ++i)
            list.push_back(exportMaterial(surfaceShaderOf(MObjectHandle(groups[i]))));
    }
    return list;
}

// Needs the transform's instance node to exist already and fails otherwise. Values of an earlier
// export are reset on the way, so repeating the call after a change of assignment leaves no stale
// material behind.
MStatus Exporter::assignMaterials(MDagPath transformPath, MDagPath shapePath, const GeometryRecord* record)
{
    Node node = pathNode(transformPath);
    if (node.isNull()) {
        ox::logError("Transform '%s' not yet exported.", transformPath.fullPathName().asUTF8());
        return MS::kFailure;
    }
    MIntArray faceIndices;
    const ox::ds::Vector<Node> list = shadingGroupMaterials(shapePath, faceIndices);
    // Cleared up front because the branches below write a material only when it is not null.
    node["material"] = Node();
    if (list.empty()) {
        clearPerFaceMaterials(node);
        return MS::kSuccess;
    }
    // A caller without a record gets the one exportMesh stored for this shape, if there is one.
    if (!record && shapePath.isValid())
        record = geometryRecords.find(MObjectHandle(shapePath.node()));

    // Without a record there is no mesh to walk face by face, and a single material needs no walk.
    if (!record || list.size() == 1) {
        if (!list[0].isNull())
            node["material"] = list[0];
        clearPerFaceMaterials(node);
        return MS::kSuccess;
    }

    ox::ds::Vector<FaceGroup> groups;
    if (shapePath.node().hasFn(MFn::kMesh)) {
        // Both conditions matter: the smoothed mesh's faces must be traced back to host polygons,
        // while faces of the base mesh are host polygons already.
        const bool smoothed = record->smoothedMesh.isValid() && record->smoothLevel != 0;
        const MObjectHandle mesh = smoothed ? record->smoothedMesh : record->baseMesh;
        if (mesh.isValid()) {
            MStatus status;
            MItMeshPolygon polygons(mesh.object(), &status);
            if (status != MS::kSuccess) {
                ox::logError("Skipping mesh '%s': MItMeshPolygon ctor failed.", transformPath.fullPathName().asUTF8());
                status.pAPIerror("maya/src/exporter", __LINE__);
                return MS::kFailure;
            }
            const auto& faceToPolygon = record->smoothedFaceToPolygon;
            const i64 faceCount = static_cast<i64>(faceIndices.length());
            const i64 listSize = static_cast<i64>(list.size());
            for (u32 n = 0; !polygons.isDone(); polygons.next(), ++n) {
                // Host shading is stored per unsmoothed polygon, so f becomes the polygon to look
                // up while n remains the number that is stored. With 16 smoothed faces per
                // polygon, n = 20 looks up polygon 1.
                i64 f = polygons.index();
                if (smoothed)
                    f = (!faceToPolygon.empty() && static_cast<u64>(f) < faceToPolygon.size())
                            ? static_cast<i64>(faceToPolygon[static_cast<u64>(f)])
                            : -1;
                // A smoothed face without a mapping has f = -1 and joins no group.
                if (f < 0 || f >= faceCount)
                    continue;
                // The host gives -1 for a face without a shading group; the range test leaves such
                // faces out.
                const i64 g = faceIndices[static_cast<unsigned int>(f)];
                if (g >= 0 && g < listSize)
                    facesOf(groups, list[static_cast<u64>(g)]).push_back(n);
            }
        }
    }

    // The dominant material: the first holding strictly more faces than any
    // before it.
    i64 dominant = -1;
    // Starting at 0 with a strict comparison settles ties for the earlier group: with 3, 5 and 5
    // faces the second wins, and the first and third go to the array.
    u64 most = 0;
    for (u64 i = 0; i < groups.size(); ++i)
        if (groups[i].faces.size() > most) {
            most = groups[i].faces.size();
            dominant = static_cast<i64>(i);
        }
    Node dominantMaterial = dominant >= 0 ? groups[static_cast<u64>(dominant)].material : Node();
    // The winner leaves the list because "material" covers its faces. A null winner can stay,
    // since the loop that fills the array skips null materials.
    if (dominant >= 0 && !dominantMaterial.isNull())
        groups.erase_at(static_cast<u64>(dominant));

    if (groups.empty()) {
        if (!list[0].isNull())
            node["material"] = list[0];
        clearPerFaceMaterials(node);
        return MS::kSuccess;
    }

    // This may be null, when faces without a material are the largest group; the other groups are
    // still listed.
    node["material"] = dominantMaterial;
    Input materials = node["materials"];
    // Shrinks the array to one element and blanks it, so entries of an earlier, longer assignment
    // cannot survive if fewer are written now.
    while (materials.inputCount() > 1)
        materials.removeInput(u64(1));
    if (materials.inputCount() == 1) {
        Input first = materials[u64(0)];
        first["material"] = Node();
        first["indices"] = ox::BufRef();
    }
    // Counts written elements rather than groups, so a skipped group leaves no hole in the array.
    u64 i = 0;
    for (const FaceGroup& group : groups) {
        if (group.material.isNull() || group.faces.empty())
            continue;
        while (materials.inputCount() <= i)
            materials.appendElement();
        Input element = materials[i];
        element["material"] = group.material;
        element["indices"] = ox::BufRef(group.faces.data(), ox::DataType::UInt32, group.faces.size(), 4, 0, false);
        ++i;
    }
    return MS::kSuccess;
}

} // namespace ox::tovra_maya
