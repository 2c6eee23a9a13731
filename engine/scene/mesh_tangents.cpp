// Mesh tangent preparation: the tangent-space generator run per UV channel
// through an adapter over the node's buffers, and the per-vertex fallback.

#include "engine/scene/mesh_tangents.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <ox/log.h>
#include <ox/string.h>

#include "engine/scene/mesh_preprocess.h"
#include "engine/scene/tangent_space.h"

namespace ox::tovra {

namespace sdk = ox::tovra_sdk;

namespace {

using ull = unsigned long long;

// Runs fn(i) for i in [0, count) on at most maxThreads threads (the caller's
// included); serial for one thread or one item. Iterations must be
// independent.
template <class F>
void parallelFor(u64 count, u32 maxThreads, const F& fn)
{
    u32 threads = maxThreads != 0 ? maxThreads : std::max(1u, std::thread::hardware_concurrency());
    if (u64(threads) > count)
        threads = static_cast<u32>(count);
    if (threads <= 1) {
        for (u64 i = 0; i < count; ++i)
            fn(i);
        return;
    }
    std::atomic<u64> next{0};
    auto work = [&] {
        for (u64 i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            fn(i);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    try {
        for (u32 t = 1; t < threads; ++t)
            helpers.emplace_back(work);
    } catch (const std::exception&) {
        // Fewer threads than asked: the ones running and the caller finish.
    }
    work();
    for (std::thread& t : helpers)
        t.join();
}

sdk::Input memberOf(const sdk::Input& parent, const char* name)
{
    if (!parent || !parent.hasInput(String(name)))
        return sdk::Input();
    return parent.input(String(name));
}

// The mesh as the generator sees it for one step and one UV channel.
struct ChannelAdapter {
    const u32* polygons = nullptr; // four per face
    u64 faceCount = 0;
    const float* points = nullptr;   // 3 per vertex
    const float* normals = nullptr;  // 3 per vertex, or null
    const float* uvs = nullptr;      // 2 per vertex and channel
    float* tangents = nullptr;       // 4 per vertex and channel
    u64 channels = 0;
    u64 channel = 0;
};

const ChannelAdapter& adapterOf(const MikkTSpaceContext* c) { return *static_cast<const ChannelAdapter*>(c->userData); }

u32 cornerIndex(const ChannelAdapter& a, int face, int vert) { return a.polygons[u64(face) * 4 + u64(vert)]; }

int adapterFaceCount(const MikkTSpaceContext* c)
{
    const u64 n = adapterOf(c).faceCount;
    return n > u64(0x7FFFFFFF) ? 0x7FFFFFFF : static_cast<int>(n);
}

int adapterFaceCorners(const MikkTSpaceContext* c, int face)
{
    const ChannelAdapter& a = adapterOf(c);
    return a.polygons[u64(face) * 4 + 3] == a.polygons[u64(face) * 4 + 2] ? 3 : 4;
}

void adapterPosition(const MikkTSpaceContext* c, float out[3], int face, int vert)
{
    const ChannelAdapter& a = adapterOf(c);
    std::memcpy(out, a.points + u64(cornerIndex(a, face, vert)) * 3, sizeof(float) * 3);
}

void adapterNormal(const MikkTSpaceContext* c, float out[3], int face, int vert)
{
    const ChannelAdapter& a = adapterOf(c);
    if (a.normals) {
        std::memcpy(out, a.normals + u64(cornerIndex(a, face, vert)) * 3, sizeof(float) * 3);
        return;
    }
    // Without vertex normals every corner takes its face's normal.
    const float* p0 = a.points + u64(cornerIndex(a, face, 0)) * 3;
    const float* p1 = a.points + u64(cornerIndex(a, face, 1)) * 3;
    const float* p2 = a.points + u64(cornerIndex(a, face, 2)) * 3;
    const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len >= 1e-24f) {
        out[0] = n[0] / len;
        out[1] = n[1] / len;
        out[2] = n[2] / len;
    } else {
        out[0] = 0.0f;
        out[1] = 0.0f;
        out[2] = 1.0f;
    }
}

void adapterTexCoord(const MikkTSpaceContext* c, float out[2], int face, int vert)
{
    const ChannelAdapter& a = adapterOf(c);
    std::memcpy(out, a.uvs + (u64(cornerIndex(a, face, vert)) * a.channels + a.channel) * 2, sizeof(float) * 2);
}

void adapterSetTangent(const MikkTSpaceContext* c, const float tangent[3], float sign, int face, int vert)
{
    const ChannelAdapter& a = adapterOf(c);
    float* t = a.tangents + (u64(cornerIndex(a, face, vert)) * a.channels + a.channel) * 4;
    t[0] = tangent[0];
    t[1] = tangent[1];
    t[2] = tangent[2];
    t[3] = sign;
}

MikkTSpaceInterface adapterInterface()
{
    MikkTSpaceInterface i;
    i.getNumFaces = adapterFaceCount;
    i.getNumVerticesOfFace = adapterFaceCorners;
    i.getPosition = adapterPosition;
    i.getNormal = adapterNormal;
    i.getTexCoord = adapterTexCoord;
    i.setTSpaceBasic = adapterSetTangent;
    return i;
}

// Adds the direction in which U grows over the triangle (a, b, c), weighted
// by the triangle's area: with e1 = b - a, e2 = c - a and n = e1 x e2, the
// gradient of the linear U is (du1 (e2 x n) + du2 (n x e1)) / |n|^2.
void gradient(double acc[3], const float* a, const float* b, const float* c, double du1, double du2)
{
    const double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double e2[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    auto cross = [](const double* x, const double* y, double* out) {
        out[0] = x[1] * y[2] - x[2] * y[1];
        out[1] = x[2] * y[0] - x[0] * y[2];
        out[2] = x[0] * y[1] - x[1] * y[0];
    };
    double n[3], e2n[3], ne1[3];
    cross(e1, e2, n);
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(len > 0.0))
        return; // no area, no direction
    cross(e2, n, e2n);
    cross(n, e1, ne1);
    for (int i = 0; i < 3; ++i)
        acc[i] += (du1 * e2n[i] + du2 * ne1[i]) / len;
}

// Per-vertex tangents along the U direction for the failed channels: the
// area-weighted U gradients of the polygons around the vertex (a quad as its
// two halves (a, b, c) and (a, c, d)).
void fallbackTangents(const ChannelAdapter& base, u64 vertexCount, const std::vector<u64>& failed, u32 maxThreads)
{
    // Polygons of every vertex (a triangle's repeated corner counted once).
    std::vector<u64> first(vertexCount + 1, 0);
    auto forCorners = [&](u64 f, auto&& visit) {
        const u32* q = base.polygons + f * 4;
        visit(q[0]);
        visit(q[1]);
        visit(q[2]);
        if (q[3] != q[2])
            visit(q[3]);
    };
    for (u64 f = 0; f < base.faceCount; ++f)
        forCorners(f, [&](u32 v) { ++first[v + 1]; });
    for (u64 v = 0; v < vertexCount; ++v)
        first[v + 1] += first[v];
    std::vector<u64> faces(first[vertexCount]);
    {
        std::vector<u64> at(first.begin(), first.end() - 1);
        for (u64 f = 0; f < base.faceCount; ++f)
            forCorners(f, [&](u32 v) { faces[at[v]++] = f; });
    }
    const u64 channels = base.channels;
    parallelFor(vertexCount, maxThreads, [&](u64 v) {
        // One accumulator per failed channel, however many channels there are.
        std::vector<double> acc(failed.size() * 3, 0.0);
        for (u64 k = first[v]; k < first[v + 1]; ++k) {
            const u32* q = base.polygons + faces[k] * 4;
            const float* pa = base.points + u64(q[0]) * 3;
            const float* pb = base.points + u64(q[1]) * 3;
            const float* pc = base.points + u64(q[2]) * 3;
            const float* pd = base.points + u64(q[3]) * 3;
            for (size_t j = 0; j < failed.size(); ++j) {
                auto u = [&](u32 index) { return double(base.uvs[(u64(index) * channels + failed[j]) * 2]); };
                gradient(&acc[j * 3], pa, pb, pc, u(q[1]) - u(q[0]), u(q[2]) - u(q[0]));
                if (q[3] != q[2])
                    gradient(&acc[j * 3], pa, pc, pd, u(q[2]) - u(q[0]), u(q[3]) - u(q[0]));
            }
        }
        for (size_t j = 0; j < failed.size(); ++j) {
            const double* a = &acc[j * 3];
            const double len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
            float* t = base.tangents + (v * channels + failed[j]) * 4;
            if (len >= 1e-12) {
                t[0] = static_cast<float>(a[0] / len);
                t[1] = static_cast<float>(a[1] / len);
                t[2] = static_cast<float>(a[2] / len);
            } else {
                t[0] = 1.0f;
                t[1] = 0.0f;
                t[2] = 0.0f;
            }
            t[3] = 1.0f;
        }
    });
}

// Tangents of one step. Memory running out ends it early (the step then keeps a
// tangent buffer of the right size with what could be written).
void prepareStep(const sdk::Node& node, const sdk::Input& step, const BufRef& polygons, u64 vertexCount, bool force,
                 const MeshTangentOptions& options)
{
    const sdk::Input pointsInput = memberOf(step, "points");
    const sdk::Input normalsInput = memberOf(step, "normals");
    const sdk::Input uvsInput = memberOf(step, "uvs");
    sdk::Input tangentsInput = memberOf(step, "tangents");
    if (!tangentsInput) {
        std::lock_guard<std::mutex> lock(sdkWriteMutex());
        sdk::Input s = step;
        tangentsInput = s.input(String("tangents"));
    }
    const BufRef points = readPoints(pointsInput);
    const BufRef normals = readNormals(normalsInput);
    const BufRef uvs = readUvs(uvsInput);
    const BufRef tangents = readTangents(tangentsInput);
    const u64 channels = uvs.ptr ? uvs.count / vertexCount : 0;
    if (channels == 0) {
        std::lock_guard<std::mutex> lock(sdkWriteMutex());
        tangentsInput.setBuffer(BufRef(nullptr, DataType::Vec4f, 0, 16));
        return;
    }
    const u64 needed = vertexCount * channels;
    const u64 have = tangents.ptr ? tangents.count : 0;
    if (have == needed && !force)
        return;

    // The generator reads packed arrays: copy buffers that are strided.
    auto packed = [](const BufRef& b, u64 count, u32 comps, std::vector<float>& store) -> const float* {
        if (!b.ptr || count == 0)
            return nullptr;
        if (b.step() == comps * sizeof(float))
            return reinterpret_cast<const float*>(b.element(0));
        store.resize(count * comps);
        for (u64 i = 0; i < count; ++i)
            std::memcpy(&store[i * comps], b.element(i), comps * sizeof(float));
        return store.data();
    };
    std::vector<float> pointStore, normalStore, uvStore;
    std::vector<u32> polygonStore(polygons.count * 4);
    for (u64 i = 0; i < polygons.count; ++i)
        std::memcpy(&polygonStore[i * 4], polygons.element(i), sizeof(u32) * 4);

    // Unreached vertices keep a valid frame.
    std::vector<float> initial(needed * 4, 0.0f);
    for (u64 i = 0; i < needed; ++i) {
        initial[i * 4] = 1.0f;
        initial[i * 4 + 3] = 1.0f;
    }
    BufRef storage;
    {
        std::lock_guard<std::mutex> lock(sdkWriteMutex());
        if (!tangentsInput.setBuffer(BufRef(initial.data(), DataType::Vec4f, needed, 16)))
            return;
        storage = tangentsInput.asBuffer();
    }
    if (!storage.ptr || storage.count != needed || storage.step() != 16)
        return;

    ChannelAdapter base;
    base.polygons = polygonStore.data();
    base.faceCount = polygons.count;
    base.points = packed(points, vertexCount, 3, pointStore);
    base.normals = normals.ptr && normals.count >= vertexCount ? packed(normals, vertexCount, 3, normalStore) : nullptr;
    base.uvs = packed(uvs, needed, 2, uvStore);
    base.tangents = reinterpret_cast<float*>(const_cast<unsigned char*>(storage.element(0)));
    base.channels = channels;
    if (!base.points || !base.uvs)
        return;

    std::vector<unsigned char> ok(channels, 0);
    const MikkTSpaceInterface callbacks = adapterInterface();
    const String name = node.name();
    parallelFor(channels, options.maxThreads, [&](u64 c) {
        ChannelAdapter adapter = base;
        adapter.channel = c;
        MikkTSpaceInterface i = callbacks;
        MikkTSpaceContext context{&i, &adapter};
        ok[c] = !options.forceFallback && mikkTSpaceGenerateDefault(&context) == 1;
        if (!ok[c])
            logWarning("MikkTSpace failed for UV channel %llu on mesh '%s'.", (ull)c, name.buf());
    });
    std::vector<u64> failed;
    for (u64 c = 0; c < channels; ++c)
        if (!ok[c])
            failed.push_back(c);
    if (!failed.empty())
        fallbackTangents(base, vertexCount, failed, options.maxThreads);
}

} // namespace

bool preprocessMesh(const sdk::Node& node, bool force, const MeshTangentOptions& options)
{
    if (!node || !node.isTypeOf(String("mesh"))) {
        logError("Node '%s': cannot preprocess %s as mesh.", node.name().buf(), node.type().buf());
        return false;
    }
    std::lock_guard<std::recursive_mutex> nodeLock(meshNodeMutex(node));
    std::atomic<bool> valid{true};
    optimizeMeshNode(node, valid);
    if (!valid.load()) {
        // A mesh without polygons has nothing to render: it is left out with
        // a word, as the host's exporter leaves it out, not the whole render.
        if (readPolygons(node.input(String("polygons"))).count == 0) {
            logWarning("Skipping mesh '%s': it has no polygons.", node.name().buf());
            return true;
        }
        logError("%s", node.checkMesh().buf());
        return false;
    }
    if (!node.hasInput(String("steps")) || !node.hasInput(String("polygons")))
        return true;
    const sdk::Input steps = node.input(String("steps"));
    const BufRef polygons = readPolygons(node.input(String("polygons")));
    const u64 vertexCount = polygonVertexCount(polygons);
    if (vertexCount == 0)
        return true; // nothing to give tangents to (and no channel count)
    try {
        for (u64 s = 0; s < steps.inputCount(); ++s)
            prepareStep(node, steps.input(s), polygons, vertexCount, force, options);
    } catch (const std::bad_alloc&) {
        logError("Node '%s': not enough memory for its tangents.", node.name().buf());
    }
    return true;
}

} // namespace ox::tovra
