// NURBS and subdivision surface shapes: their data behind the shapes and
// creators, and the function sets.
#include "scene/surfaces.h"

#include "core/detail.h"
#include "core/host_state.h"
#include "scene/scene.h"

#include "tovra_host/host.h"

#include <maya/MFnDependencyNode.h>
#include <maya/MFnNurbsSurface.h>
#include <maya/MFnSubd.h>
#include <maya/MGlobal.h>
#include <maya/MPlugArray.h>

#include <algorithm>
#include <sstream>

using namespace tovra_host::detail;

namespace tovra_host::detail {

namespace {

// The fallback is what comes back when the node has no such attribute, so callers can read a
// creator without first asking what it offers.
double number(const MObject& node, const char* attribute, double fallback)
{
    MStatus status;
    const MPlug plug = MFnDependencyNode(node).findPlug(attribute, true, &status);
    double value = fallback;
    if (status)
        plug.getValue(value);
    return value;
}

// The node feeding the attribute, if any.
MObject sourceOf(const MObject& node, const char* attribute)
{
    MStatus status;
    const MPlug in = MFnDependencyNode(node).findPlug(attribute, true, &status);
    if (!status)
        return MObject();
    MPlugArray sources;
    // Only the incoming side is asked for (true, false), so nodes that read this attribute are not
    // mistaken for its source. A plug has at most one incoming connection, which is why the first
    // entry is enough.
    in.connectedTo(sources, true, false);
    return sources.length() ? sources[0].node() : MObject();
}

// The creator's surface and the text of the values it was made from; an
// empty text for a node that is no NURBS creator.
std::pair<std::string, NurbsGeometry> fromCreator(const MObject& creator, bool build)
{
    // Collects every value read as text. With build false only this text is made, which lets
    // nurbsOf compare creators without paying for a surface.
    std::ostringstream key;
    // 17 significant digits tell any two different doubles apart. At the stream's usual six, a
    // radius changed from 1.0 to 1.0000001 would give the same text and the old surface would be
    // kept.
    key.precision(17);
    const std::string type = Access::record(creator)->typeName;
    // Reads a value and records it in one step. A value that shapes the surface but is read around
    // this lambda would be absent from the key, and a change to it would go unnoticed.
    auto n = [&](const char* attribute, double fallback) {
        const double v = number(creator, attribute, fallback);
        key << attribute << '=' << v << ';';
        return v;
    };
    // Counts are held to what the host's creators accept.
    auto count = [&](const char* attribute, double fallback) {
        // The key has the value as read, before the limits are applied: sections of 0 and of 1
        // give different texts but the same count of 1. The cast drops fractions, so 4.7 becomes
        // 4.
        return static_cast<int>(std::clamp(n(attribute, fallback), 1.0, double(kMaxCreatorSubdivisions)));
    };
    NurbsGeometry surface;
    if (type == "makeNurbSphere") {
        // The type name goes first so that two kinds of creator cannot share a key. A default
        // sphere reads "makeNurbSphere:radius=1;sections=8;spans=4;".
        key << type << ':';
        const double r = n("radius", 1.0);
        const int sections = count("sections", 8), spans = count("spans", 4);
        if (build)
            surface = makeNurbsSphere(r, sections, spans);
    } else if (type == "makeNurbPlane") {
        key << type << ':';
        const double w = n("width", 1.0), ratio = n("lengthRatio", 1.0);
        const int u = count("patchesU", 1), v = count("patchesV", 1), degree = count("degree", 3);
        if (build)
            surface = makeNurbsPlane(w, ratio, u, v, degree);
    }
    return {key.str(), std::move(surface)};
}

} // namespace

// Looks for the shape in a fixed order: a data object's own geometry, a creator on "create",
// another surface on "create", and last whatever the node already holds. The pointer belongs to
// the record, so it lasts only until the record's geometry is replaced; callers use it at once and
// do not store it.
NurbsGeometry* nurbsOf(const MObject& object)
{
    Record* r = Access::record(object);
    if (!r || !object.hasFn(MFn::kNurbsSurface))
        return nullptr;
    // A record without a node is surface data. It has no plugs to follow, and its pointer may be
    // null if no geometry was given.
    if (!r->node)
        return r->nurbs.get();
    const MObject source = sourceOf(object, "create");
    if (!source.isNull()) {
        // Made again only when the creator's values changed, so that raw
        // pointers handed out stay valid between the calls of one reader.
        const std::string key = fromCreator(source, false).first;
        // An empty key means the source is not one of the two NURBS creators, so the search goes
        // on to the next possibility.
        if (!key.empty()) {
            // The first test covers a shape that has not been made yet, the second a creator whose
            // values, or whose kind, differ from those of the last build.
            if (!r->nurbs || r->nurbsSource != key) {
                // A new object replaces the old one instead of being written into it, so anyone
                // else sharing the previous geometry keeps it unchanged.
                r->nurbs = std::make_shared<NurbsGeometry>(fromCreator(source, true).second);
                r->nurbsSource = key;
            }
            return r->nurbs.get();
        }
        // The comparison with the object itself stops a surface wired to its own input from
        // calling this function for itself without end.
        if (source.hasFn(MFn::kNurbsSurface) && source != object) {
            // A surface fed by another takes its shape.
            if (const NurbsGeometry* upstream = nurbsOf(source)) {
                r->nurbs = std::make_shared<NurbsGeometry>(*upstream);
                // This marker has no colon, which every creator key has, so the two cannot match.
                // Connecting a creator later therefore forces a build.
                r->nurbsSource = "nurbsSurface";
                return r->nurbs.get();
            }
        }
    }
    // A node with nothing feeding it keeps its last geometry, so a shape outlives the removal of
    // its creator. One that had none gets an empty surface: its counts are zero and its knot lists
    // empty, which is why code that evaluates it asks fault() first.
    if (!r->nurbs)
        r->nurbs = std::make_shared<NurbsGeometry>();
    return r->nurbs.get();
}

// The pointer is borrowed either from the feeding mesh or from this shape's record. Callers that
// want to change the cage have to copy it, as MFnSubd::tesselate does.
const MeshGeometry* subdivCageOf(const MObject& object)
{
    Record* r = Access::record(object);
    if (!r || !object.hasFn(MFn::kSubdiv))
        return nullptr;
    const MObject creator = sourceOf(object, "create");
    if (!creator.isNull() && Access::record(creator)->typeName == "polyToSubdiv") {
        const MObject mesh = sourceOf(creator, "inMesh");
        if (!mesh.isNull() && mesh.hasFn(MFn::kMesh))
            return meshOf(mesh);
        // With the creator present but no mesh feeding it, the shape's own mesh is not used in its
        // place: the creator decides, and there is no cage.
        return nullptr;
    }
    return r->mesh.get();
}

} // namespace tovra_host::detail

namespace {

// Hands the polygons to the owner asked for: mesh data keeps them, a
// transform (or nothing) gets a new mesh node holding them.
MObject deliverMesh(std::shared_ptr<MeshGeometry> mesh, const MObject& parentOrOwner, MStatus* status)
{
    if (!parentOrOwner.isNull() && parentOrOwner.hasFn(MFn::kMeshData)) {
        // Copied, not moved, because the same pointer is needed again on the next line for the
        // object that is returned.
        Access::record(parentOrOwner)->mesh = mesh;
        return answer(status, MS::kSuccess, newMeshObject(mesh));
    }
    // Checked before the node is made, so a refused parent leaves no stray mesh in the scene. A
    // null parent passes and is handed on to createNodeOfType.
    if (!parentOrOwner.isNull() && !parentOrOwner.hasFn(MFn::kTransform))
        return answer(status, MS::kInvalidParameter, MObject());
    MStatus made;
    MObject node = createNodeOfType("mesh", std::string(), parentOrOwner, &made);
    if (!made)
        return answer(status, made, MObject());
    Access::record(node)->mesh = std::move(mesh);
    return answer(status, MS::kSuccess, node);
}

// The way back from the stored numbers to the enumeration; create does the opposite. Any number
// other than 1 or 2 reads as open.
MFnNurbsSurface::Form formOf(int form)
{
    return form == 1 ? MFnNurbsSurface::kClosed : form == 2 ? MFnNurbsSurface::kPeriodic : MFnNurbsSurface::kOpen;
}

template <typename T>
T fail(MStatus* status, T value = T())
{
    if (status)
        *status = MS::kFailure;
    return value;
}

} // namespace

// --- MFnNurbsSurface -----------------------------------------------------------------------------

MFnNurbsSurface::MFnNurbsSurface(const MObject& object, MStatus* status)
{
    // The status is optional, so the outcome is kept in a local first. A call from a constructor
    // runs this class's own setObject, even when the object being built is of a derived class.
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnNurbsSurface::MFnNurbsSurface(const MDagPath& path, MStatus* status)
{
    const MStatus s = setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnNurbsSurface::type() const { return MFn::kNurbsSurface; }

MStatus MFnNurbsSurface::setObject(const MObject& object)
{
    // Tested before the base class sees the object, so a refused one leaves the function set
    // attached to whatever it had before.
    if (object.isNull() || !object.hasFn(MFn::kNurbsSurface))
        return MS::kInvalidParameter;
    return MFnDagNode::setObject(object);
}

MStatus MFnNurbsSurface::setObject(const MDagPath& path)
{
    if (!path.hasFn(MFn::kNurbsSurface))
        return MS::kInvalidParameter;
    return MFnDagNode::setObject(path);
}

// The whole surface is assembled and checked before a node is made, so bad input costs nothing in
// the scene. On success the function set is attached to the new shape and can be queried straight
// away.
MObject MFnNurbsSurface::create(const MPointArray& controlVertices, const MDoubleArray& uKnotSequences,
    const MDoubleArray& vKnotSequences, unsigned int degreeInU, unsigned int degreeInV, Form formU, Form formV,
    bool createRational, const MObject& parent, MStatus* status)
{
    checkMainThread("MFnNurbsSurface::create");
    auto surface = std::make_shared<NurbsGeometry>();
    surface->degreeU = static_cast<int>(degreeInU);
    surface->degreeV = static_cast<int>(degreeInV);
    // Anything but closed or periodic turns into 0 here, kInvalid included, so the check further
    // down has to look at the arguments and not at these stored numbers.
    surface->formU = formU == kClosed ? 1 : formU == kPeriodic ? 2 : 0;
    surface->formV = formV == kClosed ? 1 : formV == kPeriodic ? 2 : 0;
    surface->rational = createRational;
    for (unsigned int i = 0; i < uKnotSequences.length(); ++i)
        surface->knotsU.push_back(uKnotSequences[i]);
    for (unsigned int i = 0; i < vKnotSequences.length(); ++i)
        surface->knotsV.push_back(vKnotSequences[i]);
    // Turns round the rule knots = CVs + degree - 1: six knots at degree 3 give 6 - 3 + 1 = 4
    // control vertices. Both sides are cast first because unsigned arithmetic would wrap for a
    // short list; one knot at degree 3 gives -1 instead of a huge count.
    surface->cvsU = static_cast<int>(uKnotSequences.length()) - static_cast<int>(degreeInU) + 1;
    surface->cvsV = static_cast<int>(vKnotSequences.length()) - static_cast<int>(degreeInV) + 1;
    // The order is taken over as it comes, so the caller's array has to run through v fastest,
    // matching the layout of NurbsGeometry.
    for (unsigned int i = 0; i < controlVertices.length(); ++i) {
        const MPoint& p = controlVertices[i];
        // A weight passed for a non-rational surface is dropped, which keeps the rule that such a
        // surface has weight 1 throughout.
        surface->cvs.push_back({p.x, p.y, p.z, createRational ? p.w : 1.0});
    }
    const std::string fault = surface->fault();
    if (!fault.empty() || formU == kInvalid || formU >= kLast || formV == kInvalid || formV >= kLast)
        return answer(status, MS::kInvalidParameter, MObject());
    if (!parent.isNull() && !parent.hasFn(MFn::kTransform))
        return answer(status, MS::kInvalidParameter, MObject());
    MStatus made;
    MObject node = createNodeOfType("nurbsSurface", std::string(), parent, &made);
    if (!made)
        return answer(status, made, MObject());
    Access::record(node)->nurbs = std::move(surface);
    // Set directly, since the type is already known from the line that made the node.
    m_object = node;
    return answer(status, MS::kSuccess, node);
}

// Like the queries after it, this goes through nurbsOf on each call, so it reflects the creator's
// present values and may build the surface on the way.
int MFnNurbsSurface::numCVsInU(MStatus* status) const
{
    const NurbsGeometry* s = nurbsOf(m_object);
    return s ? answer(status, MS::kSuccess, s->cvsU) : fail(status, 0);
}
int MFnNurbsSurface::numCVsInV(MStatus* status) const
{
    const NurbsGeometry* s = nurbsOf(m_object);
    return s ? answer(status, MS::kSuccess, s->cvsV) : fail(status, 0);
}
// Counts the host's shortened list: a direction with 4 control vertices at degree 3 has 4 + 3 - 1
// = 6 knots, not the 8 of the textbook form.
int MFnNurbsSurface::numKnotsInU(MStatus* status) const
{
    const NurbsGeometry* s = nurbsOf(m_object);
    return s ? answer(status, MS::kSuccess, static_cast<int>(s->knotsU.size())) : fail(status, 0);
}
int MFnNurbsSurface::numKnotsInV(MStatus* status) const
{
    const NurbsGeometry* s = nurbsOf(m_object);
    return s ? answer(status, MS::kSuccess, static_cast<int>(s->knotsV.size())) : fail(status, 0);
}
// Four control vertices at degree 3 make one span, seven make four. An empty surface would give 0
// - 3 = -3, hence the floor at zero.
int MFnNurbsSurface::numSpansInU(MStatus* status) const
{
    const NurbsGeometry* s = nurbsOf(m_object);
    return s ? answer(status, MS::kSuccess, std::max(s->cvsU - s->degreeU, 0)) : fail(status, 0);
}
int MFnNurbsSurface::numSpansInV(MStatus* status) const
{
    const NurbsGeometry* s = nurbsOf(m_object);
    return s ? answer(status, MS::kSuccess, std::max(s->cvsV - s->degreeV, 0)) : fail(status, 0);
}
int MFnNurbsSurface::degreeU(MStatus* status) const
{
    const NurbsGeometry* s = nurbsOf(m_object);
    return s ? answer(status, MS::kSuccess, s->degreeU) : fail(status, 0);
}
int MFnNurbsSurface::degreeV(MStatus* status) const
{
    const NurbsGeometry* s = nurbsOf(m_object);
    return s ? answer(status, MS::kSuccess, s->degreeV) : fail(status, 0);
}
// Failure gives kInvalid, because open is a proper answer and could not be told from an error by a
// caller that passes no status.
MFnNurbsSurface::Form MFnNurbsSurface::formInU(MStatus* status) const
{
    const NurbsGeometry* s = nurbsOf(m_object);
    return s ? answer(status, MS::kSuccess, formOf(s->formU)) : fail(status, kInvalid);
}
MFnNurbsSurface::Form MFnNurbsSurface::formInV(MStatus* status) const
{
    const NurbsGeometry* s = nurbsOf(m_object);
    return s ? answer(status, MS::kSuccess, formOf(s->formV)) : fail(status, kInvalid);
}
bool MFnNurbsSurface::isRational(MStatus* status) const
{
    const NurbsGeometry* s = nurbsOf(m_object);
    return s ? answer(status, MS::kSuccess, s->rational) : fail(status, false);
}

MStatus MFnNurbsSurface::getCVs(MPointArray& cvs, MSpace::Space) const
{
    const NurbsGeometry* s = nurbsOf(m_object);
    if (!s)
        return MS::kFailure;
    // Cleared only once the surface is found, so on failure the caller's array keeps its contents.
    // The points then follow in stored order, v fastest, with the weight as w.
    cvs.clear();
    for (const auto& cv : s->cvs)
        cvs.append(MPoint(cv[0], cv[1], cv[2], cv[3]));
    return MS::kSuccess;
}

MStatus MFnNurbsSurface::getKnotsInU(MDoubleArray& knots) const
{
    const NurbsGeometry* s = nurbsOf(m_object);
    if (!s)
        return MS::kFailure;
    knots.clear();
    for (double k : s->knotsU)
        knots.append(k);
    return MS::kSuccess;
}

MStatus MFnNurbsSurface::getKnotsInV(MDoubleArray& knots) const
{
    const NurbsGeometry* s = nurbsOf(m_object);
    if (!s)
        return MS::kFailure;
    knots.clear();
    for (double k : s->knotsV)
        knots.append(k);
    return MS::kSuccess;
}

MStatus MFnNurbsSurface::getKnotDomain(double& startU, double& endU, double& startV, double& endV) const
{
    const NurbsGeometry* s = nurbsOf(m_object);
    // startU and its companions index the knot lists without checking, so an empty or inconsistent
    // surface must be turned away here.
    if (!s || !s->fault().empty())
        return MS::kFailure;
    // For one cubic patch with knots 0 0 0 1 1 1, the start is entry 3 - 1 = 2, which is 0, and
    // the end is entry 4 - 1 = 3, which is 1.
    startU = s->startU();
    endU = s->endU();
    startV = s->startV();
    endV = s->endV();
    return MS::kSuccess;
}

MStatus MFnNurbsSurface::getPointAtParam(double u, double v, MPoint& point, MSpace::Space) const
{
    const NurbsGeometry* s = nurbsOf(m_object);
    if (!s || !s->fault().empty())
        return MS::kFailure;
    // Parameters outside the range are held to it by the evaluation, so they give a point on the
    // border and not an error.
    const SurfaceSample sample = evaluateSurface(*s, u, v);
    point = MPoint(sample.point[0], sample.point[1], sample.point[2]);
    return MS::kSuccess;
}

MVector MFnNurbsSurface::normal(double u, double v, MSpace::Space, MStatus* status) const
{
    const NurbsGeometry* s = nurbsOf(m_object);
    // Unlike the plain counts, this needs a surface that can be evaluated; otherwise the caller
    // gets the zero vector along with the failure.
    if (!s || !s->fault().empty())
        return fail(status, MVector());
    const SurfaceSample sample = evaluateSurface(*s, u, v);
    return answer(status, MS::kSuccess, MVector(sample.normal[0], sample.normal[1], sample.normal[2]));
}

MObject MFnNurbsSurface::tesselate(const MTesselationParams& parameters, const MObject& parentOrOwner, MStatus* status)
{
    // Asked first, so an injected failure is reported whatever state the surface is in.
    if (std::optional<MStatus> injected = tovra_host::takeInjectedFailure("MFnNurbsSurface::tesselate"))
        return answer(status, *injected, MObject());
    const NurbsGeometry* s = nurbsOf(m_object);
    if (!s)
        return answer(status, MS::kInvalidParameter, MObject());
    TessellationSettings settings;
    settings.format = parameters.formatType();
    settings.output = parameters.outputType();
    // The isoparm types count only in the general format. The others use equal steps within each
    // knot span, where a number of 3 on a direction with four spans gives 12 steps.
    settings.isoparmU = parameters.formatType() == MTesselationParams::kGeneralFormat
                            ? parameters.uIsoparmType()
                            : MTesselationParams::kSpanEquiSpaced;
    settings.isoparmV = parameters.formatType() == MTesselationParams::kGeneralFormat
                            ? parameters.vIsoparmType()
                            : MTesselationParams::kSpanEquiSpaced;
    settings.numberU = parameters.uNumber();
    settings.numberV = parameters.vNumber();
    settings.edgeSwap = parameters.subdivisionFlag(MTesselationParams::kUseTriangleEdgeSwapping);
    auto mesh = std::make_shared<MeshGeometry>();
    std::string error;
    // Fails for an unsound surface, including the empty one nurbsOf gives a bare node, and for a
    // grid over the vertex limit. The text in error names which.
    if (!tessellateSurface(*s, settings, *mesh, error)) {
        // The host says why in its own output, as it does for a failed evaluation.
        const Record* r = Access::record(m_object);
        MGlobal::displayWarning(MString(("The NURBS surface " + (r ? r->name : std::string()) + " cannot be tessellated: "
            + error + ".").c_str()));
        return answer(status, MS::kFailure, MObject());
    }
    return deliverMesh(std::move(mesh), parentOrOwner, status);
}

// --- MFnSubd -------------------------------------------------------------------------------------

MFnSubd::MFnSubd(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnSubd::MFnSubd(const MDagPath& path, MStatus* status)
{
    const MStatus s = setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnSubd::type() const { return MFn::kSubdiv; }

MStatus MFnSubd::setObject(const MObject& object)
{
    if (object.isNull() || !object.hasFn(MFn::kSubdiv))
        return MS::kInvalidParameter;
    return MFnDagNode::setObject(object);
}

MStatus MFnSubd::setObject(const MDagPath& path)
{
    if (!path.hasFn(MFn::kSubdiv))
        return MS::kInvalidParameter;
    return MFnDagNode::setObject(path);
}

// Counts the cage as it stands before refinement, so the result does not depend on any
// tessellation depth.
int MFnSubd::vertexBaseMeshCount(MStatus* status) const
{
    const MeshGeometry* cage = subdivCageOf(m_object);
    return cage ? answer(status, MS::kSuccess, cage->vertexCount()) : fail(status, 0);
}

int MFnSubd::polygonBaseMeshCount(MStatus* status) const
{
    const MeshGeometry* cage = subdivCageOf(m_object);
    return cage ? answer(status, MS::kSuccess, cage->polygonCount()) : fail(status, 0);
}

MObject MFnSubd::tesselate(bool, int depth, int, const MObject& parentOrOwner, MStatus* status)
{
    if (std::optional<MStatus> injected = tovra_host::takeInjectedFailure("MFnSubd::tesselate"))
        return answer(status, *injected, MObject());
    const MeshGeometry* cage = subdivCageOf(m_object);
    // refineCage needs a consistent cage, and a cage without polygons would give an empty mesh, so
    // both end here.
    if (!cage || !cage->consistent() || cage->polygonCount() == 0)
        return answer(status, MS::kFailure, MObject());
    // Each level has four times the faces of the one before: six are plenty,
    // and a huge cage is refused before anything is made.
    const int levels = std::clamp(depth, 0, 6);
    // The first refinement makes one quad per polygon corner, and each later one splits a quad
    // into four. A cube has 6 faces and 24 corners: level 0 gives 6, level 1 gives 24, level 2
    // gives 96. The loop starts at 1 because the first level is already counted.
    long long faces = levels == 0 ? cage->polygonCount() : cage->faceVertexCount();
    for (int level = 1; level < levels; ++level)
        faces *= 4;
    if (faces > kMaxTessellationFaces) {
        const Record* r = Access::record(m_object);
        MGlobal::displayWarning(MString(("The subdivision surface " + (r ? r->name : std::string())
            + " cannot be tessellated: level " + std::to_string(levels) + " would make " + std::to_string(faces)
            + " polygons (at most " + std::to_string(kMaxTessellationFaces) + ").")
                                            .c_str()));
        return answer(status, MS::kFailure, MObject());
    }
    // Works on a copy, because the cage belongs to the mesh or shape it was borrowed from.
    auto mesh = std::make_shared<MeshGeometry>(*cage);
    for (int level = 0; level < levels; ++level)
        *mesh = refineCage(*mesh);
    // Left until the last level is done, as normals are wanted for the final polygons only.
    mesh->ensureNormals();
    return deliverMesh(std::move(mesh), parentOrOwner, status);
}

// --- Host-side interface -------------------------------------------------------------------------

namespace tovra_host {

MStatus setNurbsSurface(const MObject& shape, const NurbsSurfaceDescription& description)
{
    detail::checkMainThread("tovra_host::setNurbsSurface");
    detail::Record* r = detail::Access::record(shape);
    // Only shapes in the scene are accepted; surface data, whose record has no node, is refused.
    if (!r || !r->node || !shape.hasFn(MFn::kNurbsSurface))
        return MS::kInvalidParameter;
    // Filled before the lock is taken, so the scene is held only for the swap. The description is
    // not checked here: evaluation and tessellation test the surface when they use it.
    auto surface = std::make_shared<detail::NurbsGeometry>();
    surface->degreeU = description.degreeU;
    surface->degreeV = description.degreeV;
    surface->formU = description.formU;
    surface->formV = description.formV;
    surface->rational = description.rational;
    surface->cvsU = description.cvsU;
    surface->cvsV = description.cvsV;
    surface->knotsU = description.knotsU;
    surface->knotsV = description.knotsV;
    surface->cvs = description.cvs;
    std::lock_guard lock(detail::scene().mutex);
    r->nurbs = std::move(surface);
    // With the key empty, a creator connected to "create" no longer matches, and the next nurbsOf
    // builds its surface over this one. The given surface stays in use only on a shape that
    // nothing feeds.
    r->nurbsSource.clear();
    return MS::kSuccess;
}

} // namespace tovra_host
