/*
 * Brings a mesh's arrays up to date with its scene node. The node's buffers are first wrapped as
 * typed views and hashed, then the options are read and compared with those of the previous build,
 * which yields the due flags. From there control takes one of four ways: the grid build, a
 * delegate shape fitted to the points, the node's buffers as they are, or a partial redo that
 * subdivides, then displaces, then smooths normals. Running out of memory in one of those passes
 * is logged and does not fail the build. The comparison works only if the old options are saved
 * before the new ones are read.
 */
#include "engine/geometry/mesh_build.h"

#include <algorithm>
#include <cmath>

#include <ox/log.h>

#include "engine/geometry/displacement.h"
#include "engine/geometry/height_grid.h"
#include "engine/geometry/render_as.h"
#include "engine/geometry/shading_frame.h"
#include "engine/geometry/smooth_normals.h"
#include "engine/geometry/subdivision.h"
#include "engine/runtime/thread_services.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

// The smoothing pass groups faces whose normals differ by less than the
// angle; the margin keeps faces at exactly the angle together.
constexpr float kAngleMargin = 1e-4f;
constexpr double kDegreesToRadians = 0.017453292519943295;
// 40 degrees, the angle of every mode but "recompute".
constexpr float kDefaultSmoothAngle = 0.6981317f;

// Compares without regard to case; a string without a buffer counts as empty text.
bool sameText(const String& a, const char* b) { return String::compareNoCase(a.buf() ? a.buf() : "", b) == 0; }

// An empty Input stands for anything missing, so lookups can be chained without checks: a node
// without "steps" ends as an empty BufRef in bufferOf and as 0 in inputHash.
sdk::Input inputOf(const sdk::Node& node, const char* name)
{
    const String key(name);
    if (!node || !node.hasInput(key))
        return sdk::Input();
    return node.input(key);
}

sdk::Input memberOf(const sdk::Input& parent, const char* name)
{
    const String key(name);
    if (!parent || !parent.hasInput(key))
        return sdk::Input();
    return parent.input(key);
}

u64 inputHash(const sdk::Input& input) { return input ? input.hash() : 0; }

BufRef bufferOf(const sdk::Input& input) { return input ? input.asBuffer() : BufRef(); }

// A member of a subdivision source: a node input holds a subdivision node,
// an object input holds the members itself.
sdk::Input sourceMember(const sdk::Input& source, const char* name)
{
    if (!source)
        return sdk::Input();
    if (source.isNode())
        return inputOf(source.asNode(), name);
    return memberOf(source, name);
}

sdk::Node settingsOf(const sdk::Node& node)
{
    if (!node)
        return sdk::Node();
    sdk::Scene scene = node.scene();
    return scene ? scene.settings() : sdk::Node();
}

// The settings of the scene an input belongs to (through the node it holds,
// or the node that owns it).
sdk::Node settingsOfInput(const sdk::Input& input)
{
    if (!input)
        return sdk::Node();
    if (input.isNode()) {
        const sdk::Node held = input.asNode();
        if (held)
            return settingsOf(held);
    }
    // Reached as well when the input is of node type but holds no node; the owner of the input
    // then decides the scene.
    return settingsOf(input.node());
}

// Element size of a data type in bytes, 0 for none.
u64 sizeOf(DataType type) { return dataTypeSize(type); }

// The text lives in one string per thread, so the pointer holds only until the next call on the
// same thread. Two names in one log call would both show the later one.
const char* nodeName(const sdk::Node& node)
{
    static thread_local String name;
    name = node ? node.name() : String();
    return name.buf() ? name.buf() : "";
}

// The negated test also catches a NaN length, so a zero-area or broken triangle gives (0, 0, 1)
// and never a division by zero.
math::Vec3f unitTriangleNormal(const math::Vec3f& a, const math::Vec3f& b, const math::Vec3f& c)
{
    const math::Vec3f n = math::cross(b - a, c - a);
    const float l = math::length(n);
    if (!(l >= 1e-24f))
        return math::Vec3f(0.0f, 0.0f, 1.0f);
    return n * (1.0f / l);
}

// safeNormalize of the sum of the triangles' unit normals.
math::Vec3f meanNormal(const Mesh& mesh, const Vector<math::Vec3u>& triangles)
{
    // Each triangle adds a vector of length 1 whatever its area, so a sliver weighs as much as a
    // large face. Triangles that index past the points are skipped; if the sum is zero,
    // safeNormalize answers (1, 0, 0).
    math::Vec3f sum(0.0f, 0.0f, 0.0f);
    const u64 P = mesh._vVertices.size();
    for (const math::Vec3u& t : triangles) {
        if (t.x >= P || t.y >= P || t.z >= P)
            continue;
        sum = sum + unitTriangleNormal(mesh._vVertices[t.x], mesh._vVertices[t.y], mesh._vVertices[t.z]);
    }
    return safeNormalize(sum);
}

// Needs at least one point, since it divides by their number; both frame functions check this
// before calling. The sum is in double so that many points, or points far from the origin, do not
// lose precision.
math::Vec3f meanPoint(const Mesh& mesh)
{
    math::Vec3d sum(0.0, 0.0, 0.0);
    for (const math::Vec3f& p : mesh._vVertices)
        sum = sum + math::Vec3d(p.x, p.y, p.z);
    const double k = 1.0 / double(mesh._vVertices.size());
    return math::Vec3f(float(sum.x * k), float(sum.y * k), float(sum.z * k));
}

// Rows 0 to 2 hold the axes and row 3 the origin, with (0, 0, 0, 1) as the last column. This is
// the row-vector layout, where the translation is the bottom row.
void writeFrame(math::MatT<4, double>& m, const ShadingFrame& f, const math::Vec3f& n, const math::Vec3f& c)
{
    const math::Vec3f rows[4] = {f.tangent, f.bitangent, n, c};
    for (int r = 0; r < 4; ++r) {
        m(r, 0) = rows[r].x;
        m(r, 1) = rows[r].y;
        m(r, 2) = rows[r].z;
        m(r, 3) = r == 3 ? 1.0 : 0.0;
    }
}

} // namespace

// ---- buffer views --------------------------------------------------------------

BufRef bufferAsType(const BufRef& buffer, DataType expected)
{
    const u64 want = sizeOf(expected);
    const u64 have = buffer.typeSize();
    // An unusable buffer still gives a view of the expected type, with a null pointer and no
    // elements, so callers need to look only at the count.
    if (buffer.ptr == nullptr || buffer.count == 0 || buffer.type == DataType::Null || want == 0 || have == 0)
        return BufRef(nullptr, expected, 0);
    BufRef view = buffer;
    view.takeOwnership = false;
    view.type = expected;
    // Equal size with 4-byte components needs no conversion: only the type label changes, while
    // count and stride stay, so interleaved data is still read with its own spacing.
    if (buffer.type == expected || (have == want && buffer.typeElemSize() == 4))
        return view;
    // Overlapping elements cannot be read as packed records.
    if (buffer.stride != 0 && buffer.stride < have)
        return BufRef(nullptr, expected, 0);
    // Read by its bytes as packed records. The byte offset stays where it is:
    // it says where the data starts, whatever the element type.
    // Whole records only, counted in integers (a ratio in floating point
    // can fall just short of a whole number and lose the last record).
    view.count = buffer.count * have / want;
    // For example, 10 elements of 12 bytes read as 16-byte records give 120 / 16 = 7 whole records
    // at stride 16; the last 8 bytes are left out.
    view.stride = want;
    return view;
}

// Reads the first entry of "steps" only. Without one, the point, normal, UV and tangent views come
// out empty while the polygons are still looked up on the node itself.
MeshSourceViews meshSourceViews(const sdk::Node& node)
{
    MeshSourceViews v;
    const sdk::Input polygons = inputOf(node, "polygons");
    sdk::Input step;
    const sdk::Input steps = inputOf(node, "steps");
    if (steps && steps.inputCount() > 0)
        step = steps.input(u64(0));
    const sdk::Input points = memberOf(step, "points");
    const sdk::Input normals = memberOf(step, "normals");
    const sdk::Input uvs = memberOf(step, "uvs");
    const sdk::Input tangents = memberOf(step, "tangents");
    v.polygons = bufferAsVec4u(bufferOf(polygons));
    v.points = bufferAsPos3f(bufferOf(points));
    v.normals = bufferAsVec3f(bufferOf(normals));
    v.uvs = bufferAsVec2f(bufferOf(uvs));
    v.tangents = bufferAsVec4f(bufferOf(tangents));
    u64 h = 0;
    // The shifts feed the running value back in, so the order of the five inputs matters, and a
    // missing input still takes its turn with hash 0. Build compares only this combined value, so
    // a change in one buffer marks them all as changed.
    for (const sdk::Input* in : {&polygons, &points, &normals, &uvs, &tangents})
        h ^= inputHash(*in) + 0x9E3779B9ull + (h << 6) + (h >> 2);
    v.hash = h;
    return v;
}

// ---- options ---------------------------------------------------------------------

void readMeshShadingOptions(MeshOptions& o, const sdk::Node& node)
{
    const String terminator = inputOf(node, "terminator").asString(true);
    // "on" is what older scenes wrote for the smooth terminator.
    o.smoothTerminator = sameText(terminator, "smooth") || sameText(terminator, "on");
    o.flipU = inputOf(node, "flipU").asBool(true);
    o.flipV = inputOf(node, "flipV").asBool(true);
    o.flipNormals = inputOf(node, "flipNormals").asBool(true);
    o.renderAs = inputOf(node, "renderAs").asString(true);
    o.rounding = inputOf(node, "rounding").asString(true);
    o.radius = inputOf(node, "radius").asReal(true);
    o.boxFrame = inputOf(node, "boxFrame").asMat4(true);
    o.boxSize = inputOf(node, "boxSize").asVec3(true);
    const String normals = inputOf(node, "normals").asString(true);
    o.flatNormals = sameText(normals, "flat") ? 1 : 0;
    o.recomputeNormals = sameText(normals, "recompute");
    float angle = static_cast<float>(inputOf(node, "smoothAngle").asReal(true) * kDegreesToRadians);
    if (o.recomputeNormals) {
        // With "recompute" at 30 degrees the result is 0.5235988 + 0.0001 = 0.5236988 radians. An
        // angle below 1e-6 would group no faces, so it turns into flat shading, and the build then
        // skips smoothing.
        if (angle >= 1e-6f) {
            angle += kAngleMargin;
        } else {
            o.flatNormals = 1;
            angle = 0.0f;
        }
    } else {
        angle = kDefaultSmoothAngle + kAngleMargin;
    }
    o.smoothAngle = angle;
}

namespace {

// Turns change flags into work. Subdivision at level 0 is never due. While displacement is on, a
// change to it also makes an active subdivision due, because build then starts again from the
// node's buffers and the displacement needs freshly subdivided points to work on.
void deriveDueFlags(MeshOptions& o)
{
    const bool levelled = o.subdivide && o.subdivisionLevel > 0;
    o.subdivisionDue = levelled && (o.buffersChanged || o.subdivisionChanged || (o.displace && o.displacementChanged));
    o.displacementDue =
        o.displace && (o.buffersChanged || o.displacementChanged || (levelled && o.subdivisionChanged));
}

} // namespace

// Call this after every hash, level and shading option of the new build is in place; a value
// written later would not be seen as a change.
void compareMeshOptions(MeshOptions& o, MeshOptions& p)
{
    o.buffersChanged = o.bufferHash != p.bufferHash;
    o.renderAsChanged = !(o.renderAs == p.renderAs);
    o.subdivisionChanged =
        o.subdivide != p.subdivide || o.subdivisionLevel != p.subdivisionLevel || o.subdivisionHash != p.subdivisionHash;
    // Displacement runs on the subdivided points, so a change of subdivision counts as a change of
    // displacement too. This line therefore relies on subdivisionChanged having been set just
    // above.
    o.displacementChanged = o.displace != p.displace || o.displacementHash != p.displacementHash ||
                            o.subdivisionChanged || o.flipNormals != p.flipNormals;
    o.smoothingChanged =
        o.recomputeNormals != p.recomputeNormals || o.smoothAngle != p.smoothAngle || o.flipNormals != p.flipNormals;
    deriveDueFlags(o);
    // The previous options still carry the change flags of their own build, so this yields what
    // that build had to redo. Build reads both sets of due flags.
    deriveDueFlags(p);
}

// ---- analytic frames -------------------------------------------------------------

bool diskFrame(const Mesh& mesh, math::MatT<4, double>& frame, math::Vec3d& halfSize)
{
    if (mesh._vVertices.empty())
        return false;
    const Vector<math::Vec3u> triangles = mesh.triangleList();
    const math::Vec3f n = meanNormal(mesh, triangles);
    const math::Vec3f c = meanPoint(mesh);
    float r = 0.0f;
    for (const math::Vec3f& p : mesh._vVertices)
        r = std::max(r, math::length(p - c));
    // The factor is 1 / sqrt(2). For a square with corners at (+-1, +-1) the farthest point lies
    // 1.414 from the centre, which gives a half size of 1, the half side of the square.
    r *= 0.70710677f;
    writeFrame(frame, ShadingFrame::fromNormal(n), n, c);
    halfSize = math::Vec3d(r, r, 0.0);
    return true;
}

// Takes its axes from the first triangle only and its extents from all points. It returns false
// before writing anything, so the caller's frame and size survive a mesh without points or
// triangles, or one whose first triangle indexes past the points.
bool planeFrame(const Mesh& mesh, math::MatT<4, double>& frame, math::Vec3d& halfSize)
{
    const Vector<math::Vec3u> triangles = mesh.triangleList();
    const u64 P = mesh._vVertices.size();
    if (P == 0 || triangles.empty())
        return false;
    const math::Vec3u& t = triangles[0];
    if (t.x >= P || t.y >= P || t.z >= P)
        return false;
    const math::Vec3f a = mesh._vVertices[t.x], b = mesh._vVertices[t.y], c = mesh._vVertices[t.z];
    const math::Vec3f e1 = safeNormalize(b - a), e2 = safeNormalize(c - a), e3 = safeNormalize(c - b);
    // The corner whose edges are closest to perpendicular is the origin.
    const float d1 = std::fabs(math::dot(e1, e2));
    // The values d1, d2 and d3 are the absolute cosines at corners a, b and c; 0 means a right
    // angle. For a = (0,0,0), b = (1,0,0), c = (1,1,0) they are 0.707, 0 and 0.707, so b becomes
    // the origin with A = (0,1,0) and B = (-1,0,0).
    const float d2 = std::fabs(math::dot(e3, e1));
    const float d3 = std::fabs(math::dot(e3, e2));
    math::Vec3f o = a, A = e1, B = e2;
    // True when d3 is strictly below the smaller of the other two. A tie goes to a or b, so the
    // default origin a stays when all three are equal. The signs chosen below keep A x B on the
    // same side as the triangle's winding.
    const bool cornerC = d1 > d2 ? d2 > d3 : d1 > d3;
    if (cornerC) {
        o = c;
        A = -e2;
        B = -e3;
    } else if (d1 > d2) {
        o = b;
        A = e3;
        B = -e1;
    }
    const math::Vec3f n = meanNormal(mesh, triangles);
    float minA = INFINITY, maxA = -INFINITY, minB = INFINITY, maxB = -INFINITY;
    for (const math::Vec3f& p : mesh._vVertices) {
        const float sa = math::dot(p - o, A), sb = math::dot(p - o, B);
        minA = std::min(minA, sa);
        maxA = std::max(maxA, sa);
        minB = std::min(minB, sb);
        maxB = std::max(maxB, sb);
    }
    writeFrame(frame, ShadingFrame::fromNormalTangent(n, A), n, meanPoint(mesh));
    halfSize = math::Vec3d((double(maxA) - double(minA)) * 0.5, (double(maxB) - double(minB)) * 0.5, 0.0);
    return true;
}

// ---- Mesh members of the build -----------------------------------------------------

void Mesh::borrowSourceBuffers()
{
    const MeshSourceViews v = meshSourceViews(node);
    borrowView(_vQuads, v.polygons);
    borrowView(_vVertices, v.points);
    borrowView(_vNormals, v.normals);
    borrowView(_vUVs, v.uvs);
    borrowView(_vTangents, v.tangents);
    const u64 points = _vVertices.size();
    // UVs are stored per point, channel after channel, so 16 UV values on 8 points mean 2
    // channels. Without points the count is 0, which avoids the division.
    options.uvChannelCount = points ? _vUVs.size() / points : 0;
    options.appliedSubdivisionLevel = 0;
}

// A negative value means "not set here": level falls back to the scene's subdivLevel, and iprLevel
// to iprSubdivLevel and then to the final level. With level 5, iprLevel 2 and maxSubdivLevel 3, an
// interactive build gets 2 and a final one 5 capped to 3.
u64 Mesh::resolveSubdivisionLevel(sdk::Input source, bool interactive)
{
    const sdk::Node settings = settingsOfInput(source);
    const i64 own = sourceMember(source, "level").asInt(true);
    const i64 base = own >= 0 ? own : static_cast<i64>(inputOf(settings, "subdivLevel").asUInt(true) & 0x7fffffffffffffffull);
    i64 ipr = sourceMember(source, "iprLevel").asInt(true);
    if (ipr < 0) {
        ipr = inputOf(settings, "iprSubdivLevel").asInt(true);
        if (ipr < 0)
            ipr = base;
    }
    i64 level = interactive ? ipr : base;
    const sdk::Input maxInput = inputOf(settings, "maxSubdivLevel");
    // Without settings there is no upper limit to apply.
    if (maxInput) {
        const u64 limit = maxInput.asUInt(true);
        // Testing level > 0 first matters: a negative level cast to u64 would be huge and would be
        // raised to the limit instead of ending as 0.
        if (level > 0 && u64(level) > limit)
            level = static_cast<i64>(std::min<u64>(limit, u64(INT64_MAX)));
    }
    return level > 0 ? u64(level) : 0;
}

// Only the text "disabled", in any case, switches displacement off for the scene; an input that is
// present but not connected counts as no displacement.
bool Mesh::displacementEnabled(sdk::Input displacement)
{
    if (!displacement || !displacement.connected())
        return false;
    const sdk::Node settings = settingsOfInput(displacement);
    return !sameText(inputOf(settings, "displacement").asString(true), "disabled");
}

Vector<math::Vec3u> Mesh::triangleList() const
{
    Vector<math::Vec3u> out;
    if (!_vTriangles.empty()) {
        // The view shares memory with the mesh, so it must not be written through and must not
        // outlive or span a change of the triangle array. The const_cast is there only because
        // borrow takes a mutable pointer.
        out.borrow(const_cast<math::Vec3u*>(_vTriangles.data()), _vTriangles.size());
        return out;
    }
    u64 count = 0;
    // Counting first allows a single allocation of the exact size. The polygon (0, 1, 2, 3)
    // becomes (0, 1, 2) and (0, 2, 3), while (4, 5, 6, 6) repeats its last index and stays one
    // triangle. A failed allocation looks the same to the caller as a mesh without polygons.
    for (const math::Vec4u& q : _vQuads)
        count += q.z != q.w ? 2 : 1;
    if (count == 0 || !out.create(count))
        return Vector<math::Vec3u>();
    u64 k = 0;
    for (const math::Vec4u& q : _vQuads) {
        out[k++] = math::Vec3u(q.x, q.y, q.z);
        if (q.z != q.w)
            out[k++] = math::Vec3u(q.x, q.z, q.w);
    }
    return out;
}

bool Mesh::subdivide(bool smoothNormalsAfterwards, bool& normalsRecomputed)
{
    return ox::tovra::subdivide(*this, smoothNormalsAfterwards, normalsRecomputed);
}

bool Mesh::displace(const sdk::Path& path, bool& normalsRecomputed)
{
    return ox::tovra::displace(*this, path, normalsRecomputed);
}

bool Mesh::updateSmoothNormals(float angle) { return ox::tovra::updateSmoothNormals(*this, angle); }

bool Mesh::build(const sdk::Path& path, bool interactiveBuild)
{
    // Only mesh and grid nodes build a mesh.
    const sdk::Node leaf = path ? path.leaf() : sdk::Node();
    const bool isMesh = leaf && leaf.isTypeOf(String("mesh"));
    const bool isGrid = leaf && !isMesh && leaf.isTypeOf(String("gridSurface"));
    if (!isMesh && !isGrid) {
        valid = false;
        return false;
    }
    // The surface is rebuilt and committed again.
    node = leaf;
    // Stays false while the arrays are in flux; the delegate path and the end of the build set it
    // again.
    valid = false;
    interactive = interactiveBuild;
    dirty = true;
    // What the previous build used.
    previousOptions = options;
    MeshOptions& o = options;

    // The node's buffers.
    stepsInput = inputOf(leaf, "steps");
    const MeshSourceViews views = meshSourceViews(leaf);
    o.bufferHash = views.hash;

    // The subdivision source: an override node, else the mesh's own object.
    const String resolvedName("__resolvedSubdivision__");
    sdk::Node mutableLeaf = leaf;
    sdk::Input resolved = mutableLeaf.hasInput(resolvedName) ? mutableLeaf.input(resolvedName)
                                                             : mutableLeaf.createInput(resolvedName, sdk::AttrType::Node);
    // Cleared on every build, so an override that was removed from the subdivision object does not
    // linger from an earlier build.
    if (resolved)
        resolved.setNode(sdk::Node());
    const sdk::Input ownSubdivision = inputOf(leaf, "subdivision");
    const sdk::Node overrideNode = memberOf(ownSubdivision, "override").asNode(true);
    sdk::Input source = ownSubdivision;
    if (overrideNode && overrideNode.isTypeOf(String("subdivision")) && resolved) {
        resolved.setNode(overrideNode);
        source = resolved;
        o.subdivisionHash = overrideNode.hash();
    } else {
        o.subdivisionHash = inputHash(ownSubdivision);
    }
    o.subdivisionInput = source;

    // Level and memory limit.
    const u64 level = resolveSubdivisionLevel(source, interactiveBuild);
    o.subdivisionLevel = level;
    o.subdivide = level > 0;
    // A source without a limit of its own gets the node library's default.
    const sdk::Input maxMemory = sourceMember(source, "maxMemory");
    o.maxMemory = maxMemory ? maxMemory.asUInt(true) : 128;

    // Displacement.
    o.displacementInput = inputOf(leaf, "displacement");
    o.displacementHash = inputHash(o.displacementInput);
    o.displace = displacementEnabled(o.displacementInput);

    // Shading options and what changed.
    readMeshShadingOptions(o, leaf);
    compareMeshOptions(o, previousOptions);

    // Heightfields have their own build.
    if (isGrid)
        return buildGridSurfaceMesh(*this, leaf);

    // Analytic shapes fitted to the points.
    if (!rendersOwnGeometry(o.renderAs)) {
        // The fits below read the point array, so the buffers have to be borrowed first. If no fit
        // can be made, the boxFrame and boxSize read from the node stay as they are.
        borrowSourceBuffers();
        if (!_vVertices.empty()) {
            if (renderAsDisk(o.renderAs))
                diskFrame(*this, o.boxFrame, o.boxSize);
            else if (renderAsPlane(o.renderAs))
                planeFrame(*this, o.boxFrame, o.boxSize);
            else
                computeObb(BufRef(_vVertices.data(), DataType::Pos3f, _vVertices.size()), o.boxFrame, o.boxSize);
        }
    }
    updateRenderAsDelegate(*this);
    // A delegate answers for the mesh.
    if (renderAsDelegate) {
        // Subdivision, displacement, smoothing and the mesh's own bounds are all skipped here,
        // since the delegate answers in their place.
        valid = true;
        return true;
    }

    const MeshOptions& p = previousOptions;
    // With both features off, this build's due flags are false, so the comparison really asks
    // whether the previous build redid nothing either. If it did redo something, the other branch
    // clears away its results.
    if (!o.subdivide && !o.displace && o.subdivisionDue == p.subdivisionDue && o.displacementDue == p.displacementDue) {
        // Nothing to redo: the node's buffers as they are.
        logDevInfo("      no subd or displacement");
        borrowSourceBuffers();
        // A flat-shaded mesh (also "recompute" at angle 0) is not smoothed.
        if ((o.recomputeNormals || _vNormals.empty()) && o.flatNormals == 0 && !updateSmoothNormals(o.smoothAngle))
            logWarning("Insufficient memory to smooth normals for mesh '%s'.", nodeName(leaf));
    } else {
        // Redo what changed, keeping owned arrays that are still right.
        logDevInfo("      redoing subd or displacement");
        if (o.buffersChanged || o.subdivisionChanged || o.displacementChanged) {
            borrowSourceBuffers();
        } else {
            // Views of the node's buffers follow the buffers, which may have
            // moved without changing.
            if (_vQuads.borrowed() && _vQuads.size() == views.polygons.count)
                borrowView(_vQuads, views.polygons);
            if (_vVertices.borrowed() && _vVertices.size() == views.points.count)
                borrowView(_vVertices, views.points);
            if (_vNormals.borrowed() && _vNormals.size() == views.normals.count)
                borrowView(_vNormals, views.normals);
        }
        bool reborrowed = false;
        // UVs and tangents are matched by count alone, whether borrowed or owned; arrays of
        // another length than the node's are left in place.
        if (!_vUVs.empty() && _vUVs.size() == views.uvs.count) {
            borrowView(_vUVs, views.uvs);
            reborrowed = true;
        }
        if (!_vTangents.empty() && _vTangents.size() == views.tangents.count) {
            borrowView(_vTangents, views.tangents);
            reborrowed = true;
        }
        if (reborrowed) {
            const u64 points = _vVertices.size();
            o.uvChannelCount = points ? _vUVs.size() / points : 0;
        }

        bool normalsRecomputed = false;
        bool subdivisionFailed = false;
        // Smoothing right after subdivision is requested only when no displacement is configured,
        // since displacement would move the points again. On failure the node's buffers come back,
        // so all arrays match each other, and displacement is not attempted on the coarse mesh.
        if (o.subdivisionDue && !subdivide(!o.displace, normalsRecomputed)) {
            normalsRecomputed = false;
            borrowSourceBuffers();
            logWarning("Insufficient memory to subdivide mesh '%s'.", nodeName(leaf));
            subdivisionFailed = true;
        }
        if (!subdivisionFailed && o.displacementDue && !displace(path, normalsRecomputed)) {
            normalsRecomputed = false;
            // This drops a subdivision that had succeeded as well: the mesh falls back to the
            // node's own points, with the applied level at 0.
            borrowSourceBuffers();
            logWarning("Insufficient memory to displace mesh '%s'.", nodeName(leaf));
        }
        if (!normalsRecomputed && o.flatNormals == 0) {
            // The previous flags matter when a feature was just switched off: nothing is due now,
            // yet the normals belonged to the changed surface. After a failed pass
            // normalsRecomputed is false again, so the restored arrays also get smoothed.
            const bool redone = o.subdivisionDue || o.displacementDue || p.subdivisionDue || p.displacementDue;
            if ((redone || o.flatNormals != p.flatNormals || o.smoothAngle != p.smoothAngle) &&
                !updateSmoothNormals(o.smoothAngle))
                logWarning("Insufficient memory to smooth normals for mesh '%s'.", nodeName(leaf));
        }
    }

    // Bounds of the arrays now in place.
    updateBounds();
    valid = true;
    return true;
}

} // namespace ox::tovra
