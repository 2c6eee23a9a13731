// The host-side interface for scene content: mesh data, set assignment,
// render layers, animation and the project folder.
#include "core/detail.h"
#include "scene/geometry.h"
#include "core/host_state.h"
#include "scene/scene.h"

#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSet.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MIntArray.h>

#include <algorithm>

namespace tovra_host {

// Puts content into scene nodes from host code: mesh data, set and render-layer membership,
// animation keys and the project folder. Calls that return MStatus check their handles and
// arguments first, and scene fields written here directly are changed under the scene mutex.
// setMesh builds a whole MeshGeometry aside and swaps it into the record only after the checks, so
// a rejected description leaves the old mesh in place. createMesh makes a node, hands it to
// setMesh and removes it again on failure.
MStatus setMesh(const MObject& mesh, const MeshDescription& description)
{
    detail::checkMainThread("tovra_host::setMesh");
    detail::Record* r = detail::Access::record(mesh);
    if (!r || !r->node || !mesh.hasFn(MFn::kMesh))
        return MS::kInvalidParameter;
    auto geometry = std::make_shared<detail::MeshGeometry>();
    long total = 0;
    for (int c : description.counts) {
        if (c < 1)
            return MS::kInvalidParameter;
        total += c;
    }
    // The counts must use up the vertex list exactly: counts {4, 3} need 7 connects.
    if (total != static_cast<long>(description.connects.size()))
        return MS::kInvalidParameter;
    if (!description.normals.empty() && description.normals.size() != description.connects.size())
        return MS::kInvalidParameter;
    for (const auto& p : description.points)
        geometry->points.insert(geometry->points.end(), p.begin(), p.end());
    geometry->counts = description.counts;
    geometry->connects = description.connects;
    // Normals are given per face-vertex, so corner i simply gets id i and none are shared: 7
    // corners give 21 floats and ids 0 to 6.
    for (std::size_t i = 0; i < description.normals.size(); ++i) {
        geometry->normals.insert(geometry->normals.end(), description.normals[i].begin(), description.normals[i].end());
        geometry->normalIds.push_back(static_cast<int>(i));
    }
    for (const auto& set : description.uvSets) {
        // Empty ids are allowed and mean the set is not assigned yet; otherwise there is one per
        // face-vertex.
        if (set.u.size() != set.v.size() || (!set.ids.empty() && set.ids.size() != description.connects.size()))
            return MS::kInvalidParameter;
        geometry->uvSets.push_back({set.name, set.u, set.v, set.ids});
    }
    // Done while the geometry is still private to this call, so the record never shows a mesh
    // whose missing normals are yet to be filled in.
    geometry->ensureNormals();
    {
        std::lock_guard lock(detail::scene().mutex);
        r->mesh = std::move(geometry);
        r->meshSource.clear();
    }
    // The mesh's "uvSet" elements name its uv sets, as the host keeps them.
    MStatus found;
    const MPlug uvSets = MFnDependencyNode(mesh).findPlug("uvSet", true, &found);
    // Without a "uvSet" plug the loop is skipped and the call still succeeds.
    for (std::size_t i = 0; found && i < description.uvSets.size(); ++i) {
        MPlug name = uvSets.elementByLogicalIndex(static_cast<unsigned int>(i)).child(0);
        name.setValue(MString(description.uvSets[i].name.c_str()));
    }
    return MS::kSuccess;
}

MObject createMesh(const MeshDescription& description, const std::string& name, const MObject& parent, MStatus* status)
{
    detail::checkMainThread("tovra_host::createMesh");
    MStatus made;
    MObject mesh = detail::createNodeOfType("mesh", name, parent, &made);
    if (made)
        made = setMesh(mesh, description);
    if (!made && !mesh.isNull()) {
        MDagPath path;
        MDagPath::getAPathTo(mesh, path);
        // Looked up before the mesh is removed, since the path depends on it. With a parent given
        // it stays null, so the caller's own transform is not deleted.
        const MObject transform = parent.isNull() ? path.transform() : MObject();
        detail::removeNode(mesh);
        if (!transform.isNull() && transform != mesh)
            detail::removeNode(transform);
        mesh = MObject();
    }
    if (status)
        *status = made;
    return mesh;
}

MStatus assignToSet(const MObject& set, const MObject& shape, const std::vector<int>& faces)
{
    MStatus status;
    MFnSet fn(set, &status);
    if (!status)
        return status;
    MDagPath path;
    if (!MDagPath::getAPathTo(shape, path))
        return MS::kInvalidParameter;
    // No faces means the whole shape becomes a member, not that nothing is assigned.
    if (faces.empty())
        return fn.addMember(path);
    MFnSingleIndexedComponent component;
    MObject faceSet = component.create(MFn::kMeshPolygonComponent);
    for (int f : faces)
        if (MStatus s = component.addElement(f); !s)
            return s;
    return fn.addMember(path, faceSet);
}

MStatus setCurrentRenderLayer(const MObject& layer)
{
    detail::checkMainThread("tovra_host::setCurrentRenderLayer");
    const detail::Record* r = detail::Access::record(layer);
    if (!r || !r->node || !layer.hasFn(MFn::kRenderLayer))
        return MS::kInvalidParameter;
    std::lock_guard lock(detail::scene().mutex);
    detail::scene().currentRenderLayer = r->name;
    return MS::kSuccess;
}

MStatus addToRenderLayer(const MObject& layer, const MObject& node)
{
    detail::NodeData* data = detail::nodeData(layer);
    if (!data || !layer.hasFn(MFn::kRenderLayer) || !detail::nodeData(node))
        return MS::kInvalidParameter;
    std::lock_guard lock(detail::scene().mutex);
    // Adding a node twice succeeds and leaves a single entry.
    if (std::find(data->layerMembers.begin(), data->layerMembers.end(), node) == data->layerMembers.end())
        data->layerMembers.push_back(node);
    return MS::kSuccess;
}

MStatus setAnimation(const std::string& plug, std::vector<std::pair<double, double>> keys)
{
    detail::checkMainThread("tovra_host::setAnimation");
    MStatus found;
    const MPlug target = detail::plugByName(plug, &found);
    if (!found || target.isNull())
        return MS::kInvalidParameter;
    // Pairs sort by first value, then second: (10, 1), (1, 0) becomes (1, 0), (10, 1).
    std::sort(keys.begin(), keys.end());
    double frame = 0.0;
    {
        std::lock_guard lock(detail::scene().mutex);
        auto& all = detail::scene().animations;
        // Old keys for this plug name go first, so the new ones replace them; an empty list just
        // removes the animation.
        all.erase(std::remove_if(all.begin(), all.end(), [&](const auto& a) { return a.first == plug; }), all.end());
        if (!keys.empty())
            all.emplace_back(plug, std::move(keys));
        frame = detail::scene().currentTime;
    }
    // Runs after the lock is released, with the time read under it, so that the new keys take
    // effect at the current frame without a time change.
    detail::applyTime(frame);
    return MS::kSuccess;
}

void setProjectDirectory(const std::string& folder)
{
    std::lock_guard lock(detail::scene().mutex);
    detail::scene().projectDirectory = folder;
}

} // namespace tovra_host
