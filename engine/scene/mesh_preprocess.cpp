// Mesh preprocessing: cutting a mesh node's buffers to the vertices its
// polygons use and merging vertices that agree in every attribute, in place,
// on a one-shot worker pool.

#include "engine/scene/mesh_preprocess.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include <ox/string.h>

#include "engine/geometry/repeated_points.h"
#include "engine/runtime/thread_pool.h"
#include "engine/runtime/vector.h"

namespace ox::tovra {

namespace sdk = ox::tovra_sdk;

// Rewrites mesh data in the SDK scene in place, with pool workers drawing nodes from one shared
// atomic counter. For each node a worker takes the node's lock, checks the mesh, marks it as done
// and, if it has exactly one step, loads that step into private float arrays. The arrays are cut
// to the vertices the polygons use, then merged by position and attributes; results go back
// through the step's inputs and straight into the polygon storage. The node lock is held
// throughout, while the global write lock is taken inside it only to mark the node or set buffers.
std::mutex& sdkWriteMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::recursive_mutex& meshNodeMutex(const sdk::Node& node)
{
    // Striped by the node's address: distinct nodes rarely share a stripe,
    // and when they do they are only serialised.
    static std::recursive_mutex stripes[64];
    // The low four bits are dropped because aligned addresses rarely differ there. Address 0x1230
    // gives 0x123 = 291, and 291 % 64 selects stripe 35.
    const auto key = reinterpret_cast<std::uintptr_t>(node.impl());
    return stripes[(key >> 4) % 64];
}

BufRef bufferAs(const BufRef& buffer, DataType wanted)
{
    BufRef out = buffer;
    // The result is only a view, so it must not release memory that belongs to the source buffer.
    out.takeOwnership = false;
    if (buffer.type == wanted)
        return out;
    const u64 size = buffer.typeSize();
    const u64 wantedSize = dataTypeSize(wanted);
    // Only the label changes here, so stride, count and offset stay valid: a strided Vec3f buffer
    // can be read as Pos3f without touching its layout.
    if (size == wantedSize && buffer.typeElemSize() == 4) {
        out.type = wanted;
        return out;
    }
    out.type = wanted;
    out.stride = wantedSize;
    // Tested before the divisions below; a type without a size yields an empty view.
    if (size == 0 || wantedSize == 0) {
        out.count = 0;
        return out;
    }
    // The same bytes as packed elements of the wanted size.
    out.count = buffer.count * size / wantedSize;
    // Count and offset scale alike and truncate: 10 one-float elements (4 bytes) viewed as Vec3f
    // (12 bytes) give 10 * 4 / 12 = 3 elements, and the last float is left out.
    out.offset = buffer.offset * size / wantedSize;
    return out;
}

namespace {

BufRef readAs(const sdk::Input& input, DataType wanted)
{
    if (!input)
        return BufRef();
    return bufferAs(input.asBuffer(), wanted);
}

// A missing input becomes an empty handle, which the readers turn into an empty buffer and
// assign() ignores. A step without normals or tangents therefore needs no special case later.
sdk::Input member(const sdk::Input& parent, const char* name)
{
    if (!parent || !parent.hasInput(String(name)))
        return sdk::Input();
    return parent.input(String(name));
}

sdk::Input nodeInput(const sdk::Node& node, const char* name)
{
    if (!node.hasInput(String(name)))
        return sdk::Input();
    return node.input(String(name));
}

// The components of a buffer's elements, packed (count × components floats).
std::vector<float> floatsOf(const BufRef& b, u32 components)
{
    std::vector<float> out;
    if (!b.ptr || b.count == 0)
        return out;
    out.resize(b.count * components);
    // Copied one element at a time through element(), so a strided source ends up tightly packed.
    for (u64 i = 0; i < b.count; ++i)
        std::memcpy(&out[i * components], b.element(i), sizeof(float) * components);
    return out;
}

std::vector<u32> indicesOf(const BufRef& b)
{
    std::vector<u32> out;
    if (!b.ptr || b.count == 0)
        return out;
    out.resize(b.count * 4);
    for (u64 i = 0; i < b.count; ++i)
        std::memcpy(&out[i * 4], b.element(i), sizeof(u32) * 4);
    return out;
}

// Working copy of one step: the input handles to write back to, and packed arrays that the long
// computations use without holding sdkWriteMutex(). UVs and tangents are interleaved by channel,
// so with c channels vertex i, channel ch sits at element i * c + ch.
struct StepData {
    sdk::Input points, normals, uvs, tangents;
    std::vector<float> p, n, uv, t; // 3, 3, 2 and 4 floats per element

    u64 pointCount() const { return p.size() / 3; }
    u64 normalCount() const { return n.size() / 3; }
    u64 uvCount() const { return uv.size() / 2; }
    u64 tangentCount() const { return t.size() / 4; }

    // Reloads all four arrays from the inputs. It must run again after the inputs are rewritten,
    // since the counts are derived from the array sizes.
    void read()
    {
        p = floatsOf(readPoints(points), 3);
        n = floatsOf(readNormals(normals), 3);
        uv = floatsOf(readUvs(uvs), 2);
        t = floatsOf(readTangents(tangents), 4);
    }
};

// Stores a packed array in an input, or a typed empty buffer when the array holds no elements. The
// handle is copied because the input is const here and setBuffer() is called on a mutable one.
void assign(const sdk::Input& input, const std::vector<float>& data, DataType type, u32 components)
{
    if (!input)
        return;
    const u64 count = data.size() / components;
    sdk::Input target = input;
    target.setBuffer(count ? BufRef(data.data(), type, count, components * sizeof(float)) : BufRef(nullptr, type, 0));
}

// Cuts every buffer to what V vertices and C channels need, copying the
// elements the polygons use.
void compact(StepData& s, const std::vector<u32>& polygons, u64 v, u64 c)
{
    std::vector<float> p(v * 3, 0.0f);
    std::vector<float> n(s.normalCount() ? v * 3 : 0, 0.0f);
    std::vector<float> uv(s.uvCount() ? v * c * 2 : 0, 0.0f);
    std::vector<float> t(s.tangentCount() ? v * c * 4 : 0, 0.0f);
    // An index outside either array is skipped, so vertices the source does not cover keep their
    // zeros and an absent attribute, whose target is empty, is a no-op.
    auto copy = [](std::vector<float>& dst, const std::vector<float>& src, u64 index, u32 comps) {
        if ((index + 1) * comps > dst.size() || (index + 1) * comps > src.size())
            return;
        for (u32 k = 0; k < comps; ++k)
            dst[index * comps + k] = clampMeshValue(src[index * comps + k]);
    };
    // A vertex shared by several polygons is copied repeatedly with the same result. Vertices no
    // polygon uses stay zero in every attribute, which lets merge() fold them together.
    for (const u32 k : polygons) {
        copy(p, s.p, k, 3);
        copy(n, s.n, k, 3);
        for (u64 ch = 0; ch < c; ++ch) {
            copy(uv, s.uv, u64(k) * c + ch, 2);
            copy(t, s.t, u64(k) * c + ch, 4);
        }
    }
    {
        std::lock_guard<std::mutex> lock(sdkWriteMutex());
        assign(s.points, p, DataType::Pos3f, 3);
        assign(s.normals, n, DataType::Vec3f, 3);
        assign(s.uvs, uv, DataType::Vec2f, 2);
        assign(s.tangents, t, DataType::Vec4f, 4);
    }
    // merge() works on these arrays and counts, so they must reflect the cut buffers.
    s.read();
}

bool sameFloats(const std::vector<float>& data, u64 a, u64 b, u32 comps)
{
    // Written as a negated equality so that NaN matches nothing, not even itself; such vertices
    // stay separate. Zero and negative zero count as equal.
    for (u32 k = 0; k < comps; ++k)
        if (!(data[a * comps + k] == data[b * comps + k]))
            return false;
    return true;
}

// True when point b may join the vertex created by point a: equal normals
// (where both exist) and equal UVs and tangents in every channel.
bool sameAttributes(const StepData& s, u64 a, u64 b, u64 c)
{
    const u64 normals = s.normalCount();
    if (a < normals && b < normals && !sameFloats(s.n, a, b, 3))
        return false;
    const u64 uvs = s.uvCount();
    const u64 tangents = s.tangentCount();
    for (u64 ch = 0; ch < c; ++ch) {
        const u64 ia = a * c + ch;
        const u64 ib = b * c + ch;
        if (ia < uvs && ib < uvs && !sameFloats(s.uv, ia, ib, 2))
            return false;
        if (ia < tangents && ib < tangents && !sameFloats(s.t, ia, ib, 4))
            return false;
    }
    return true;
}

// Merges vertices equal in every attribute; changes nothing when the gain
// would be at most one per cent of the points or the search fails.
void merge(StepData& s, const BufRef& polygonBuffer, u64 c)
{
    const u64 count = s.pointCount();
    // Indices are stored as u32, with 0xFFFFFFFF kept as the "not joined" mark. With this bound
    // the largest merged index is 0xFFFFFFFE, so the two cannot collide.
    if (count == 0 || count > 0xFFFFFFFFull)
        return;
    Vector<math::Vec3f> points;
    if (!points.create(count))
        return;
    for (u64 i = 0; i < count; ++i)
        points[i] = math::Vec3f(s.p[i * 3], s.p[i * 3 + 1], s.p[i * 3 + 2]);
    Vector<u32> positionOf;
    Vector<math::Vec3f> unique;
    if (!Geometry::SearchRepeatedPoints(positionOf, unique, points))
        return;
    const u64 distinct = unique.size();
    // With 1000 points the slack is 10, so at least 11 must disappear. Below 100 points it is 0
    // and a single duplicate is enough.
    const u64 slack = count / 100;
    // Early exit before the attribute comparison: points at different positions never merge, so
    // the distinct positions are a lower bound for the final count.
    if (!(distinct + slack < count))
        return;

    // Points of each position in ascending index order (a counting sort).
    std::vector<u64> first(distinct + 1, 0);
    // Counts are stored one slot ahead so that the running sum turns them into start offsets.
    // Positions {0, 1, 0} give first = {0, 2, 3} and members = {0, 2, 1}.
    for (u64 i = 0; i < count; ++i)
        ++first[positionOf[i] + 1];
    for (u64 k = 0; k < distinct; ++k)
        first[k + 1] += first[k];
    std::vector<u32> members(count);
    {
        std::vector<u64> at(first.begin(), first.end() - 1);
        for (u64 i = 0; i < count; ++i)
            members[at[positionOf[i]]++] = static_cast<u32>(i);
    }
    std::vector<u32> newIndex(count);
    std::vector<u32> creator; // the point that created each merged vertex
    creator.reserve(distinct);
    // Each position is split into groups of equal attributes, comparing a point only with the
    // creators made for this position (from `made` on). If points 0, 2 and 5 coincide and 2 has
    // another UV, 0 and 2 each create a vertex; 5 joins whichever it matches first, or creates a
    // third.
    for (u64 k = 0; k < distinct; ++k) {
        const size_t made = creator.size();
        for (u64 m = first[k]; m < first[k + 1]; ++m) {
            const u32 point = members[m];
            u32 joined = 0xFFFFFFFFu;
            for (size_t j = made; j < creator.size(); ++j) {
                if (sameAttributes(s, creator[j], point, c)) {
                    joined = static_cast<u32>(j);
                    break;
                }
            }
            if (joined == 0xFFFFFFFFu) {
                joined = static_cast<u32>(creator.size());
                creator.push_back(point);
            }
            newIndex[point] = joined;
        }
    }
    const u64 merged = creator.size();
    // Tested again because differing attributes may have split positions and used up the gain.
    if (!(merged + slack < count))
        return;

    // Builds a merged array by taking each vertex's data from its creator. Elements the source is
    // too short for stay zero, and an empty source gives an empty result, so that input is not
    // written below.
    auto gather = [&](const std::vector<float>& src, u32 comps, u64 perPoint) {
        std::vector<float> out;
        if (src.empty())
            return out;
        out.assign(merged * perPoint * comps, 0.0f);
        for (u64 j = 0; j < merged; ++j) {
            for (u64 ch = 0; ch < perPoint; ++ch) {
                const u64 from = (u64(creator[j]) * perPoint + ch) * comps;
                if (from + comps <= src.size())
                    std::memcpy(&out[(j * perPoint + ch) * comps], &src[from], sizeof(float) * comps);
            }
        }
        return out;
    };
    // All new arrays are allocated before the first write, so running out of memory here leaves
    // the node's buffers and indices matching.
    const std::vector<float> p = gather(s.p, 3, 1);
    const std::vector<float> n = gather(s.n, 3, 1);
    const std::vector<float> uv = c ? gather(s.uv, 2, c) : std::vector<float>();
    const std::vector<float> t = c ? gather(s.t, 4, c) : std::vector<float>();
    {
        // From here until the polygon loop ends, the buffers use the new numbering and the
        // polygons still the old one. The node lock held by optimizeMeshNode() keeps other
        // preparers out meanwhile.
        std::lock_guard<std::mutex> lock(sdkWriteMutex());
        assign(s.points, p, DataType::Pos3f, 3);
        if (!n.empty())
            assign(s.normals, n, DataType::Vec3f, 3);
        if (!uv.empty())
            assign(s.uvs, uv, DataType::Vec2f, 2);
        if (!t.empty())
            assign(s.tangents, t, DataType::Vec4f, 4);
    }
    // The polygons keep their storage: only their indices change.
    for (u64 i = 0; i < polygonBuffer.count; ++i) {
        // Writes through the view into the memory it refers to, so polygonBuffer must still be the
        // node's own storage and not a copy.
        auto* slots = const_cast<unsigned char*>(polygonBuffer.element(i));
        u32 idx[4];
        std::memcpy(idx, slots, sizeof idx);
        // All four slots are mapped, so a triangle's repeated last index stays repeated. An index
        // without a point has no entry in newIndex and is left alone.
        for (u32& k : idx)
            if (k < count)
                k = newIndex[k];
        std::memcpy(slots, idx, sizeof idx);
    }
}

void optimizeMeshData(const sdk::Node& node)
{
    const sdk::Input polygonsInput = nodeInput(node, "polygons");
    const BufRef polygonBuffer = readPolygons(polygonsInput);
    const std::vector<u32> polygons = indicesOf(polygonBuffer);
    const u64 v = polygonVertexCount(polygonBuffer);
    if (v == 0)
        return; // no vertices: no channel count either
    const sdk::Input steps = nodeInput(node, "steps");
    // The polygons are shared by all steps, and vertices equal in one step may differ in another,
    // so only single-step meshes are rewritten.
    if (!steps || steps.inputCount() != 1)
        return;
    const sdk::Input step = steps.input(u64(0));
    StepData s;
    s.points = member(step, "points");
    s.normals = member(step, "normals");
    s.uvs = member(step, "uvs");
    s.tangents = member(step, "tangents");
    s.read();
    // Whole UV channels per vertex: 4 vertices with 9 UVs give 2 channels and the ninth UV is cut.
    // With only 3 UVs the result is 0 channels, and compact() empties both UVs and tangents.
    const u64 c = s.uvCount() / v;
    if (v < s.pointCount() || v < s.normalCount() || c * v < s.uvCount() || c * v < s.tangentCount())
        compact(s, polygons, v, c);
    merge(s, polygonBuffer, c);
}

} // namespace

BufRef readPoints(const sdk::Input& input) { return readAs(input, DataType::Pos3f); }
BufRef readNormals(const sdk::Input& input) { return readAs(input, DataType::Vec3f); }
BufRef readUvs(const sdk::Input& input) { return readAs(input, DataType::Vec2f); }
BufRef readTangents(const sdk::Input& input) { return readAs(input, DataType::Vec4f); }
BufRef readPolygons(const sdk::Input& input) { return readAs(input, DataType::Vec4u); }

u32 polygonVertexCount(const BufRef& polygons)
{
    if (!polygons.ptr || polygons.count == 0)
        return 0;
    u32 largest = 0;
    // The triangle (0, 1, 2, 2) gives 3; the repeated slot does not affect the maximum.
    for (u64 i = 0; i < polygons.count; ++i) {
        u32 idx[4];
        std::memcpy(idx, polygons.element(i), sizeof idx);
        for (const u32 k : idx)
            largest = k > largest ? k : largest;
    }
    return largest + 1u;
}

float clampMeshValue(float value)
{
    // NaN fails every comparison, so it needs its own test; infinities are caught by the range
    // checks.
    if (std::isnan(value) || value > kMeshValueLimit)
        return kMeshValueLimit;
    if (value < -kMeshValueLimit)
        return -kMeshValueLimit;
    return value;
}

void optimizeMeshNode(const sdk::Node& node, std::atomic<bool>& result)
{
    if (!node || !node.isTypeOf(String("mesh")))
        return;
    // Taken before the check and the mark, so a second caller for the same node waits and then
    // sees a finished mesh.
    std::lock_guard<std::recursive_mutex> nodeLock(meshNodeMutex(node));
    if (!node.checkMesh().isEmpty()) {
        result.store(false, std::memory_order_relaxed);
        return;
    }
    const sdk::Input optimized = nodeInput(node, "optimized");
    {
        std::lock_guard<std::mutex> lock(sdkWriteMutex());
        // The mark is set before the work starts, so a node whose optimisation runs out of memory
        // is not tried again. A node without this input is processed on every call.
        if (optimized && optimized.asBool())
            return;
        if (optimized) {
            sdk::Input mark = optimized;
            mark.setBool(true);
        }
    }
    try {
        optimizeMeshData(node);
    } catch (const std::bad_alloc&) {
        // Out of memory: every write above leaves the node consistent.
    }
}

void optimizeMeshTask(std::atomic<u32>& counter, u32 count, const sdk::NodeVector& nodes, std::atomic<bool>& result)
{
    for (;;) {
        // fetch_add hands each index to exactly one worker. Relaxed order suffices because the
        // counter publishes no other data; every worker ends on its first index at or past
        // `count`.
        const u32 i = counter.fetch_add(1, std::memory_order_relaxed);
        if (i >= count)
            return;
        optimizeMeshNode(nodes.data()[i], result);
    }
}

u32 meshPoolThreads(u32 count) { return count == 1 ? 1u : 0u; }

bool optimizeMeshes(const sdk::NodeVector& nodes)
{
    const u32 count = static_cast<u32>(nodes.size());
    if (count == 0)
        return true;
    // Starts true and workers only ever store false, so the order in which they finish does not
    // matter.
    std::atomic<bool> result{true};
    std::atomic<u32> counter{0};
    ThreadPool<Thread> pool;
    pool.startOrRunHere(meshPoolThreads(count), true);
    // The job refers to locals of this function, so they must outlive every worker's use of them.
    pool.run([&](Thread&) { optimizeMeshTask(counter, count, nodes, result); }, true);
    return result.load();
}

bool optimizeMesh(const sdk::Node& node)
{
    sdk::NodeVector nodes;
    nodes.push_back(node);
    return optimizeMeshes(nodes);
}

} // namespace ox::tovra
