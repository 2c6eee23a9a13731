// Polygon meshes: their data, the function set and the polygon iterator.
#include "core/detail.h"
#include "scene/geometry.h"
#include "core/host_state.h"
#include "scene/scene.h"

#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MMeshSmoothOptions.h>
#include <maya/MNodeMessage.h>
#include <maya/MPlugArray.h>

#include <algorithm>
#include <sstream>
#include <vector>

using namespace tovra_host::detail;

namespace tovra_host::detail {

namespace {

// Reads an attribute as a double. The value starts as the fallback, so a node without the
// attribute answers the fallback and not zero.
double number(const MObject& node, const char* attribute, double fallback)
{
    MStatus status;
    const MPlug plug = MFnDependencyNode(node).findPlug(attribute, true, &status);
    double value = fallback;
    if (status)
        plug.getValue(value);
    return value;
}

// The node feeding a mesh's "inMesh", if any.
MObject meshSource(const MObject& mesh)
{
    // Answers a null object both when the node has no "inMesh" and when nothing is connected to
    // it, so callers need one isNull() test. The connectedTo flags ask for the source side; an
    // input plug has at most one, hence sources[0].
    MStatus status;
    const MPlug in = MFnDependencyNode(mesh).findPlug("inMesh", true, &status);
    if (!status)
        return MObject();
    MPlugArray sources;
    in.connectedTo(sources, true, false);
    return sources.length() ? sources[0].node() : MObject();
}

// The creator's mesh and the text of the values it was made from; the
// mesh's face-vertices into faceVertices when asked.
std::pair<std::string, MeshGeometry> fromCreator(const MObject& creator, bool build, long long* faceVertices = nullptr)
{
    // The key starts with the type name and grows with each value read, for example
    // "polyCube:width=2;height=1;depth=1;subdivisionsWidth=1;" and so on. It comes out the same
    // whether or not build is set, which lets meshOf compare keys before paying for a mesh.
    std::ostringstream key;
    // Seventeen significant digits tell two different doubles apart, so even the smallest change
    // to a width gives a different key. The stream's default of six digits would hide such a
    // change and leave the old mesh in place.
    key.precision(17);
    const std::string type = Access::record(creator)->typeName;
    // Reads a value and writes it into the key in one step. A value that shapes the mesh has to
    // come through here or through count below; one read directly by number() would be missing
    // from the key, and editing it would not get the mesh made again.
    auto n = [&](const char* attribute, double fallback) {
        const double v = number(creator, attribute, fallback);
        key << attribute << '=' << v << ';';
        return v;
    };
    // Subdivision counts are held to what the host's creators accept, so that
    // a scene file's huge count cannot ask for more memory than there is.
    auto count = [&](const char* attribute, double fallback) {
        // The key gets the value as read, before it is clamped and cut to a whole number: -3 is
        // written as -3 but builds with 0, and 4.7 builds with 4.
        return static_cast<int>(std::clamp(n(attribute, fallback), 0.0, double(kMaxCreatorSubdivisions)));
    };
    key << type << ':';
    MeshGeometry mesh;
    if (type == "polyCube") {
        const double w = n("width", 1.0), h = n("height", 1.0), d = n("depth", 1.0);
        const int sw = count("subdivisionsWidth", 1), sh = count("subdivisionsHeight", 1),
                  sd = count("subdivisionsDepth", 1);
        // The mesh is made on request, while the face-vertex count is worked out from the same
        // clamped subdivisions. A caller can thus learn the size of a mesh without allocating it.
        // The other shapes below follow the same pattern, and each pair of calls has to be given
        // the same counts.
        if (build)
            mesh = makeCube(w, h, d, sw, sh, sd);
        if (faceVertices)
            *faceVertices = cubeFaceVertices(sw, sh, sd);
    } else if (type == "polyPlane") {
        const double w = n("width", 1.0), h = n("height", 1.0);
        const int sw = count("subdivisionsWidth", 10), sh = count("subdivisionsHeight", 10);
        if (build)
            mesh = makePlane(w, h, sw, sh);
        if (faceVertices)
            *faceVertices = planeFaceVertices(sw, sh);
    } else if (type == "polySphere") {
        const double r = n("radius", 1.0);
        const int sa = count("subdivisionsAxis", 20), sh = count("subdivisionsHeight", 20);
        if (build)
            mesh = makeSphere(r, sa, sh);
        if (faceVertices)
            *faceVertices = sphereFaceVertices(sa, sh);
    } else if (type == "polyCylinder") {
        const double r = n("radius", 1.0), h = n("height", 2.0);
        const int sa = count("subdivisionsAxis", 20), sh = count("subdivisionsHeight", 1),
                  sc = count("subdivisionsCaps", 0);
        if (build)
            mesh = makeCylinder(r, h, sa, sh, sc);
        if (faceVertices)
            *faceVertices = cylinderFaceVertices(sa, sh, sc);
    } else if (type == "polyCone") {
        const double r = n("radius", 1.0), h = n("height", 2.0);
        const int sa = count("subdivisionsAxis", 20), sh = count("subdivisionsHeight", 1),
                  sc = count("subdivisionsCap", 0);
        if (build)
            mesh = makeCone(r, h, sa, sh, sc);
        if (faceVertices)
            *faceVertices = coneFaceVertices(sa, sh, sc);
    } else if (type == "polyDisc") {
        const int sides = count("sides", 3);
        if (build)
            mesh = makeDisc(1.0, sides);
        if (faceVertices)
            *faceVertices = discFaceVertices(sides);
    }
    // A creator type matched by none of the branches gives the key "type:" with an empty mesh, and
    // leaves the caller's faceVertices as it was.
    return {key.str(), std::move(mesh)};
}

} // namespace

// Answers how many face-vertices the creator's present values would give, without building the
// mesh. Null objects and nodes that are no creators answer 0, and so does a creator type
// fromCreator has no branch for, since the count starts at 0 here.
long long creatorFaceVertices(const MObject& creator)
{
    if (creator.isNull() || !creator.hasFn(MFn::kPolyCreator))
        return 0;
    long long faceVertices = 0;
    fromCreator(creator, false, &faceVertices);
    return faceVertices;
}

// The one way from an object to its geometry; the function set and the iterator go through it on
// each call instead of keeping a pointer. Objects without a node answer what their record holds,
// which may be null. Mesh nodes are first brought up to date with what feeds "inMesh" and then
// answer a non-null pointer, if need be to an empty mesh.
MeshGeometry* meshOf(const MObject& object)
{
    Record* r = Access::record(object);
    if (!r || (!object.hasFn(MFn::kMesh) && !object.hasFn(MFn::kMeshData)))
        return nullptr;
    if (!r->node)
        return r->mesh.get();
    const MObject source = meshSource(object);
    if (!source.isNull() && source.hasFn(MFn::kPolyCreator)) {
        // Made again only when the creator's values changed, so that raw
        // pointers handed out stay valid between the calls of one reader.
        const std::string key = fromCreator(source, false).first;
        // Geometry changed in place, by setPoints for instance, stays while the creator's values
        // stay the same, since the key still matches; the next change of a value replaces it.
        if (!r->mesh || r->meshSource != key) {
            r->mesh = std::make_shared<MeshGeometry>(fromCreator(source, true).second);
            r->meshSource = key;
        }
        return r->mesh.get();
    }
    // The test against object keeps a mesh connected to itself from calling this function without
    // end. The upstream mesh is resolved by the same function, so a chain of meshes is followed
    // back to its first source.
    if (!source.isNull() && source.hasFn(MFn::kMesh) && source != object) {
        // A mesh fed by another takes its shape (as a deformed copy would).
        const MeshGeometry* upstream = meshOf(source);
        if (upstream) {
            r->mesh = std::make_shared<MeshGeometry>(*upstream);
            // A marker that can't equal a creator's key, as those have a colon after the type
            // name. If a creator is later connected in place of the upstream mesh, the comparison
            // above fails and the mesh is made from the creator.
            r->meshSource = "mesh";
            return r->mesh.get();
        }
    }
    // Reached with no usable source. Geometry the node already holds is kept, so a mesh whose
    // creator was disconnected keeps its last shape; a node that has none yet gets an empty mesh.
    if (!r->mesh)
        r->mesh = std::make_shared<MeshGeometry>();
    return r->mesh.get();
}

// Brings the meshes on the creator's "output" up to date after its values changed, then notifies
// their listeners. It works in two passes: meshes are remade and collected first, and the messages
// are sent afterwards, so a listener that looks at a sibling mesh finds it already remade.
void reevaluateMeshesFedBy(const MObject& creator)
{
    if (creator.isNull() || !creator.hasFn(MFn::kPolyCreator))
        return;
    MStatus status;
    const MPlug output = MFnDependencyNode(creator).findPlug("output", true, &status);
    if (!status)
        return;
    MPlugArray destinations;
    output.connectedTo(destinations, false, true);
    const std::string key = fromCreator(creator, false).first;
    std::vector<MObject> remade;
    for (unsigned int i = 0; i < destinations.length(); ++i) {
        const MObject mesh = destinations[i].node();
        Record* r = Access::record(mesh);
        // The last test asks whether the connection really ends in this mesh's "inMesh"; a creator
        // wired to some other attribute of the mesh does not shape it.
        if (!r || !r->node || !mesh.hasFn(MFn::kMesh) || meshSource(mesh) != creator)
            continue;
        // A mesh already made from these values is left alone, so setting an attribute to the
        // value it had sends no message.
        if (r->mesh && r->meshSource == key)
            continue;
        meshOf(mesh);
        remade.push_back(mesh);
    }
    // As the host's refresh after an edit: the shape's output is computed
    // again from upstream, and its listeners hear of it.
    for (const MObject& mesh : remade) {
        const MPlug out = MFnDependencyNode(mesh).findPlug("outMesh", true, &status);
        if (status)
            sendAttributeChanged(out, MPlug(), MNodeMessage::kAttributeEval | MNodeMessage::kIncomingDirection);
    }
}

// Wraps geometry in an object that is a mesh by type but stands for no scene node. The geometry is
// shared, not copied: a change made through this object shows in whatever else holds the same
// pointer.
MObject newMeshObject(std::shared_ptr<MeshGeometry> geometry)
{
    MObject object = Access::makeObject(MFn::kMesh, {MFn::kMesh, MFn::kBase}, "kMeshGeom");
    Access::record(object)->mesh = std::move(geometry);
    return object;
}

} // namespace tovra_host::detail

namespace {

// Finds a uv set by name. A null or empty name means the current set, with its index held to the
// sets there are: index 3 with two sets answers the second one. Answers null for no mesh or no
// sets, which lets callers pass meshOf's result straight in and test once.
const MeshUvSet* findSet(const MeshGeometry* mesh, const MString* name)
{
    if (!mesh)
        return nullptr;
    if (name == nullptr || name->length() == 0) {
        if (mesh->uvSets.empty())
            return nullptr;
        const int at = std::clamp(mesh->currentUvSet, 0, static_cast<int>(mesh->uvSets.size()) - 1);
        return &mesh->uvSets[static_cast<std::size_t>(at)];
    }
    return mesh->uvSet(name->asChar());
}

MeshUvSet* findSet(MeshGeometry* mesh, const MString* name)
{
    // Casting const away is sound because the mesh came in as non-const; the const overload does
    // the search so that the rule for names is written once.
    return const_cast<MeshUvSet*>(findSet(static_cast<const MeshGeometry*>(mesh), name));
}

// Tests the mesh for null before its count, so callers can pass meshOf's result unchecked and may
// use the mesh once this answers true.
bool polygonInRange(const MeshGeometry* mesh, int polygon)
{
    return mesh && polygon >= 0 && polygon < mesh->polygonCount();
}

// Sets kFailure when the caller gave a status and hands back the value, so a reader can leave in
// one expression. It serves the case of no geometry or no uv set; bad arguments are answered with
// kInvalidParameter instead.
template <typename T>
T fail(MStatus* status, T value = T())
{
    if (status)
        *status = MS::kFailure;
    return value;
}

} // namespace

// --- MMeshSmoothOptions -------------------------------------------------------------------------

int MMeshSmoothOptions::divisions(MStatus* status) const { return answer(status, MS::kSuccess, m_divisions); }
// Stores the number as given. The limit is applied where it is used, in generateSmoothMesh.
MStatus MMeshSmoothOptions::setDivisions(int divisions)
{
    m_divisions = divisions;
    return MS::kSuccess;
}
float MMeshSmoothOptions::smoothness(MStatus* status) const { return answer(status, MS::kSuccess, m_smoothness); }
MStatus MMeshSmoothOptions::setSmoothness(float smoothness)
{
    m_smoothness = smoothness;
    return MS::kSuccess;
}
MMeshSmoothOptions::SubdivisionType MMeshSmoothOptions::subdivisionType(MStatus* status) const
{
    return answer(status, MS::kSuccess, m_type);
}
MStatus MMeshSmoothOptions::setSubdivisionType(SubdivisionType type)
{
    m_type = type;
    return MS::kSuccess;
}

// --- MFnMeshData --------------------------------------------------------------------------------

MFnMeshData::MFnMeshData(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFn::Type MFnMeshData::type() const { return MFn::kMeshData; }

MObject MFnMeshData::create(MStatus* status)
{
    if (std::optional<MStatus> injected = tovra_host::takeInjectedFailure("MFnMeshData::create"))
        return answer(status, *injected, MObject());
    // The new object has no geometry yet, so MFnMesh::setObject refuses it until MFnMesh::create
    // or generateSmoothMesh has been given it as owner and filled its record.
    MObject object = Access::makeObject(MFn::kMeshData, {MFn::kMeshData, MFn::kData}, "kMeshData");
    m_object = object;
    return answer(status, MS::kSuccess, object);
}

// --- MFnMesh --------------------------------------------------------------------------------------

MFnMesh::MFnMesh(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnMesh::MFnMesh(const MDagPath& path, MStatus* status)
{
    const MStatus s = setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnMesh::type() const { return MFn::kMesh; }

MStatus MFnMesh::setObject(const MObject& object)
{
    // Mesh data counts as a mesh once it holds geometry. Objects of type kMesh are taken without
    // that test, as a node can be given an empty mesh later by meshOf.
    const bool data = !object.isNull() && object.hasFn(MFn::kMeshData) && meshOf(object);
    if (object.isNull() || (!object.hasFn(MFn::kMesh) && !data))
        return MS::kInvalidParameter;
    // True for objects that have no node behind them, such as those from newMeshObject. Calls that
    // need a node, like getConnectedShaders, fail on these.
    m_isData = !nodeData(object);
    return MFnDagNode::setObject(object);
}

MStatus MFnMesh::setObject(const MDagPath& path)
{
    if (!path.hasFn(MFn::kMesh))
        return MS::kInvalidParameter;
    m_isData = false;
    return MFnDagNode::setObject(path);
}

MObject MFnMesh::create(int numVertices, int numPolygons, const MFloatPointArray& vertexArray,
    const MIntArray& polygonCounts, const MIntArray& polygonConnects, const MObject& parentOrOwner, MStatus* status)
{
    checkMainThread("MFnMesh::create");
    auto geometry = std::make_shared<MeshGeometry>();
    // The points may be more than numVertices, and the surplus is ignored; the polygon counts have
    // to match numPolygons exactly. The length of polygonConnects isn't compared here but left to
    // consistent() below.
    if (numVertices < 0 || numPolygons < 0 || static_cast<int>(vertexArray.length()) < numVertices
        || static_cast<int>(polygonCounts.length()) != numPolygons)
        return answer(status, MS::kInvalidParameter, MObject());
    for (int i = 0; i < numVertices; ++i) {
        const MFloatPoint& p = vertexArray[static_cast<unsigned int>(i)];
        geometry->points.insert(geometry->points.end(), {p.x, p.y, p.z});
    }
    for (unsigned int i = 0; i < polygonCounts.length(); ++i)
        geometry->counts.push_back(polygonCounts[i]);
    for (unsigned int i = 0; i < polygonConnects.length(); ++i)
        geometry->connects.push_back(polygonConnects[i]);
    // Checked before normals are worked out and before a node is made, so a refused mesh leaves no
    // empty node in the scene.
    if (!geometry->consistent())
        return answer(status, MS::kInvalidParameter, MObject());
    geometry->ensureNormals();

    // With mesh data as owner, the owner and the returned mesh object share one geometry, and no
    // scene node is made. The function set is attached to the returned object, not to the owner.
    if (!parentOrOwner.isNull() && parentOrOwner.hasFn(MFn::kMeshData)) {
        Access::record(parentOrOwner)->mesh = geometry;
        MObject mesh = newMeshObject(geometry);
        setObject(mesh);
        return answer(status, MS::kSuccess, mesh);
    }
    if (!parentOrOwner.isNull() && !parentOrOwner.hasFn(MFn::kTransform))
        return answer(status, MS::kInvalidParameter, MObject());
    MStatus made;
    MObject node = createNodeOfType("mesh", std::string(), parentOrOwner, &made);
    if (!made)
        return answer(status, made, MObject());
    Access::record(node)->mesh = geometry;
    setObject(node);
    // A new transform is what the caller gets when none was given.
    if (parentOrOwner.isNull()) {
        // The function set stays on the new shape while the caller is handed the transform above
        // it, so the two refer to different nodes here. With a transform given as parent, the
        // shape itself is returned.
        MFnDagNode dag(node);
        return answer(status, MS::kSuccess, dag.parent(0));
    }
    return answer(status, MS::kSuccess, node);
}

int MFnMesh::numVertices(MStatus* status) const
{
    const MeshGeometry* mesh = meshOf(m_object);
    return mesh ? answer(status, MS::kSuccess, mesh->vertexCount()) : fail(status, 0);
}

int MFnMesh::numPolygons(MStatus* status) const
{
    const MeshGeometry* mesh = meshOf(m_object);
    return mesh ? answer(status, MS::kSuccess, mesh->polygonCount()) : fail(status, 0);
}

int MFnMesh::numFaceVertices(MStatus* status) const
{
    const MeshGeometry* mesh = meshOf(m_object);
    return mesh ? answer(status, MS::kSuccess, mesh->faceVertexCount()) : fail(status, 0);
}

int MFnMesh::numNormals(MStatus* status) const
{
    MeshGeometry* mesh = meshOf(m_object);
    if (!mesh)
        return fail(status, 0);
    // Normals may not have been worked out yet, so they are ensured before being counted. This is
    // why a const query needs the mutable pointer that meshOf gives.
    mesh->ensureNormals();
    return answer(status, MS::kSuccess, static_cast<int>(mesh->normals.size() / 3));
}

int MFnMesh::numUVs(const MString* uvSet, MStatus* status) const
{
    // A mesh without uv sets, or without the named one, answers 0 with kFailure; a set that exists
    // but is empty answers 0 with kSuccess. The smaller of the two sizes counts the uvs that have
    // both coordinates.
    const MeshUvSet* set = findSet(meshOf(m_object), uvSet);
    return set ? answer(status, MS::kSuccess, static_cast<int>(std::min(set->u.size(), set->v.size())))
               : fail(status, 0);
}

int MFnMesh::numUVSets(MStatus* status) const
{
    const MeshGeometry* mesh = meshOf(m_object);
    return mesh ? answer(status, MS::kSuccess, static_cast<int>(mesh->uvSets.size())) : fail(status, 0);
}

int MFnMesh::polygonVertexCount(int polygonId, MStatus* status) const
{
    const MeshGeometry* mesh = meshOf(m_object);
    if (!polygonInRange(mesh, polygonId))
        return answer(status, MS::kInvalidParameter, 0);
    return answer(status, MS::kSuccess, mesh->counts[static_cast<std::size_t>(polygonId)]);
}

MStatus MFnMesh::getVertices(MIntArray& vertexCount, MIntArray& vertexList) const
{
    // Taken before the arrays are cleared, so a failure injected under this name leaves the
    // caller's arrays as they were. The other readers with an injection point keep the same order.
    if (std::optional<MStatus> injected = tovra_host::takeInjectedFailure("MFnMesh::getVertices"))
        return *injected;
    const MeshGeometry* mesh = meshOf(m_object);
    if (!mesh)
        return MS::kFailure;
    vertexCount.clear();
    vertexList.clear();
    for (int c : mesh->counts)
        vertexCount.append(c);
    for (int v : mesh->connects)
        vertexList.append(v);
    return MS::kSuccess;
}

MStatus MFnMesh::getPolygonVertices(int polygonId, MIntArray& vertexList) const
{
    const MeshGeometry* mesh = meshOf(m_object);
    if (!polygonInRange(mesh, polygonId))
        return MS::kInvalidParameter;
    // connects holds the corners of the polygons one after another, and offsets tells where each
    // polygon starts. With counts 4 and 3, polygon 1 starts at 4 and reads connects 4, 5 and 6. A
    // corner past the end of connects is answered as vertex 0.
    const std::vector<int>& offsets = mesh->offsets();
    vertexList.clear();
    for (int k = 0; k < mesh->counts[static_cast<std::size_t>(polygonId)]; ++k) {
        const std::size_t fv = static_cast<std::size_t>(offsets[static_cast<std::size_t>(polygonId)] + k);
        vertexList.append(fv < mesh->connects.size() ? mesh->connects[fv] : 0);
    }
    return MS::kSuccess;
}

MStatus MFnMesh::getTriangles(MIntArray& triangleCounts, MIntArray& triangleVertices) const
{
    if (std::optional<MStatus> injected = tovra_host::takeInjectedFailure("MFnMesh::getTriangles"))
        return *injected;
    const MeshGeometry* mesh = meshOf(m_object);
    if (!mesh)
        return MS::kFailure;
    triangleCounts.clear();
    triangleVertices.clear();
    for (int p = 0; p < mesh->polygonCount(); ++p) {
        const int n = mesh->counts[static_cast<std::size_t>(p)];
        // A polygon with fewer than three corners still gets an entry, of 0, so triangleCounts
        // stays in step with the polygon ids. The inner loop then adds nothing for it.
        triangleCounts.append(std::max(n - 2, 0));
        for (int t = 0; t + 2 < n; ++t) {
            int ids[3];
            getPolygonTriangleVertices(p, t, ids);
            triangleVertices.append(ids[0]);
            triangleVertices.append(ids[1]);
            triangleVertices.append(ids[2]);
        }
    }
    return MS::kSuccess;
}

MStatus MFnMesh::getPolygonTriangleVertices(int polygonId, int triangleId, int vertexList[3]) const
{
    const MeshGeometry* mesh = meshOf(m_object);
    if (!polygonInRange(mesh, polygonId))
        return MS::kInvalidParameter;
    const int n = mesh->counts[static_cast<std::size_t>(polygonId)];
    // A polygon of n corners has n - 2 triangles, so for a quad the ids 0 and 1 pass and 2 is
    // refused, as 2 + 2 reaches 4.
    if (triangleId < 0 || triangleId + 2 >= n)
        return MS::kInvalidParameter;
    const int first = mesh->offsets()[static_cast<std::size_t>(polygonId)];
    // Fanned from the polygon's first vertex.
    const int local[3] = {0, triangleId + 1, triangleId + 2};
    for (int k = 0; k < 3; ++k) {
        const std::size_t fv = static_cast<std::size_t>(first + local[k]);
        vertexList[k] = fv < mesh->connects.size() ? mesh->connects[fv] : 0;
    }
    return MS::kSuccess;
}

MStatus MFnMesh::getPoints(MFloatPointArray& vertexArray, MSpace::Space) const
{
    const MeshGeometry* mesh = meshOf(m_object);
    if (!mesh)
        return MS::kFailure;
    vertexArray.clear();
    for (int i = 0; i < mesh->vertexCount(); ++i) {
        const float* p = &mesh->points[static_cast<std::size_t>(i) * 3];
        vertexArray.append(MFloatPoint(p[0], p[1], p[2]));
    }
    return MS::kSuccess;
}

MStatus MFnMesh::setPoints(const MFloatPointArray& vertexArray, MSpace::Space)
{
    MeshGeometry* mesh = meshOf(m_object);
    // The number of points can't be changed here, because the polygons refer to vertices by index;
    // a different length is refused before a point is written.
    if (!mesh || static_cast<int>(vertexArray.length()) != mesh->vertexCount())
        return MS::kInvalidParameter;
    for (unsigned int i = 0; i < vertexArray.length(); ++i) {
        mesh->points[i * 3] = vertexArray[i].x;
        mesh->points[i * 3 + 1] = vertexArray[i].y;
        mesh->points[i * 3 + 2] = vertexArray[i].z;
    }
    return MS::kSuccess;
}

const float* MFnMesh::getRawPoints(MStatus* status)
{
    if (std::optional<MStatus> injected = tovra_host::takeInjectedFailure("MFnMesh::getRawPoints"))
        return answer<const float*>(status, *injected, nullptr);
    const MeshGeometry* mesh = meshOf(m_object);
    if (!mesh)
        return fail<const float*>(status, nullptr);
    // An empty mesh answers a null pointer with kSuccess, so the status and not the pointer tells
    // failure. The pointer leads into the geometry itself, three floats per vertex, and holds as
    // long as that geometry is neither replaced nor resized.
    return answer(status, MS::kSuccess, mesh->points.empty() ? nullptr : mesh->points.data());
}

const float* MFnMesh::getRawNormals(MStatus* status) const
{
    MeshGeometry* mesh = meshOf(m_object);
    if (!mesh)
        return fail<const float*>(status, nullptr);
    mesh->ensureNormals();
    return answer(status, MS::kSuccess, mesh->normals.empty() ? nullptr : mesh->normals.data());
}

MStatus MFnMesh::getNormals(MFloatVectorArray& normals, MSpace::Space) const
{
    const float* raw = getRawNormals();
    const int count = numNormals();
    normals.clear();
    for (int i = 0; raw && i < count; ++i)
        normals.append(MFloatVector(raw[i * 3], raw[i * 3 + 1], raw[i * 3 + 2]));
    return meshOf(m_object) ? MS::kSuccess : MS::kFailure;
}

MStatus MFnMesh::getFaceNormalIds(int faceIndex, MIntArray& normals) const
{
    MeshGeometry* mesh = meshOf(m_object);
    if (!polygonInRange(mesh, faceIndex))
        return MS::kInvalidParameter;
    // Ensured first, since normalIds is filled along with the normals. The ids lie in the same
    // face-vertex order as connects, so the polygon's offset serves for both.
    mesh->ensureNormals();
    const int first = mesh->offsets()[static_cast<std::size_t>(faceIndex)];
    normals.clear();
    for (int k = 0; k < mesh->counts[static_cast<std::size_t>(faceIndex)]; ++k) {
        const std::size_t fv = static_cast<std::size_t>(first + k);
        normals.append(fv < mesh->normalIds.size() ? mesh->normalIds[fv] : 0);
    }
    return MS::kSuccess;
}

MStatus MFnMesh::setFaceVertexNormals(const MFloatVectorArray& normals)
{
    MeshGeometry* mesh = meshOf(m_object);
    // One normal per face-vertex is expected, not one per vertex: a cube of six quads takes 24,
    // not 8.
    if (!mesh || static_cast<int>(normals.length()) != mesh->faceVertexCount())
        return MS::kInvalidParameter;
    mesh->normals.clear();
    mesh->normalIds.clear();
    for (unsigned int i = 0; i < normals.length(); ++i) {
        const MFloatVector n = normals[i].normal();
        mesh->normals.insert(mesh->normals.end(), {n.x, n.y, n.z});
        // Normals are not shared between corners after this call, so the ids simply count 0, 1, 2
        // and so on. The vectors are brought to unit length before they are stored.
        mesh->normalIds.push_back(static_cast<int>(i));
    }
    return MS::kSuccess;
}

MStatus MFnMesh::getUVSetNames(MStringArray& setNames) const
{
    if (std::optional<MStatus> injected = tovra_host::takeInjectedFailure("MFnMesh::getUVSetNames"))
        return *injected;
    const MeshGeometry* mesh = meshOf(m_object);
    if (!mesh)
        return MS::kFailure;
    setNames.clear();
    for (const MeshUvSet& set : mesh->uvSets)
        setNames.append(MString(set.name.c_str()));
    return MS::kSuccess;
}

MString MFnMesh::currentUVSetName(MStatus* status, int) const
{
    const MeshUvSet* set = findSet(meshOf(m_object), nullptr);
    return set ? answer(status, MS::kSuccess, MString(set->name.c_str())) : fail<MString>(status);
}

MString MFnMesh::createUVSetWithName(const MString& setName, MStatus* status)
{
    MeshGeometry* mesh = meshOf(m_object);
    if (!mesh || setName.length() == 0)
        return answer(status, MS::kInvalidParameter, MString());
    std::string name = setName.asChar();
    // A taken name gets a number, as the host does for node names.
    for (int n = 1; mesh->uvSet(name); ++n)
        name = std::string(setName.asChar()) + std::to_string(n);
    MeshUvSet set;
    set.name = name;
    mesh->uvSets.push_back(std::move(set));
    return answer(status, MS::kSuccess, MString(name.c_str()));
}

MStatus MFnMesh::setUVs(const MFloatArray& uArray, const MFloatArray& vArray, const MString* uvSet)
{
    MeshGeometry* mesh = meshOf(m_object);
    if (!mesh || uArray.length() != vArray.length())
        return MS::kInvalidParameter;
    // A first set is made when the caller names none and the mesh has none. A name that matches no
    // set is refused below instead of being created. The set is looked up after this step, as
    // adding a set can move the others in memory.
    if (mesh->uvSets.empty() && (uvSet == nullptr || uvSet->length() == 0))
        createUVSetWithName("map1");
    MeshUvSet* set = findSet(mesh, uvSet);
    if (!set)
        return MS::kInvalidParameter;
    set->u.assign(&uArray[0], &uArray[0] + uArray.length());
    set->v.assign(&vArray[0], &vArray[0] + vArray.length());
    return MS::kSuccess;
}

MStatus MFnMesh::getUVs(MFloatArray& uArray, MFloatArray& vArray, const MString* uvSet) const
{
    if (std::optional<MStatus> injected = tovra_host::takeInjectedFailure("MFnMesh::getUVs"))
        return *injected;
    const MeshUvSet* set = findSet(meshOf(m_object), uvSet);
    if (!set)
        return MS::kInvalidParameter;
    uArray = MFloatArray(set->u.data(), static_cast<unsigned int>(set->u.size()));
    vArray = MFloatArray(set->v.data(), static_cast<unsigned int>(set->v.size()));
    return MS::kSuccess;
}

MStatus MFnMesh::assignUVs(const MIntArray& uvCounts, const MIntArray& uvIds, const MString* uvSet)
{
    MeshGeometry* mesh = meshOf(m_object);
    MeshUvSet* set = findSet(mesh, uvSet);
    if (!set || static_cast<int>(uvCounts.length()) != mesh->polygonCount())
        return MS::kInvalidParameter;
    // A polygon's count is either its vertex count or 0 (no uvs on it).
    std::vector<int> ids;
    // Walks uvIds, which has entries for mapped polygons alone, while ids gets one entry per
    // face-vertex, with -1 for no uv. For polygons of 4 and 3 corners, uvCounts 0, 3 and uvIds 7,
    // 8, 9 give -1, -1, -1, -1, 7, 8, 9.
    unsigned int at = 0;
    for (int p = 0; p < mesh->polygonCount(); ++p) {
        const int n = mesh->counts[static_cast<std::size_t>(p)];
        const int c = uvCounts[static_cast<unsigned int>(p)];
        if (c != 0 && c != n)
            return MS::kInvalidParameter;
        for (int k = 0; k < n; ++k) {
            if (c == 0) {
                ids.push_back(-1);
                continue;
            }
            if (at >= uvIds.length())
                return MS::kInvalidParameter;
            ids.push_back(uvIds[at++]);
        }
    }
    // Stored at the end, so that a call refused halfway leaves the set's earlier assignment whole.
    set->ids = std::move(ids);
    return MS::kSuccess;
}

MStatus MFnMesh::getAssignedUVs(MIntArray& uvCounts, MIntArray& uvIds, const MString* uvSet) const
{
    if (std::optional<MStatus> injected = tovra_host::takeInjectedFailure("MFnMesh::getAssignedUVs"))
        return *injected;
    const MeshGeometry* mesh = meshOf(m_object);
    const MeshUvSet* set = findSet(mesh, uvSet);
    if (!set)
        return MS::kInvalidParameter;
    uvCounts.clear();
    uvIds.clear();
    const std::vector<int>& offsets = mesh->offsets();
    for (int p = 0; p < mesh->polygonCount(); ++p) {
        const int n = mesh->counts[static_cast<std::size_t>(p)];
        // The reverse of assignUVs: the entries -1, -1, -1, -1, 7, 8, 9 come back as counts 0, 3
        // and ids 7, 8, 9. A polygon counts as mapped if none of its corners lacks a uv; otherwise
        // it is reported with 0, and its remaining ids are left out. A set without assignments
        // reports 0 throughout.
        bool mapped = !set->ids.empty();
        for (int k = 0; mapped && k < n; ++k) {
            const std::size_t fv = static_cast<std::size_t>(offsets[static_cast<std::size_t>(p)] + k);
            mapped = fv < set->ids.size() && set->ids[fv] >= 0;
        }
        uvCounts.append(mapped ? n : 0);
        for (int k = 0; mapped && k < n; ++k)
            uvIds.append(set->ids[static_cast<std::size_t>(offsets[static_cast<std::size_t>(p)] + k)]);
    }
    return MS::kSuccess;
}

MStatus MFnMesh::getPolygonUVid(int polygonId, int vertexIndex, int& uvId, const MString* uvSet) const
{
    const MeshGeometry* mesh = meshOf(m_object);
    const MeshUvSet* set = findSet(mesh, uvSet);
    if (!set || !polygonInRange(mesh, polygonId) || vertexIndex < 0
        || vertexIndex >= mesh->counts[static_cast<std::size_t>(polygonId)])
        return MS::kInvalidParameter;
    const std::size_t fv = static_cast<std::size_t>(mesh->offsets()[static_cast<std::size_t>(polygonId)] + vertexIndex);
    // A valid corner without a uv answers kFailure, as against kInvalidParameter for a wrong
    // polygon, corner or set. uvId is not written in either case.
    if (fv >= set->ids.size() || set->ids[fv] < 0)
        return MS::kFailure;
    uvId = set->ids[fv];
    return MS::kSuccess;
}

MStatus MFnMesh::getTangents(MFloatVectorArray& tangents, MSpace::Space, const MString* uvSet) const
{
    if (std::optional<MStatus> injected = tovra_host::takeInjectedFailure("MFnMesh::getTangents"))
        return *injected;
    MeshGeometry* mesh = meshOf(m_object);
    const MeshUvSet* set = findSet(mesh, uvSet);
    if (!set)
        return MS::kInvalidParameter;
    // The tangents are computed from the mesh together with the set, so its normals have to be in
    // place first. The last argument of faceVertexTangents picks tangents here and binormals in
    // getBinormals.
    mesh->ensureNormals();
    tangents.clear();
    for (const auto& t : faceVertexTangents(*mesh, *set, false))
        tangents.append(MFloatVector(t[0], t[1], t[2]));
    return MS::kSuccess;
}

MStatus MFnMesh::getBinormals(MFloatVectorArray& binormals, MSpace::Space, const MString* uvSet) const
{
    MeshGeometry* mesh = meshOf(m_object);
    const MeshUvSet* set = findSet(mesh, uvSet);
    if (!set)
        return MS::kInvalidParameter;
    mesh->ensureNormals();
    binormals.clear();
    for (const auto& t : faceVertexTangents(*mesh, *set, true))
        binormals.append(MFloatVector(t[0], t[1], t[2]));
    return MS::kSuccess;
}

MStatus MFnMesh::getConnectedShaders(unsigned int instanceNumber, MObjectArray& shaders, MIntArray& indices) const
{
    shaders.clear();
    indices.clear();
    const MeshGeometry* mesh = meshOf(m_object);
    NodeData* node = nodeData(m_object);
    if (!mesh || !node)
        return MS::kFailure;
    indices.setLength(static_cast<unsigned int>(mesh->polygonCount()));
    // -1 stands for a face without a shader. A mesh lacking "instObjGroups" is no error and
    // returns with these values.
    for (unsigned int i = 0; i < indices.length(); ++i)
        indices[i] = -1;
    MStatus status;
    const MPlug groups = MFnDependencyNode(m_object).findPlug("instObjGroups", true, &status);
    if (!status)
        return MS::kSuccess;
    // Answers the position in shaders of the shading engine the plug leads to, adding it on first
    // sight, so two groups on one engine share an index. Connections to other kinds of sets are
    // passed over; -1 means that no shading engine was found.
    auto shaderIndex = [&](const MPlug& member) {
        MPlugArray destinations;
        member.connectedTo(destinations, false, true);
        for (unsigned int d = 0; d < destinations.length(); ++d) {
            const MObject set = destinations[d].node();
            if (!set.hasFn(MFn::kShadingEngine))
                continue;
            for (unsigned int s = 0; s < shaders.length(); ++s)
                if (shaders[s] == set)
                    return static_cast<int>(s);
            shaders.append(set);
            return static_cast<int>(shaders.length()) - 1;
        }
        return -1;
    };
    const MPlug instance = groups.elementByLogicalIndex(instanceNumber);
    const MPlug objectGroups = instance.child(0);
    // Faces in no group take the shading of the whole instance when it has
    // one (a scene file may keep both), else of a group that names no faces
    // (its component list not given), as the host's default group does.
    int rest = shaderIndex(instance);
    for (unsigned int e = 0; e < objectGroups.numElements(); ++e) {
        const MPlug group = objectGroups.elementByPhysicalIndex(e);
        const int index = shaderIndex(group);
        if (index < 0)
            continue;
        // Groups are walked by physical index, but their faces are filed under the logical one.
        // The two differ when the group numbers have gaps, so the logical index has to be used for
        // the lookup.
        auto faces = node->groupFaces.find({static_cast<int>(instanceNumber), static_cast<int>(group.logicalIndex())});
        if (faces == node->groupFaces.end() || faces->second.empty()) {
            if (rest < 0)
                rest = index;
            continue;
        }
        // Face numbers outside the mesh are skipped, as a group may list faces the present
        // geometry does not have. Where two groups name the same face, the later one wins.
        for (int f : faces->second)
            if (f >= 0 && f < static_cast<int>(indices.length()))
                indices[static_cast<unsigned int>(f)] = index;
    }
    if (rest >= 0)
        for (unsigned int i = 0; i < indices.length(); ++i)
            if (indices[i] < 0)
                indices[i] = rest;
    return MS::kSuccess;
}

MStatus MFnMesh::getSmoothMeshDisplayOptions(MMeshSmoothOptions& options) const
{
    if (!nodeData(m_object))
        return MS::kFailure;
    // One division stands when the node has no "smoothLevel".
    int divisions = 1;
    MStatus status;
    const MPlug plug = MFnDependencyNode(m_object).findPlug("smoothLevel", true, &status);
    if (status)
        plug.getValue(divisions);
    options.setDivisions(divisions);
    return MS::kSuccess;
}

MObject MFnMesh::generateSmoothMesh(const MObject& parentOrOwner, const MMeshSmoothOptions* options, MStatus* status)
{
    if (std::optional<MStatus> injected = tovra_host::takeInjectedFailure("MFnMesh::generateSmoothMesh"))
        return answer(status, *injected, MObject());
    const MeshGeometry* mesh = meshOf(m_object);
    if (!mesh || !mesh->consistent())
        return answer(status, MS::kFailure, MObject());
    // The node's own level is used when the caller gives no options. Mesh data has no node to ask,
    // so the call fails and fallback keeps the values it was constructed with.
    MMeshSmoothOptions fallback;
    getSmoothMeshDisplayOptions(fallback);
    // Held to 0 through 6, since the mesh is subdivided once per division: 9 becomes 6, and -2
    // becomes 0.
    const int divisions = std::clamp((options ? *options : fallback).divisions(), 0, 6);
    // Works on a copy, so the source mesh stays as it is, and with 0 divisions the result is still
    // a geometry of its own.
    auto smoothed = std::make_shared<MeshGeometry>(*mesh);
    for (int i = 0; i < divisions; ++i)
        *smoothed = subdivide(*smoothed);
    if (!parentOrOwner.isNull() && parentOrOwner.hasFn(MFn::kMeshData)) {
        Access::record(parentOrOwner)->mesh = smoothed;
        return answer(status, MS::kSuccess, newMeshObject(smoothed));
    }
    if (!parentOrOwner.isNull() && !parentOrOwner.hasFn(MFn::kTransform))
        return answer(status, MS::kInvalidParameter, MObject());
    MStatus made;
    MObject node = createNodeOfType("mesh", std::string(), parentOrOwner, &made);
    if (!made)
        return answer(status, made, MObject());
    // The function set stays on the source mesh, and the new shape is returned even when no parent
    // was given, unlike in create.
    Access::record(node)->mesh = smoothed;
    return answer(status, MS::kSuccess, node);
}

// --- MItMeshPolygon -------------------------------------------------------------------------------

MItMeshPolygon::MItMeshPolygon(const MObject& polyObject, MStatus* status) : m_mesh(polyObject)
{
    const MeshGeometry* mesh = meshOf(polyObject);
    if (!mesh) {
        // With a null mesh and no polygons, the iterator is done at once and count() reports
        // kFailure.
        m_mesh = MObject();
        if (status)
            *status = MS::kInvalidParameter;
        return;
    }
    // The polygon ids are listed at construction; later calls step through this list, while the
    // vertices are read from the mesh at the time of the call.
    for (int p = 0; p < mesh->polygonCount(); ++p)
        m_polygons.push_back(p);
    if (status)
        *status = MS::kSuccess;
}

MItMeshPolygon::MItMeshPolygon(const MDagPath& polyObject, const MObject& component, MStatus* status)
    : MItMeshPolygon(polyObject.node(), status)
{
    // The first constructor has already listed the whole mesh, which is what a null component asks
    // for.
    if (m_mesh.isNull() || component.isNull())
        return;
    const Record* r = Access::record(component);
    if (!component.hasFn(MFn::kMeshPolygonComponent)) {
        if (status)
            *status = MS::kInvalidParameter;
        m_polygons.clear();
        return;
    }
    // The list still runs over the whole mesh here, so its size is the polygon count that the ids
    // are checked against. Ids outside it are dropped; the rest keep the component's order.
    std::vector<int> chosen;
    for (int e : r->elements)
        if (e >= 0 && e < static_cast<int>(m_polygons.size()))
            chosen.push_back(e);
    m_polygons = std::move(chosen);
}

bool MItMeshPolygon::isDone(MStatus* status) const { return answer(status, MS::kSuccess, m_at >= m_polygons.size()); }

MStatus MItMeshPolygon::next()
{
    // Stays at the end once there, and still answers kSuccess; isDone() is what ends a loop.
    if (m_at < m_polygons.size())
        ++m_at;
    return MS::kSuccess;
}

MStatus MItMeshPolygon::reset()
{
    m_at = 0;
    return MS::kSuccess;
}

unsigned int MItMeshPolygon::index(MStatus* status) const
{
    // m_at is a place in the list, not a polygon id: over polygons 5 and 2, the second step
    // answers 2. Past the end the answer is 0 with kFailure, so the status has to be checked, as 0
    // is a valid id too.
    if (m_at >= m_polygons.size())
        return answer(status, MS::kFailure, 0u);
    return answer(status, MS::kSuccess, static_cast<unsigned int>(m_polygons[m_at]));
}

int MItMeshPolygon::count(MStatus* status) const
{
    // Counts the polygons the iterator covers, wherever it stands at the moment.
    return answer(status, m_mesh.isNull() ? MS::kFailure : MS::kSuccess, static_cast<int>(m_polygons.size()));
}

unsigned int MItMeshPolygon::polygonVertexCount(MStatus* status) const
{
    MStatus s;
    const unsigned int polygon = index(&s);
    if (!s)
        return answer(status, s, 0u);
    return static_cast<unsigned int>(MFnMesh(m_mesh).polygonVertexCount(static_cast<int>(polygon), status));
}

MStatus MItMeshPolygon::getVertices(MIntArray& vertices) const
{
    MStatus s;
    const unsigned int polygon = index(&s);
    return s ? MFnMesh(m_mesh).getPolygonVertices(static_cast<int>(polygon), vertices) : s;
}

int MItMeshPolygon::vertexIndex(int index, MStatus* status) const
{
    // Here index is the corner's place within the current polygon and hides the method of that
    // name; the current polygon is found through getVertices, whose status is passed on when the
    // iterator is done.
    MIntArray vertices;
    const MStatus s = getVertices(vertices);
    if (!s || index < 0 || index >= static_cast<int>(vertices.length()))
        return answer(status, s ? MStatus(MS::kInvalidParameter) : s, 0);
    return answer(status, MS::kSuccess, vertices[static_cast<unsigned int>(index)]);
}

MStatus MItMeshPolygon::numTriangles(int& triangleCount) const
{
    MStatus s;
    const unsigned int n = polygonVertexCount(&s);
    // Agrees with the fan in MFnMesh: a quad gives 2, and fewer than three corners give 0. Past
    // the end, triangleCount is not written.
    if (s)
        triangleCount = n >= 3 ? static_cast<int>(n) - 2 : 0;
    return s;
}
