/*
 * Refines a mesh of quads and triangles with OpenSubdiv to a uniform level and replaces its arrays
 * with the result. Subdivide picks a level that fits the memory limit, welds coincident points for
 * the topology, and hands each UV and tangent channel to the library as face-varying data. It
 * interpolates level by level and turns the finest level back into indexed quads, duplicating a
 * vertex where its corners disagree. The mesh arrays stay untouched until the new ones are
 * complete; a failed allocation goes through reloadFromNode, which points the mesh at its node's
 * buffers again. Normals are not interpolated but recomputed afterwards from the refined mesh.
 */
#include "engine/geometry/subdivision.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>

#include <opensubdiv/far/error.h>
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include <ox/log.h>
#include <ox/os.h>

#include "engine/geometry/repeated_points.h"
#include "engine/geometry/smooth_normals.h"
#include "engine/runtime/thread_services.h"
#include "engine/geometry/input_reports.h"

namespace ox::tovra {

namespace {

namespace osd = OpenSubdiv::OPENSUBDIV_VERSION;
using ull = unsigned long long;

// ---- primvars: cleared, then accumulated by weighted addition --------------------

struct PositionValue {
    float v[3];
    void Clear() { v[0] = v[1] = v[2] = 0.0f; }
    // The refiner builds a finer value by calling Clear once and then this for each contributing
    // parent. Two parents at 0 and 2 with weights 0.5 each give 1.
    void AddWithWeight(const PositionValue& s, float w)
    {
        for (int i = 0; i < 3; ++i)
            v[i] += s.v[i] * w;
    }
};

// One value of one UV channel. Each channel is refined in a buffer of its own, so the type needs
// no channel index.
struct UvValue {
    float v[2];
    void Clear() { v[0] = v[1] = 0.0f; }
    void AddWithWeight(const UvValue& s, float w)
    {
        for (int i = 0; i < 2; ++i)
            v[i] += s.v[i] * w;
    }
};

// All four components are blended with the same weights, w included, and the result is not
// normalised again here.
struct TangentValue {
    float v[4];
    void Clear() { v[0] = v[1] = v[2] = v[3] = 0.0f; }
    void AddWithWeight(const TangentValue& s, float w)
    {
        for (int i = 0; i < 4; ++i)
            v[i] += s.v[i] * w;
    }
};

// The library prints its complaints to standard output by default; they go
// to the developer log instead (the caller reports the outcome itself).
void routeLibraryMessages()
{
    // The library's callbacks are global to the process, so they are installed once even if
    // several meshes are subdivided at the same time.
    static std::once_flag once;
    std::call_once(once, [] {
        osd::Far::SetErrorCallback([](osd::Far::ErrorType, const char* message) {
            // Passing a null pointer to %s is undefined, hence the empty text in its place.
            logDevError("OpenSubdiv: %s", message ? message : "");
        });
        osd::Far::SetWarningCallback(
            [](const char* message) { logDevWarning("OpenSubdiv: %s", message ? message : ""); });
    });
}

// ---- settings ----------------------------------------------------------------------

// The member of a subdivision source (a node input holding a subdivision
// node, or the mesh's own object); a null input when there is none.
tovra_sdk::Input settingInput(const tovra_sdk::Input& settings, const char* name)
{
    const String key(name);
    if (!settings)
        return tovra_sdk::Input();
    // When the input holds a node, the search goes to that node alone; a null node or a missing
    // member gives a null input, without trying the input's own members.
    if (settings.isNode()) {
        const tovra_sdk::Node node = settings.asNode();
        return node && node.hasInput(key) ? node.input(key) : tovra_sdk::Input();
    }
    return settings.hasInput(key) ? settings.input(key) : tovra_sdk::Input();
}

// The fallback covers a null source, a null node and a missing member. A member that exists is
// returned whatever its text, so an unrecognised word reaches the caller's error branch instead of
// turning into the fallback.
String settingText(const tovra_sdk::Input& settings, const char* name, const char* fallback)
{
    const String key(name);
    if (settings) {
        if (settings.isNode()) {
            const tovra_sdk::Node node = settings.asNode();
            if (node && node.hasInput(key))
                return node.input(key).asString();
        } else if (settings.hasInput(key)) {
            return settings.input(key).asString();
        }
    }
    return String(fallback);
}

// Case is ignored, so "Catmark" and "catmark" select the same setting.
bool sameText(const String& a, const char* b) { return String::compareNoCase(a.buf(), b) == 0; }

const char* meshName(const Mesh& mesh) { return mesh.name.isEmpty() ? "" : mesh.name.buf(); }

// The memory limit held to the memory available now: a limit past it (the
// definitions allow a whole TiB) would let a level-15 request on one face run
// the machine out of memory instead of being cut to what fits.
u64 limitWithinAvailableMemory(const Mesh& mesh, u64 maxMemoryMB)
{
    // The shift turns bytes into MB. A result of 0, which also covers anything below 1 MB, is
    // taken as no usable figure and leaves the limit as given. With a limit of 64000 and 16000
    // available, 16000 is returned.
    const u64 availableMB = os::availableMemory() >> 20;
    if (availableMB == 0 || maxMemoryMB <= availableMB)
        return maxMemoryMB;
    const String text = String::format("%llu MB is more than the %llu MB of memory available now, which is used.",
                                       ull(maxMemoryMB), ull(availableMB));
    // The warning is attached to the maxMemory input when the settings have one; otherwise it
    // names the mesh so that the message can still be placed.
    const tovra_sdk::Input input = settingInput(mesh.options.subdivisionInput, "maxMemory");
    if (input)
        reportInput(LogType::Warning, input, text);
    else
        reportOnce(LogType::Warning, String::format("Mesh '%s', subdivision memory limit: ", meshName(mesh)) + text);
    return availableMB;
}

// ---- saturating arithmetic for the memory estimate ---------------------------------

u64 saturatingAdd(u64 a, u64 b) { return a > ~u64(0) - b ? ~u64(0) : a + b; }
// The test for a zero factor also protects the division. Holding the result at the maximum matters
// because a wrapped product could look small and pass the memory check.
u64 saturatingMul(u64 a, u64 b) { return (a != 0 && b > ~u64(0) / a) ? ~u64(0) : a * b; }

// The settings' enumerators are used directly as indices into these tables, so the entries must
// keep the order of the enumerators; adding or moving one means changing both places.
osd::Sdc::Options toLibraryOptions(const SubdivisionSettings& s)
{
    using O = osd::Sdc::Options;
    O o;
    static const O::VtxBoundaryInterpolation kBoundary[] = {O::VTX_BOUNDARY_NONE, O::VTX_BOUNDARY_EDGE_ONLY,
                                                             O::VTX_BOUNDARY_EDGE_AND_CORNER};
    static const O::FVarLinearInterpolation kFvar[] = {O::FVAR_LINEAR_NONE,          O::FVAR_LINEAR_CORNERS_ONLY,
                                                       O::FVAR_LINEAR_CORNERS_PLUS1, O::FVAR_LINEAR_CORNERS_PLUS2,
                                                       O::FVAR_LINEAR_BOUNDARIES,    O::FVAR_LINEAR_ALL};
    static const O::TriangleSubdivision kTri[] = {O::TRI_SUB_CATMARK, O::TRI_SUB_SMOOTH};
    o.SetVtxBoundaryInterpolation(kBoundary[int(s.vertexBoundary)]);
    o.SetFVarLinearInterpolation(kFvar[int(s.faceVaryingLinear)]);
    o.SetCreasingMethod(O::CREASE_CHAIKIN);
    o.SetTriangleSubdivision(kTri[int(s.triangles)]);
    return o;
}

// Per-channel refined values of one face-varying channel (all levels).
template <class T>
struct ChannelBuffer {
    // Level 0 comes first and each finer level follows directly after it, so one running offset
    // finds both the source and the target of a refinement step.
    Vector<T> values;
};

// Puts the mesh back on its node's own buffers, which also resets the applied level and the UV
// channel count. The level logged is the one left after the memory limit, not the one requested.
// Callers return false straight afterwards.
void failedAllocation(Mesh& mesh, u64 level)
{
    reloadFromNode(mesh);
    logInfo("Mesh '%s': failed to allocate memory for subdiv level %llu.", meshName(mesh), ull(level));
}

// Makes the array a view of the buffer's memory without copying, so that memory must stay alive
// and in place as long as the view is used.
template <class T>
void borrowBuffer(Vector<T>& out, const BufRef& b)
{
    // Released before the checks, so an early return leaves an empty array and not a stale one.
    out.release();
    if (b.ptr == nullptr || b.count == 0)
        return;
    const u64 size = b.typeSize();
    // Only contiguous buffers can be viewed in place.
    if (size == 0 || (b.stride != 0 && b.stride != size))
        return;
    // The count goes by bytes, so the buffer's element type may differ from T: 300 floats of 4
    // bytes viewed as 12-byte vectors give 100 entries. Bytes that do not fill a last entry are
    // dropped.
    const u64 count = b.count * size / sizeof(T);
    out.borrow(reinterpret_cast<T*>(static_cast<unsigned char*>(b.ptr) + b.offset), count);
}

// A null input becomes a default BufRef, so callers test the buffer alone and not the input as
// well.
BufRef bufferOf(const tovra_sdk::Input& input)
{
    return input ? input.asBuffer() : BufRef();
}

} // namespace

// Reads four text settings, each with its own default word for when it is absent. An unknown word
// is logged and leaves that field at the value SubdivisionSettings starts with; the remaining
// settings are still read, and the function has no failing result.
SubdivisionSettings readSubdivisionOptions(const tovra_sdk::Input& settings)
{
    SubdivisionSettings s;
    const String scheme = settingText(settings, "scheme", "catmark");
    if (sameText(scheme, "catmark") || sameText(scheme, "loop"))
        s.scheme = SubdivisionScheme::Catmark; // the Loop scheme is never used
    else if (sameText(scheme, "bilinear"))
        s.scheme = SubdivisionScheme::Bilinear;
    else
        logError("Unknown SubD scheme value: %s.", scheme.buf());

    const String boundary = settingText(settings, "vtxBoundaryInterp", "edgesAndCorners");
    if (sameText(boundary, "none"))
        s.vertexBoundary = SubdivisionVertexBoundary::None;
    else if (sameText(boundary, "edgesOnly"))
        s.vertexBoundary = SubdivisionVertexBoundary::EdgesOnly;
    else if (sameText(boundary, "edgesAndCorners"))
        s.vertexBoundary = SubdivisionVertexBoundary::EdgesAndCorners;
    else
        logError("Unknown SubD vtxBoundaryInterp value: %s.", boundary.buf());

    const String fvar = settingText(settings, "fvarLinearInterp", "cornersPlus2");
    static const struct {
        const char* text;
        SubdivisionFaceVaryingLinear value;
    } kFvar[] = {{"none", SubdivisionFaceVaryingLinear::None},
                 {"cornersOnly", SubdivisionFaceVaryingLinear::CornersOnly},
                 {"cornersPlus1", SubdivisionFaceVaryingLinear::CornersPlus1},
                 {"cornersPlus2", SubdivisionFaceVaryingLinear::CornersPlus2},
                 {"boundaries", SubdivisionFaceVaryingLinear::Boundaries},
                 {"all", SubdivisionFaceVaryingLinear::All}};
    // Stays false when no table entry matches, which is the one case where the field keeps its
    // initial value and the error is logged.
    bool known = false;
    for (const auto& entry : kFvar) {
        if (sameText(fvar, entry.text)) {
            s.faceVaryingLinear = entry.value;
            known = true;
        }
    }
    if (!known)
        logError("Unknown SubD fvarLinearInterp value: %s.", fvar.buf());

    const String tri = settingText(settings, "triSubdiv", "catmark");
    if (sameText(tri, "catmark"))
        s.triangles = SubdivisionTriangles::Catmark;
    else if (sameText(tri, "smooth"))
        s.triangles = SubdivisionTriangles::Smooth;
    else
        logError("Unknown SubD triSubdiv value: %s.", tri.buf());
    return s;
}

u64 subdivisionLevelWithinMemory(u64 baseBytes, u64 requestedLevel, u64 maxMemoryMB, u64& estimate)
{
    const double scaled = double(baseBytes) * 2.9;
    // 2^64 as a double: anything at or above it saturates.
    const u64 base = scaled >= 18446744073709551616.0 ? ~u64(0) : u64(scaled);
    // A limit too large for 64 bits saturates as well, and then no estimate can exceed it.
    const u64 limit = saturatingMul(maxMemoryMB, u64(1) << 20);
    const u64 level = std::min(requestedLevel, kMaxSubdivisionLevel);
    // Set before the loop so that a return at level 0 still hands back a defined figure.
    estimate = base;
    for (u64 l = 1; l <= level; ++l) {
        // The factor is 4 to the power l, written as a shift; this holds only while
        // kMaxSubdivisionLevel stays below 32.
        const u64 e = saturatingMul(base, u64(1) << (2 * l));
        if (e > limit)
            return l - 1;
        estimate = e;
    }
    return level;
}

// Drops the mesh's current arrays and borrows the node's buffers in their place. Vertex data comes
// from the first step only. With no node, or no steps, the missing arrays stay empty and the UV
// channel count stays 0.
void reloadFromNode(Mesh& mesh)
{
    const tovra_sdk::Node& node = mesh.node;
    mesh._vQuads.release();
    mesh._vVertices.release();
    mesh._vNormals.release();
    mesh._vUVs.release();
    mesh._vTangents.release();
    mesh.options.appliedSubdivisionLevel = 0;
    mesh.options.uvChannelCount = 0;
    if (!node)
        return;
    const String polygonsName("polygons"), stepsName("steps");
    if (node.hasInput(polygonsName)) {
        // A buffer of another element type is read by its byte length as
        // records of four indices.
        const BufRef polygons = bufferOf(node.input(polygonsName));
        if (polygons.ptr != nullptr && polygons.typeSize() != 0 &&
            (polygons.stride == 0 || polygons.stride == polygons.typeSize())) {
            // As an example, 400 indices of 4 bytes are 1600 bytes, which make 100 records of 16
            // bytes.
            const u64 count = polygons.count * polygons.typeSize() / sizeof(math::Vec4u);
            mesh._vQuads.borrow(
                reinterpret_cast<math::Vec4u*>(static_cast<unsigned char*>(polygons.ptr) + polygons.offset), count);
        }
    }
    // The mesh's own steps input takes precedence; the node's member is looked up only when that
    // one is null.
    tovra_sdk::Input steps = mesh.stepsInput;
    if (!steps && node.hasInput(stepsName))
        steps = node.input(stepsName);
    if (!steps || steps.inputCount() == 0)
        return;
    const tovra_sdk::Input first = static_cast<const tovra_sdk::Input&>(steps).input(u64(0));
    if (!first)
        return;
    const auto member = [&first](const char* name) {
        const String key(name);
        return first.hasInput(key) ? bufferOf(first.input(key)) : BufRef();
    };
    borrowBuffer(mesh._vVertices, member("points"));
    borrowBuffer(mesh._vNormals, member("normals"));
    borrowBuffer(mesh._vUVs, member("uvs"));
    borrowBuffer(mesh._vTangents, member("tangents"));
    const u64 points = mesh._vVertices.size();
    // UVs are stored point by point with all channels together, so 8 UVs for 4 points mean 2
    // channels. Without points the count is 0, which avoids dividing by zero.
    mesh.options.uvChannelCount = points ? mesh._vUVs.size() / points : 0;
}

// Returns false when nothing was subdivided. If smooth normals are to be rebuilt, the result is
// that of the rebuild, so a false from that last step comes after the arrays have already been
// replaced.
bool subdivide(Mesh& mesh, bool smoothNormals, bool& normalsRecomputed)
{
    logDevInfo("---> Mesh::subdivide");
    MeshOptions& options = mesh.options;
    // Cleared first, so the early returns below all report that no level was applied.
    options.appliedSubdivisionLevel = 0;
    normalsRecomputed = false;
    if (!options.subdivide || options.subdivisionLevel == 0)
        return false;

    const SubdivisionSettings settings = readSubdivisionOptions(options.subdivisionInput);

    const u64 P = mesh._vVertices.size();
    const u64 F = mesh._vQuads.size();

    // ---- memory limit ----
    u64 base = saturatingMul(16, F);
    // Bytes per entry are 16 for a quad, 12 for a point or normal, 8 for a UV and 16 for a
    // tangent. One quad with 4 points, 4 normals and 4 UVs gives 16 + 48 + 48 + 32 = 144.
    base = saturatingAdd(base, saturatingMul(12, P));
    base = saturatingAdd(base, saturatingMul(12, mesh._vNormals.size()));
    base = saturatingAdd(base, saturatingMul(8, mesh._vUVs.size()));
    base = saturatingAdd(base, saturatingMul(16, mesh._vTangents.size()));
    u64 estimate = 0;
    // Clamped here as well as in the estimate, so that the message below appears for a cut made by
    // memory and not for one made by the fixed maximum.
    const u64 requested = std::min(options.subdivisionLevel, kMaxSubdivisionLevel);
    const u64 maxMemory = limitWithinAvailableMemory(mesh, options.maxMemory);
    u64 level = subdivisionLevelWithinMemory(base, requested, maxMemory, estimate);
    if (level < requested)
        logInfo("Mesh '%s': limiting subdiv level to %llu due to max. memory %lluMB.", meshName(mesh), ull(level),
                ull(maxMemory));
    // The library counts faces and vertices in int: keep the finest level
    // (at most 4^L faces per polygon) within that range.
    while (level > 0 && saturatingMul(std::max<u64>(F, P), u64(1) << (2 * level)) > u64(INT_MAX) / 2)
        --level;
    if (level == 0)
        return false;
    // Run again for the estimate alone, because the integer range check may have lowered the level
    // since the first call.
    subdivisionLevelWithinMemory(base, level, maxMemory, estimate);
    if (estimate > (u64(1) << 30))
        logInfo("Mesh '%s': subdividing (requires ~%lluMB).", meshName(mesh), ull(estimate >> 20));

    // ---- weld ----
    Vector<u32> uniqueOf;
    Vector<math::Vec3f> uniquePoints;
    // Points at the same position become one topological vertex, which lets the surface stay
    // joined across UV seams. uniqueOf maps an original point to its welded vertex.
    if (!Geometry::SearchRepeatedPoints(uniqueOf, uniquePoints, mesh._vVertices)) {
        logDevError("SearchRepeatedPoints failed");
        return false;
    }
    // The corner loops below index uniqueOf, and the library indexes the face-varying values, with
    // these numbers unchecked, so a bad index has to be caught before any of them run.
    for (u64 i = 0; i < F; ++i) {
        const math::Vec4u& q = mesh._vQuads[i];
        if (q.x >= P || q.y >= P || q.z >= P || q.w >= P) {
            logError("Mesh '%s': a polygon names a point past the mesh's %llu points; it is not subdivided.",
                     meshName(mesh), ull(P));
            return false;
        }
    }

    // The source arrays are read with the full stride, while the output is packed with uvChannels
    // per vertex. The two differ when the mesh has more channels than the maximum.
    const u64 uvStride = P ? mesh._vUVs.size() / P : 0;
    const u64 uvChannels = std::min(uvStride, kMaxSubdivisionChannels);
    const u64 tangentStride = P ? mesh._vTangents.size() / P : 0;
    // Tangents are stored per UV channel; a tangent array that does not hold
    // every channel cannot be refined alongside the UVs.
    const bool hasTangents = !mesh._vTangents.empty() && tangentStride >= uvChannels && uvChannels > 0;
    const u64 tangentChannels = hasTangents ? uvChannels : 0;
    if (uvStride > kMaxSubdivisionChannels)
        logDevError("Mesh '%s': %llu UV channels, only the first %llu are subdivided.", meshName(mesh),
                    ull(uvStride), ull(kMaxSubdivisionChannels));

    // Must come before the refiner is created so that complaints about the topology already go to
    // the log.
    routeLibraryMessages();
    std::unique_ptr<osd::Far::TopologyRefiner> refiner;
    // Vector reports a failed allocation through its return value, but the library and the
    // standard containers throw, so both ways are handled and end in failedAllocation.
    try {
        // ---- topology ----
        Vector<int> faceSizes;
        Vector<osd::Far::Index> vertexIndices, valueIndices;
        Vector<osd::Far::TopologyDescriptor::FVarChannel> channels;
        // Four corners per face is the upper bound; triangles leave the tail of the index arrays
        // unused.
        if (!faceSizes.create(F) || !vertexIndices.create(4 * F) || !valueIndices.create(4 * F) ||
            !channels.create(uvChannels + tangentChannels)) {
            failedAllocation(mesh, level);
            return false;
        }
        u64 corners = 0;
        for (u64 i = 0; i < F; ++i) {
            const math::Vec4u& q = mesh._vQuads[i];
            // A triangle is stored as a quad whose last index is repeated: (5, 6, 7, 7) has three
            // corners.
            const int n = q.z == q.w ? 3 : 4;
            faceSizes[i] = n;
            for (int k = 0; k < n; ++k) {
                // Positions use the welded index and face-varying values the original one. If
                // points 3 and 9 coincide but have different UVs, their corners share a vertex but
                // keep separate values, which gives a smooth surface with a UV seam.
                vertexIndices[corners] = osd::Far::Index(uniqueOf[q[k]]);
                valueIndices[corners] = osd::Far::Index(q[k]);
                ++corners;
            }
        }
        // UV channels come first, then tangents, and all share one index list because each
        // original point holds one value per channel.
        for (u64 c = 0; c < channels.size(); ++c) {
            channels[c].numValues = int(P);
            channels[c].valueIndices = valueIndices.data();
        }
        // The descriptor holds plain pointers into the arrays above, so these must not be resized
        // or freed before the factory has built the refiner.
        osd::Far::TopologyDescriptor desc;
        desc.numVertices = int(uniquePoints.size());
        desc.numFaces = int(F);
        desc.numVertsPerFace = faceSizes.data();
        desc.vertIndicesPerFace = vertexIndices.data();
        desc.numFVarChannels = int(channels.size());
        desc.fvarChannels = channels.data();
        desc.isLeftHanded = false;

        using Factory = osd::Far::TopologyRefinerFactory<osd::Far::TopologyDescriptor>;
        const osd::Sdc::SchemeType scheme =
            settings.scheme == SubdivisionScheme::Bilinear ? osd::Sdc::SCHEME_BILINEAR : osd::Sdc::SCHEME_CATMARK;
        refiner.reset(Factory::Create(desc, Factory::Options(scheme, toLibraryOptions(settings))));
        if (!refiner || F == 0 || uniquePoints.empty()) {
            // Nothing was changed yet: the mesh stays as it is, unsubdivided.
            logError("Mesh '%s': its topology cannot be subdivided; it is rendered unsubdivided.", meshName(mesh));
            return false;
        }
        osd::Far::TopologyRefiner::UniformOptions uniform(static_cast<int>(level));
        uniform.orderVerticesFromFacesFirst = false;
        // Later code reads just the face-vertex and face-value lists of the last level, so the
        // memory for its edges and neighbours can be spared.
        uniform.fullTopologyInLastLevel = false;
        refiner->RefineUniform(uniform);
        // The offsets below assume that the finest level is exactly this one; a refiner that
        // stopped earlier would make them point at the wrong data.
        if (refiner->GetMaxLevel() != int(level)) {
            logError("Mesh '%s': its topology cannot be subdivided; it is rendered unsubdivided.", meshName(mesh));
            return false;
        }

        // ---- refine the data ----
        osd::Far::PrimvarRefiner primvar(*refiner);
        Vector<PositionValue> positions;
        if (!positions.create(u64(refiner->GetNumVerticesTotal()))) {
            failedAllocation(mesh, level);
            return false;
        }
        for (u64 i = 0; i < uniquePoints.size(); ++i)
            positions[i] = PositionValue{{uniquePoints[i].x, uniquePoints[i].y, uniquePoints[i].z}};
        {
            // The target of each step starts where its source level ends. A single quad has 4, 9
            // and 25 vertices at levels 0 to 2, so level 1 is written at 4 and level 2 at 13, for
            // 38 in all.
            u64 offset = 0;
            for (int l = 1; l <= int(level); ++l) {
                PositionValue* src = positions.data() + offset;
                offset += u64(refiner->GetLevel(l - 1).GetNumVertices());
                PositionValue* dst = positions.data() + offset;
                primvar.Interpolate(l, src, dst);
            }
        }
        ChannelBuffer<UvValue> uvs[kMaxSubdivisionChannels];
        ChannelBuffer<TangentValue> tangents[kMaxSubdivisionChannels];
        for (u64 k = 0; k < uvChannels; ++k) {
            if (!uvs[k].values.create(u64(refiner->GetNumFVarValuesTotal(int(k))))) {
                failedAllocation(mesh, level);
                return false;
            }
            for (u64 i = 0; i < P; ++i) {
                // Channels are interleaved per point: with 2 channels, channel 1 of point 3 is
                // entry 7.
                const math::Vec2f& uv = mesh._vUVs[i * uvStride + k];
                uvs[k].values[i] = UvValue{{uv.x, uv.y}};
            }
            u64 offset = 0;
            for (int l = 1; l <= int(level); ++l) {
                UvValue* src = uvs[k].values.data() + offset;
                // Counted per channel and not taken from the vertex count, since seams give a
                // channel more values than there are vertices.
                offset += u64(refiner->GetLevel(l - 1).GetNumFVarValues(int(k)));
                UvValue* dst = uvs[k].values.data() + offset;
                primvar.InterpolateFaceVarying(l, src, dst, int(k));
            }
        }
        for (u64 k = 0; k < tangentChannels; ++k) {
            // Tangent channels were registered after the UV channels, so this offset must match
            // the order used in the descriptor.
            const int channel = int(uvChannels + k);
            if (!tangents[k].values.create(u64(refiner->GetNumFVarValuesTotal(channel)))) {
                failedAllocation(mesh, level);
                return false;
            }
            for (u64 i = 0; i < P; ++i) {
                const math::Vec4f& t = mesh._vTangents[i * tangentStride + k];
                tangents[k].values[i] = TangentValue{{t.x, t.y, t.z, t.w}};
            }
            u64 offset = 0;
            for (int l = 1; l <= int(level); ++l) {
                TangentValue* src = tangents[k].values.data() + offset;
                offset += u64(refiner->GetLevel(l - 1).GetNumFVarValues(channel));
                TangentValue* dst = tangents[k].values.data() + offset;
                primvar.InterpolateFaceVarying(l, src, dst, channel);
            }
        }

        // ---- the finest level as quads, re-split where corner values differ ----
        const osd::Far::TopologyLevel& finest = refiner->GetLevel(int(level));
        const u64 V = u64(finest.GetNumVertices());
        const u64 outFaces = u64(finest.GetNumFaces());
        // The finest level is the last block in the buffer: in the single-quad example, 38 - 25 =
        // 13.
        const u64 vertexOffset = u64(refiner->GetNumVerticesTotal()) - V;
        u64 uvOffset[kMaxSubdivisionChannels] = {};
        u64 tangentOffset[kMaxSubdivisionChannels] = {};
        for (u64 k = 0; k < uvChannels; ++k)
            uvOffset[k] = uvs[k].values.size() - u64(finest.GetNumFVarValues(int(k)));
        for (u64 k = 0; k < tangentChannels; ++k)
            tangentOffset[k] = tangents[k].values.size() - u64(finest.GetNumFVarValues(int(uvChannels + k)));

        // Every corner may need its own vertex; unused vertices of the level
        // keep their slots, so the worst case is V + 4 per face. Without
        // face-varying values no corner ever differs: the level's vertices are
        // all there is.
        const bool cornersMaySplit = uvChannels + tangentChannels > 0;
        // One quad at level 1 has 9 vertices and 4 faces, so with face-varying data 9 + 16 = 25
        // slots are reserved.
        const u64 capacity = cornersMaySplit ? V + 4 * outFaces : V;
        Vector<math::Vec3f> outPoints;
        Vector<math::Vec2f> outUvs;
        Vector<math::Vec4f> outTangents;
        // Tells whether a vertex slot has already received corner values. The loop reads a flag
        // before setting it, so the entries must start at zero.
        Vector<u8> hasValues;
        Vector<math::Vec4u> outQuads;
        if (!outPoints.create(capacity) || !outUvs.create(capacity * uvChannels) ||
            !outTangents.create(capacity * tangentChannels) || !hasValues.create(capacity) ||
            !outQuads.create(outFaces)) {
            failedAllocation(mesh, level);
            return false;
        }
        for (u64 v = 0; v < V; ++v) {
            const PositionValue& p = positions[vertexOffset + v];
            outPoints[v] = math::Vec3f(p.v[0], p.v[1], p.v[2]);
        }
        // Slots below V belong to the level's own vertices; duplicates are appended from here, at
        // most one per corner, which keeps the count within capacity.
        u64 outCount = V;
        math::Vec2f cornerUv[kMaxSubdivisionChannels];
        math::Vec4f cornerTangent[kMaxSubdivisionChannels];
        for (u64 f = 0; f < outFaces; ++f) {
            const osd::Far::ConstIndexArray fv = finest.GetFaceVertices(osd::Far::Index(f));
            const int n = fv.size();
            u32 quad[4] = {0, 0, 0, 0};
            for (int c = 0; c < n && c < 4; ++c) {
                for (u64 k = 0; k < uvChannels; ++k) {
                    const UvValue& uv = uvs[k].values[uvOffset[k] + u64(finest.GetFaceFVarValues(
                                                                            osd::Far::Index(f), int(k))[c])];
                    cornerUv[k] = math::Vec2f(uv.v[0], uv.v[1]);
                }
                for (u64 k = 0; k < tangentChannels; ++k) {
                    const TangentValue& t =
                        tangents[k].values[tangentOffset[k] + u64(finest.GetFaceFVarValues(
                                                                  osd::Far::Index(f), int(uvChannels + k))[c])];
                    cornerTangent[k] = math::Vec4f(t.v[0], t.v[1], t.v[2], t.v[3]);
                }
                const u64 v = u64(fv[c]);
                u64 use = v;
                // The first corner to reach a vertex claims its slot, and later corners share it
                // if their values match.
                if (!hasValues[v]) {
                    hasValues[v] = 1;
                    for (u64 k = 0; k < uvChannels; ++k)
                        outUvs[v * uvChannels + k] = cornerUv[k];
                    for (u64 k = 0; k < tangentChannels; ++k)
                        outTangents[v * tangentChannels + k] = cornerTangent[k];
                } else {
                    // With no channels both loops are skipped and this stays true, so nothing is
                    // appended, as the smaller capacity requires.
                    bool same = true;
                    for (u64 k = 0; k < uvChannels && same; ++k) {
                        const math::Vec2f& a = outUvs[v * uvChannels + k];
                        // The comparison is exact, so even a rounding difference splits the
                        // vertex.
                        same = a.x == cornerUv[k].x && a.y == cornerUv[k].y;
                    }
                    for (u64 k = 0; k < tangentChannels && same; ++k) {
                        const math::Vec4f& a = outTangents[v * tangentChannels + k];
                        const math::Vec4f& b = cornerTangent[k];
                        same = a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
                    }
                    if (!same) {
                        // Earlier duplicates are not searched. With V = 25, if the slot holds UV
                        // (0, 0) and two later corners both have (1, 0), they get slots 25 and 26.
                        use = outCount++;
                        // The duplicate takes the same position, so the surface stays closed along
                        // the seam.
                        outPoints[use] = outPoints[v];
                        hasValues[use] = 1;
                        for (u64 k = 0; k < uvChannels; ++k)
                            outUvs[use * uvChannels + k] = cornerUv[k];
                        for (u64 k = 0; k < tangentChannels; ++k)
                            outTangents[use * tangentChannels + k] = cornerTangent[k];
                    }
                }
                quad[c] = u32(use);
            }
            // Keeps the triangle convention of the input, a repeated last index.
            if (n == 3)
                quad[3] = quad[2];
            outQuads[f] = math::Vec4u(quad[0], quad[1], quad[2], quad[3]);
        }

        // ---- write back, sized to what was used ----
        Vector<math::Vec3f> newPoints;
        Vector<math::Vec2f> newUvs;
        Vector<math::Vec4f> newTangents;
        // Moving saves a second copy at the point where memory use is high; otherwise the used
        // front part is copied and the spare capacity is freed at the end of the block.
        if (outCount == capacity) {
            // Every slot used: the arrays are already the right size.
            newPoints = std::move(outPoints);
            newUvs = std::move(outUvs);
            newTangents = std::move(outTangents);
        } else if (!newPoints.assign(outPoints.begin(), outPoints.begin() + outCount) ||
                   !newUvs.assign(outUvs.begin(), outUvs.begin() + outCount * uvChannels) ||
                   !newTangents.assign(outTangents.begin(), outTangents.begin() + outCount * tangentChannels)) {
            failedAllocation(mesh, level);
            options.appliedSubdivisionLevel = 0;
            return false;
        }
        // The new buffers are all allocated by now, so the mesh's arrays can be swapped one after
        // another without an allocation failing halfway.
        mesh._vQuads = std::move(outQuads);
        mesh._vVertices = std::move(newPoints);
        mesh._vUVs = std::move(newUvs);
        // Tangents that could not be refined are replaced by an empty array, because their old
        // entries no longer correspond to the new vertices.
        if (!mesh._vTangents.empty() || hasTangents)
            mesh._vTangents = std::move(newTangents);
        // The output is packed with the channels actually refined, so the count has to change with
        // the arrays for later indexing to be right.
        options.uvChannelCount = uvChannels;
        options.appliedSubdivisionLevel = level;
    } catch (const std::bad_alloc&) {
        failedAllocation(mesh, level);
        options.appliedSubdivisionLevel = 0;
        return false;
    }

    // At this point the normals still have their entries from before the refinement. They are
    // rebuilt from the new points and quads if the mesh had normals, smooth ones are wanted and
    // flat shading is off.
    if (smoothNormals && options.flatNormals == 0 && !mesh._vNormals.empty()) {
        normalsRecomputed = updateSmoothNormals(mesh, options.smoothAngle);
        return normalsRecomputed;
    }
    return true;
}

} // namespace ox::tovra
