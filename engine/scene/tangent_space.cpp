// Tangent-space generation. The steps follow the published definition of the
// MikkTSpace tangent space (initial triangle list with quads split along the
// shorter UV diagonal, welding of identical corners, degenerate triangles
// moved last, per-triangle derivatives, edge neighbours, groups of triangles
// that share a vertex and an orientation, angle-weighted averaging per
// group), so the results equal those of other tools that implement it. Two
// steps are done differently, with the same results: welding hashes and
// radix-sorts the corners, and degenerate triangles find their source corner
// through a table instead of a linear search.
//
// Everything is single precision, in the same operation order as the
// definition, because tangents are compared with baked normal maps.

#include "engine/scene/tangent_space.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <ox/types.h>

namespace ox::tovra {

namespace {

// Per-triangle flags.
constexpr int kMarkDegenerate = 1;
// degenPrologue sets this on both halves of such a quad. degenEpilogue then skips the bad half and
// uses the good half to fill the corner that only the bad half has.
constexpr int kQuadOneDegenerateTriangle = 2;
// Marks a triangle without a usable UV mapping. It starts no group, may join the groups of its
// neighbours, and evalTSpace leaves it out of the average.
constexpr int kGroupWithAny = 4;
// Set when the signed UV area is positive. Groups only take in triangles whose bit agrees with
// their own orientPreserving.
constexpr int kOrientPreserving = 8;

// Seed of the deterministic pivot choice of the quick sorts.
constexpr unsigned kSortSeed = 39871946u;

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

Vec3 vadd(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 vsub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 vscale(float s, Vec3 v) { return {s * v.x, s * v.y, s * v.z}; }
float vdot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float lengthSquared(Vec3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
float length(Vec3 v) { return std::sqrt(lengthSquared(v)); }
// Divides by the length, so callers first check that the vector is not zero.
Vec3 normalize(Vec3 v) { return vscale(1.0f / length(v), v); }
// Exact comparison without a tolerance. Welding and the degenerate test rely on it, so corners
// that differ in the last bit stay apart.
bool veq(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
// FLT_MIN is the smallest normal float, so denormal values count as zero here. That keeps them
// from being used as divisors.
bool notZero(float f) { return std::fabs(f) > FLT_MIN; }
bool vNotZero(Vec3 v) { return notZero(v.x) || notZero(v.y) || notZero(v.z); }

// The triangles that share one welded vertex and one orientation. faceIndices points into an array
// common to all groups and is not owned, so a group must not free it.
struct Group {
    int faceCount = 0;
    int* faceIndices = nullptr;
    int vertexRepresentative = -1;
    bool orientPreserving = false;
};

struct TriInfo {
    // Entry i is the triangle across the edge from corner i to the next corner, or -1. The two
    // edges that meet at corner i are therefore entry i and the one before it, with entry 2 coming
    // before entry 0.
    int faceNeighbours[3] = {-1, -1, -1};
    // One group per corner, not per triangle, since a triangle usually belongs to three different
    // vertices.
    Group* assignedGroup[3] = {nullptr, nullptr, nullptr};
    Vec3 os, ot;
    float magS = 0.0f, magT = 0.0f;
    int originalFace = 0;
    int flags = 0;
    // Index of the first output slot of the original face. The slot of corner i of this triangle
    // is tspaceOffset + vertNum[i], so both halves of a quad write into the same four slots.
    int tspaceOffset = 0;
    unsigned char vertNum[4] = {0, 0, 0, 0};
};

struct TSpace {
    Vec3 os;
    float magS = 0.0f;
    Vec3 ot;
    float magT = 0.0f;
    // How many results the output slot has received: 0 none, 1 stored as is, 2 averaged from both
    // halves of a quad.
    int counter = 0;
    bool orient = false;
};

struct Edge {
    int key[3]; // smaller index, larger index, triangle
};

// Working memory from the C allocator, freed on every way out.
template <class T>
class CArray {
public:
    CArray() = default;
    CArray(const CArray&) = delete;
    CArray& operator=(const CArray&) = delete;
    ~CArray() { std::free(p_); }
    // Hands out raw memory: no constructor runs, so the caller must fill in the elements or
    // construct them in place. A size of zero succeeds with a null pointer, and a failed call
    // leaves the array empty, because the old block is released first.
    bool allocate(size_t n)
    {
        std::free(p_);
        p_ = nullptr;
        // Keeps sizeof(T) * n below from wrapping round to a small block.
        if (n > PTRDIFF_MAX / sizeof(T))
            return false;
        p_ = n ? static_cast<T*>(std::malloc(sizeof(T) * n)) : nullptr;
        return p_ != nullptr || n == 0;
    }
    T* get() const { return p_; }
    T& operator[](size_t i) const { return p_[i]; }
    void swap(CArray& other) { std::swap(p_, other.p_); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// ---- mesh access --------------------------------------------------------------

class Mesh {
public:
    // Reads context->interface at once, so the context must already have been checked for null.
    explicit Mesh(const MikkTSpaceContext* context) : c_(context), i_(context->interface) {}

    int faceCount() const { return i_->getNumFaces(c_); }
    int cornerCount(int face) const { return i_->getNumVerticesOfFace(c_, face); }

    // Packs a corner into one int: face 5, corner 2 gives 5 * 4 + 2 = 22, and 22 >> 2 and 22 & 3
    // give them back. Welding replaces a number by that of an equal corner, so a welded index can
    // still be passed to the accessors below.
    static int makeIndex(int face, int vert) { return (face << 2) | (vert & 0x3); }

    // Goes through the callback on every call and keeps no copy. The callbacks must therefore give
    // the same answers throughout one run, or the welding and the later steps would see different
    // meshes.
    Vec3 position(int index) const
    {
        float p[3] = {0.0f, 0.0f, 0.0f};
        i_->getPosition(c_, p, index >> 2, index & 0x3);
        return {p[0], p[1], p[2]};
    }
    Vec3 normal(int index) const
    {
        float n[3] = {0.0f, 0.0f, 0.0f};
        i_->getNormal(c_, n, index >> 2, index & 0x3);
        return {n[0], n[1], n[2]};
    }
    // Texture coordinates take part as (u, v, 1).
    Vec3 texCoord(int index) const
    {
        float t[2] = {0.0f, 0.0f};
        i_->getTexCoord(c_, t, index >> 2, index & 0x3);
        // The constant third component cancels in differences, so lengthSquared of a difference of
        // two texCoord values is the plain UV distance.
        return {t[0], t[1], 1.0f};
    }

    const MikkTSpaceContext* context() const { return c_; }
    const MikkTSpaceInterface* callbacks() const { return i_; }

private:
    const MikkTSpaceContext* c_;
    const MikkTSpaceInterface* i_;
};

// ---- initial triangle list ----------------------------------------------------------

int buildInitialTriangles(TriInfo* tris, int* triList, const Mesh& mesh, int faceCount)
{
    // Counts output slots, one per corner of a triangle or quad, and returns the total. For a
    // triangle followed by a quad, the triangle gets offset 0, both halves of the quad get offset
    // 3, and the result is 7. Faces with other corner counts take neither triangles nor slots.
    int tspaceOffset = 0;
    int dst = 0;
    for (int f = 0; f < faceCount; ++f) {
        const int verts = mesh.cornerCount(f);
        if (verts != 3 && verts != 4)
            continue;
        tris[dst].originalFace = f;
        tris[dst].tspaceOffset = tspaceOffset;
        if (verts == 3) {
            unsigned char* v = tris[dst].vertNum;
            v[0] = 0;
            v[1] = 1;
            v[2] = 2;
            triList[dst * 3 + 0] = Mesh::makeIndex(f, 0);
            triList[dst * 3 + 1] = Mesh::makeIndex(f, 1);
            triList[dst * 3 + 2] = Mesh::makeIndex(f, 2);
            ++dst;
        } else {
            // The second half is filled in here because the put calls below set only the corners.
            // The shared originalFace on two adjacent entries is how later steps recognise a quad.
            tris[dst + 1].originalFace = f;
            tris[dst + 1].tspaceOffset = tspaceOffset;
            const int i0 = Mesh::makeIndex(f, 0);
            const int i1 = Mesh::makeIndex(f, 1);
            const int i2 = Mesh::makeIndex(f, 2);
            const int i3 = Mesh::makeIndex(f, 3);
            // Split along the shorter diagonal in UV space (in space on a
            // tie), so that the result does not depend on the corner order.
            const float uv02 = lengthSquared(vsub(mesh.texCoord(i2), mesh.texCoord(i0)));
            const float uv13 = lengthSquared(vsub(mesh.texCoord(i3), mesh.texCoord(i1)));
            bool diagonal02;
            if (uv02 < uv13) {
                diagonal02 = true;
            } else if (uv13 < uv02) {
                diagonal02 = false;
            } else {
                const float p02 = lengthSquared(vsub(mesh.position(i2), mesh.position(i0)));
                const float p13 = lengthSquared(vsub(mesh.position(i3), mesh.position(i1)));
                // A tie here as well, as when all four sides and both diagonals match, picks the
                // diagonal from corner 0 to corner 2.
                diagonal02 = !(p13 < p02);
            }
            // Writes at the current dst and moves it on, so two calls in a row fill the two
            // entries of the quad. dst is captured by reference for that reason.
            auto put = [&](int a, int b, int c, int ia, int ib, int ic) {
                unsigned char* v = tris[dst].vertNum;
                v[0] = static_cast<unsigned char>(a);
                v[1] = static_cast<unsigned char>(b);
                v[2] = static_cast<unsigned char>(c);
                triList[dst * 3 + 0] = ia;
                triList[dst * 3 + 1] = ib;
                triList[dst * 3 + 2] = ic;
                ++dst;
            };
            if (diagonal02) {
                // The first half lacks corner 3 and the second lacks corner 1. Corners 0 and 2 lie
                // in both halves, so their slots receive two results later.
                put(0, 1, 2, i0, i1, i2);
                put(0, 2, 3, i0, i2, i3);
            } else {
                put(0, 1, 3, i0, i1, i3);
                put(1, 2, 3, i1, i2, i3);
            }
        }
        tspaceOffset += verts;
    }
    for (int t = 0; t < dst; ++t)
        tris[t].flags = 0;
    return tspaceOffset;
}

// ---- welding ----------------------------------------------------------------------------

u32 floatBits(float f)
{
    // Copies the bits, since reading a float through an integer pointer would break the aliasing
    // rules.
    u32 b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

u32 hashVec(Vec3 v)
{
    // Unsigned arithmetic wraps by definition, so overflow in the products is harmless.
    return (floatBits(v.x) * 73856093u) ^ (floatBits(v.y) * 19349663u) ^ (floatBits(v.z) * 83492791u);
}

struct CornerData {
    Vec3 p, n, t;
};

// Only two texture components are compared, since the third is the same constant in both.
bool sameCorner(const CornerData& a, const CornerData& b)
{
    return veq(a.p, b.p) && veq(a.n, b.n) && a.t.x == b.t.x && a.t.y == b.t.y;
}

CornerData cornerData(const Mesh& mesh, int index)
{
    return {mesh.position(index), mesh.normal(index), mesh.texCoord(index)};
}

// Every entry points to the first entry, from the start of the list up to and
// including its own triangle, whose data equal its own.
void weldQuadratic(int* triList, const Mesh& mesh, int triangleCount)
{
    // Needs no extra memory, which makes it the fallback when the hash buffers cannot be
    // allocated, at the price of time that grows with the square of the triangle count.
    for (int t = 0; t < triangleCount; ++t) {
        for (int i = 0; i < 3; ++i) {
            const int offs = t * 3 + i;
            const CornerData own = cornerData(mesh, triList[offs]);
            for (int j = 0; j <= t * 3 + 2; ++j) {
                const int other = triList[j];
                if (sameCorner(cornerData(mesh, other), own)) {
                    // Earlier entries are already welded, so the value copied is the final one for
                    // that corner. If corner 4 equals corner 0, the list 0 1 2 4 5 6 becomes 0 1 2
                    // 0 5 6.
                    triList[offs] = other;
                    break;
                }
            }
        }
    }
}

// Sorts pairs of hash and list position, so that equal corners end up in the same run of equal
// hashes, and then welds inside each run. The hash only gathers candidates; sameCorner makes the
// decision, so a collision costs time but joins nothing wrongly.
void weldVertices(int* triList, const Mesh& mesh, int triangleCount, bool forceQuadratic)
{
    const size_t n = size_t(triangleCount) * 3;
    CArray<u32> hashes, entries, sortedHashes, sortedEntries;
    if (forceQuadratic || !hashes.allocate(n) || !entries.allocate(n) || !sortedHashes.allocate(n) ||
        !sortedEntries.allocate(n)) {
        weldQuadratic(triList, mesh, triangleCount);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const int index = triList[i];
        const u32 h = hashVec(mesh.position(index)) * 73856093u ^ hashVec(mesh.normal(index)) * 19349663u ^
                      hashVec(mesh.texCoord(index)) * 83492791u;
        hashes[i] = h;
        // The position in triList, not the corner number, because welding has to write back into
        // that place.
        entries[i] = static_cast<u32>(i);
    }
    // Least-significant-digit radix sort, 8 bits a pass; each pass is stable.
    u32* srcH = hashes.get();
    u32* srcE = entries.get();
    u32* dstH = sortedHashes.get();
    u32* dstE = sortedEntries.get();
    for (int shift = 0; shift < 32; shift += 8) {
        // Counts are stored one place up, so that after the running sum counts[b] is the first
        // target place for digit b. For the digits 2 0 2 the sums give digit 0 place 0 and digit 2
        // places 1 and 2.
        size_t counts[257] = {};
        for (size_t i = 0; i < n; ++i)
            ++counts[((srcH[i] >> shift) & 0xFFu) + 1];
        for (int b = 0; b < 256; ++b)
            counts[b + 1] += counts[b];
        // Walking forward keeps pairs with equal digits in their old order. The run loop needs
        // this: within a run the list positions must ascend, so that the earliest corner is the
        // one the others take over.
        for (size_t i = 0; i < n; ++i) {
            const size_t at = counts[(srcH[i] >> shift) & 0xFFu]++;
            dstH[at] = srcH[i];
            dstE[at] = srcE[i];
        }
        std::swap(srcH, dstH);
        std::swap(srcE, dstE);
    }
    // After four passes the sorted pairs are back in the first arrays.
    for (size_t runStart = 0; runStart < n;) {
        size_t runEnd = runStart + 1;
        while (runEnd < n && srcH[runEnd] == srcH[runStart])
            ++runEnd;
        // Each corner passes its number to the next equal one, which passes it on when its own
        // turn comes. For three equal corners 0, 4 and 8, the first step turns 4 into 0 and the
        // second turns 8 into 0.
        for (size_t a = runStart; a + 1 < runEnd; ++a) {
            const int aIndex = triList[srcE[a]];
            const CornerData aData = cornerData(mesh, aIndex);
            for (size_t b = a + 1; b < runEnd; ++b) {
                const int bIndex = triList[srcE[b]];
                // Entries that already carry the same number are passed over, as happens with the
                // two shared corners of a split quad. The search goes on to the next one that
                // still needs the change.
                if (bIndex != aIndex && sameCorner(cornerData(mesh, bIndex), aData)) {
                    triList[srcE[b]] = aIndex;
                    break;
                }
            }
        }
        runStart = runEnd;
    }
}

// ---- degenerate triangles -----------------------------------------------------------

// Marks quads with exactly one degenerate half and moves the degenerate
// triangles behind the good ones without reordering the good ones.
void degenPrologue(TriInfo* tris, int* triList, int goodCount, int totalCount)
{
    // Must run before the moves below, because the two halves of a quad are only sure to be
    // neighbours in the list until then.
    for (int t = 0; t < totalCount - 1;) {
        if (tris[t].originalFace == tris[t + 1].originalFace) {
            const bool degA = (tris[t].flags & kMarkDegenerate) != 0;
            const bool degB = (tris[t + 1].flags & kMarkDegenerate) != 0;
            if (degA != degB) {
                tris[t].flags |= kQuadOneDegenerateTriangle;
                tris[t + 1].flags |= kQuadOneDegenerateTriangle;
            }
            t += 2;
        } else {
            ++t;
        }
    }
    // nextGood runs ahead of t and looks for a good triangle to fetch. With good as G and bad as
    // D, the list G D D G G first swaps places 1 and 3, then 2 and 4, and ends as G G G D D.
    int nextGood = 1;
    int t = 0;
    bool stillFinding = true;
    while (t < goodCount && stillFinding) {
        const bool good = (tris[t].flags & kMarkDegenerate) == 0;
        if (good) {
            // Keeps the search ahead of the next t. Without it a long stretch of good triangles
            // would let t overtake nextGood, and a good triangle could be swapped towards the
            // back.
            if (nextGood < t + 2)
                nextGood = t + 2;
        } else {
            bool justDegenerate = true;
            while (justDegenerate && nextGood < totalCount) {
                if ((tris[nextGood].flags & kMarkDegenerate) == 0)
                    justDegenerate = false;
                else
                    ++nextGood;
            }
            const int t0 = t;
            const int t1 = nextGood;
            ++nextGood;
            if (!justDegenerate) {
                // The index list and the triangle records run in parallel and have to be swapped
                // together. The entries passed over between the two places are degenerate, so the
                // good ones keep their order.
                for (int i = 0; i < 3; ++i)
                    std::swap(triList[t0 * 3 + i], triList[t1 * 3 + i]);
                std::swap(tris[t0], tris[t1]);
            } else {
                stillFinding = false;
            }
        }
        if (stillFinding)
            ++t;
    }
}

// ---- per-triangle derivatives and neighbours ------------------------------------------

float texArea(const Mesh& mesh, const int* indices)
{
    // Returns twice the absolute area. That is enough, as the caller only compares two such
    // values.
    const Vec3 t1 = mesh.texCoord(indices[0]);
    const Vec3 t2 = mesh.texCoord(indices[1]);
    const Vec3 t3 = mesh.texCoord(indices[2]);
    const float t21x = t2.x - t1.x;
    const float t21y = t2.y - t1.y;
    const float t31x = t3.x - t1.x;
    const float t31y = t3.y - t1.y;
    const float signedAreaX2 = t21x * t31y - t21y * t31x;
    return signedAreaX2 < 0 ? -signedAreaX2 : signedAreaX2;
}

// The edge of the triangle `indices` between i0In and i1In: its number and its
// two indices in the triangle's own order.
void getEdge(int* i0Out, int* i1Out, int* edgeOut, const int* indices, int i0In, int i1In)
{
    // Edge 0 runs from corner 0 to 1, edge 1 from 1 to 2 and edge 2 from 2 to 0. Both indices must
    // belong to the triangle. For the triangle 7 9 4 and the indices 4 and 7 the result is edge 2,
    // in the order 4, 7.
    if (indices[0] == i0In || indices[0] == i1In) {
        if (indices[1] == i0In || indices[1] == i1In) {
            *edgeOut = 0;
            *i0Out = indices[0];
            *i1Out = indices[1];
        } else {
            *edgeOut = 2;
            *i0Out = indices[2];
            *i1Out = indices[0];
        }
    } else {
        *edgeOut = 1;
        *i0Out = indices[1];
        *i1Out = indices[2];
    }
}

unsigned nextSeed(unsigned seed)
{
    // The amount is 0 to 31. The zero case is separate because a right shift by 32 is undefined
    // for a 32-bit value. A seed of 1 rotates to 2 and returns 1 + 2 + 3 = 6.
    const unsigned s = seed & 31u;
    // A rotation; a zero amount leaves the seed as it is.
    const unsigned t = s == 0 ? seed : ((seed << s) | (seed >> (32u - s)));
    return seed + t + 3u;
}

// Sorts the inclusive range from left to right by one key only and is not stable. The seed fixes
// the pivots, so the same input gives the same order on every run, including among edges with
// equal keys. Changing the pivot choice or the swaps can change which triangles are paired later.
void quickSortEdges(Edge* edges, int left, int right, int channel, unsigned seed)
{
    const int elems = right - left + 1;
    if (elems < 2)
        return;
    if (elems == 2) {
        if (edges[left].key[channel] > edges[right].key[channel])
            std::swap(edges[left], edges[right]);
        return;
    }
    seed = nextSeed(seed);
    int l = left, r = right;
    const int n = r - l + 1;
    const int index = static_cast<int>(seed % static_cast<unsigned>(n));
    // A copy of the key, not a reference, because the swaps below may move the pivot edge.
    const int mid = edges[index + l].key[channel];
    do {
        while (edges[l].key[channel] < mid)
            ++l;
        while (edges[r].key[channel] > mid)
            --r;
        // When both ends meet on one element it is swapped with itself and both indices move past
        // it, which ends the loop.
        if (l <= r) {
            std::swap(edges[l], edges[r]);
            ++l;
            --r;
        }
    } while (l <= r);
    if (left < r)
        quickSortEdges(edges, left, r, channel, seed);
    if (l < right)
        quickSortEdges(edges, l, right, channel, seed);
}

// Same scheme as quickSortEdges on plain ints, but the range must hold at least one element, since
// n is used as a divisor. With the values 3 1 2 and the pivot 2, the first pass swaps 3 and 2 and
// leaves 2 1 and 3 as the two parts.
void quickSort(int* values, int left, int right, unsigned seed)
{
    seed = nextSeed(seed);
    int l = left, r = right;
    const int n = r - l + 1;
    const int index = static_cast<int>(seed % static_cast<unsigned>(n));
    const int mid = values[index + l];
    do {
        while (values[l] < mid)
            ++l;
        while (values[r] > mid)
            --r;
        if (l <= r) {
            std::swap(values[l], values[r]);
            ++l;
            --r;
        }
    } while (l <= r);
    if (left < r)
        quickSort(values, left, r, seed);
    if (l < right)
        quickSort(values, l, right, seed);
}

// Gives the two sides of a shared edge the same pair of keys, sorts so that they lie together, and
// links them. Expects faceNeighbours to be -1 on entry. For the triangles 0 1 2 and 2 1 5 the
// common edge is stored as 1, 2 with triangle 0 and as 1, 2 with triangle 1.
void buildNeighboursFast(TriInfo* tris, Edge* edges, const int* triList, int triangleCount)
{
    for (int f = 0; f < triangleCount; ++f) {
        for (int i = 0; i < 3; ++i) {
            const int i0 = triList[f * 3 + i];
            const int i1 = triList[f * 3 + (i < 2 ? i + 1 : 0)];
            edges[f * 3 + i].key[0] = i0 < i1 ? i0 : i1;
            edges[f * 3 + i].key[1] = !(i0 < i1) ? i0 : i1;
            edges[f * 3 + i].key[2] = f;
        }
    }
    const int entries = triangleCount * 3;
    quickSortEdges(edges, 0, entries - 1, 0, kSortSeed);
    // Sub-sorts by the larger index, then by triangle, run by run as the
    // definition does it (a run is sorted when the next one starts).
    int start = 0;
    for (int i = 1; i < entries; ++i) {
        if (edges[start].key[0] != edges[i].key[0]) {
            const int l = start;
            const int r = i - 1;
            start = i;
            quickSortEdges(edges, l, r, 1, kSortSeed);
        }
    }
    start = 0;
    for (int i = 1; i < entries; ++i) {
        // Compares both indices, so that the sort by triangle stays inside edges with the same two
        // ends.
        if (edges[start].key[0] != edges[i].key[0] || edges[start].key[1] != edges[i].key[1]) {
            const int l = start;
            const int r = i - 1;
            start = i;
            quickSortEdges(edges, l, r, 2, kSortSeed);
        }
    }
    for (int i = 0; i < entries; ++i) {
        const int i0 = edges[i].key[0];
        const int i1 = edges[i].key[1];
        const int f = edges[i].key[2];
        int i0A, i1A, edgeA, edgeB = 0;
        getEdge(&i0A, &i1A, &edgeA, &triList[f * 3], i0, i1);
        // Already linked from the other side by an earlier entry, so there is nothing left to
        // search.
        if (tris[f].faceNeighbours[edgeA] != -1)
            continue;
        // Looking forward is enough: an earlier entry of the same run has already had its chance
        // to pair with this one.
        int j = i + 1;
        bool notFound = true;
        while (j < entries && i0 == edges[j].key[0] && i1 == edges[j].key[1] && notFound) {
            const int t = edges[j].key[2];
            int i0B, i1B;
            // The neighbour runs along the edge the other way.
            getEdge(&i1B, &i0B, &edgeB, &triList[t * 3], edges[j].key[0], edges[j].key[1]);
            const bool unassignedB = tris[t].faceNeighbours[edgeB] == -1;
            // Matches only if the two triangles run along the edge in opposite directions and the
            // other side is still free. In the example above, triangle 0 has 1 to 2 and triangle 1
            // has 2 to 1. If three triangles share an edge, at least one stays without a neighbour
            // there.
            if (i0A == i0B && i1A == i1B && unassignedB)
                notFound = false;
            else
                ++j;
        }
        if (!notFound) {
            const int t = edges[j].key[2];
            // Both directions are set together, so the groups can walk across the edge from either
            // side.
            tris[f].faceNeighbours[edgeA] = t;
            tris[t].faceNeighbours[edgeB] = f;
        }
    }
}

// Compares edges directly and needs no buffer, so it also serves when the edge list cannot be
// allocated. The time grows with the square of the triangle count.
void buildNeighboursSlow(TriInfo* tris, const int* triList, int triangleCount)
{
    for (int f = 0; f < triangleCount; ++f) {
        for (int i = 0; i < 3; ++i) {
            if (tris[f].faceNeighbours[i] != -1)
                continue;
            const int i0A = triList[f * 3 + i];
            const int i1A = triList[f * 3 + (i < 2 ? i + 1 : 0)];
            bool found = false;
            // Declared outside the loops because, after a match, t and j name the triangle and the
            // edge to link.
            int t = 0, j = 0;
            while (!found && t < triangleCount) {
                if (t != f) {
                    j = 0;
                    while (!found && j < 3) {
                        // Reads the other triangle's edge with its ends exchanged, so equality
                        // means that the two run in opposite directions.
                        const int i1B = triList[t * 3 + j];
                        const int i0B = triList[t * 3 + (j < 2 ? j + 1 : 0)];
                        if (i0A == i0B && i1A == i1B)
                            found = true;
                        else
                            ++j;
                    }
                }
                if (!found)
                    ++t;
            }
            if (found) {
                tris[f].faceNeighbours[i] = t;
                tris[t].faceNeighbours[j] = f;
            }
        }
    }
}

// Expects only the good triangles, which degenPrologue has moved to the front. Computes their
// derivatives and flags first, then evens out the halves of quads, then links neighbours. The
// groups depend on both the final orientation and the links.
void initTriInfo(TriInfo* tris, const int* triList, const Mesh& mesh, int triangleCount, bool slowNeighbours)
{
    for (int f = 0; f < triangleCount; ++f) {
        for (int i = 0; i < 3; ++i) {
            tris[f].faceNeighbours[i] = -1;
            tris[f].assignedGroup[i] = nullptr;
        }
        tris[f].os = Vec3{};
        tris[f].ot = Vec3{};
        tris[f].magS = 0.0f;
        tris[f].magT = 0.0f;
        // Assumed bad until its derivatives prove otherwise.
        tris[f].flags |= kGroupWithAny;
    }
    for (int f = 0; f < triangleCount; ++f) {
        const Vec3 v1 = mesh.position(triList[f * 3 + 0]);
        const Vec3 v2 = mesh.position(triList[f * 3 + 1]);
        const Vec3 v3 = mesh.position(triList[f * 3 + 2]);
        const Vec3 t1 = mesh.texCoord(triList[f * 3 + 0]);
        const Vec3 t2 = mesh.texCoord(triList[f * 3 + 1]);
        const Vec3 t3 = mesh.texCoord(triList[f * 3 + 2]);
        const float t21x = t2.x - t1.x;
        const float t21y = t2.y - t1.y;
        const float t31x = t3.x - t1.x;
        const float t31y = t3.y - t1.y;
        const Vec3 d1 = vsub(v2, v1);
        const Vec3 d2 = vsub(v3, v1);
        const float signedAreaX2 = t21x * t31y - t21y * t31x;
        // Position derivatives with respect to s and t (unnormalised).
        const Vec3 os = vsub(vscale(t31y, d1), vscale(t21y, d2));
        const Vec3 ot = vadd(vscale(-t31x, d1), vscale(t21x, d2));
        // An area of exactly zero counts as not preserving. Such a triangle keeps kGroupWithAny
        // and may get its orientation from a group later.
        tris[f].flags |= signedAreaX2 > 0 ? kOrientPreserving : 0;
        if (notZero(signedAreaX2)) {
            const float absArea = std::fabs(signedAreaX2);
            const float lenOs = length(os);
            const float lenOt = length(ot);
            // For a mirrored mapping the area is negative and the undivided vectors point the
            // wrong way, so this sign turns them back.
            const float sign = (tris[f].flags & kOrientPreserving) == 0 ? -1.0f : 1.0f;
            if (notZero(lenOs))
                tris[f].os = vscale(sign / lenOs, os);
            if (notZero(lenOt))
                tris[f].ot = vscale(sign / lenOt, ot);
            // Dividing by the area gives the true length of the derivative. If the triangle is
            // twice as large in space as in UV, the result is 2.
            tris[f].magS = lenOs / absArea;
            tris[f].magT = lenOt / absArea;
            // The flag goes only when both lengths are usable; one collapsed direction is enough
            // to keep it.
            if (notZero(tris[f].magS) && notZero(tris[f].magT))
                tris[f].flags &= ~kGroupWithAny;
        }
    }
    // Both halves of a healthy quad take one orientation: the one of the half
    // with the larger UV area (of the first on a tie or a bad second half).
    for (int t = 0; t < triangleCount - 1;) {
        if (tris[t].originalFace == tris[t + 1].originalFace) {
            const bool degA = (tris[t].flags & kMarkDegenerate) != 0;
            const bool degB = (tris[t + 1].flags & kMarkDegenerate) != 0;
            if (!(degA || degB)) {
                const bool orientA = (tris[t].flags & kOrientPreserving) != 0;
                const bool orientB = (tris[t + 1].flags & kOrientPreserving) != 0;
                if (orientA != orientB) {
                    bool chooseFirst = false;
                    if ((tris[t + 1].flags & kGroupWithAny) != 0)
                        chooseFirst = true;
                    else if (texArea(mesh, &triList[t * 3]) >= texArea(mesh, &triList[(t + 1) * 3]))
                        chooseFirst = true;
                    const int t0 = chooseFirst ? t : t + 1;
                    const int t1 = chooseFirst ? t + 1 : t;
                    // Only the orientation bit is copied. os and ot keep the signs from the
                    // triangle's own mapping.
                    tris[t1].flags &= ~kOrientPreserving;
                    tris[t1].flags |= tris[t0].flags & kOrientPreserving;
                }
            }
            t += 2;
        } else {
            ++t;
        }
    }
    // Happens when every triangle is degenerate; there are no edges to link then.
    if (triangleCount <= 0)
        return;
    CArray<Edge> edges;
    if (slowNeighbours || !edges.allocate(size_t(triangleCount) * 3))
        buildNeighboursSlow(tris, triList, triangleCount);
    else
        buildNeighboursFast(tris, edges.get(), triList, triangleCount);
}

// ---- groups ----------------------------------------------------------------------

void addTriToGroup(Group* group, int tri)
{
    // No bounds check is needed: a corner joins at most one group, so the common array with three
    // places per good triangle cannot run out.
    group->faceIndices[group->faceCount] = tri;
    ++group->faceCount;
}

// Returns the corner that holds the welded vertex, or -1. Good triangles hold a vertex at most
// once, because equal indices would mean equal positions.
int cornerOf(const int* triList, int tri, int vertex)
{
    const int* v = &triList[3 * tri];
    if (v[0] == vertex)
        return 0;
    if (v[1] == vertex)
        return 1;
    if (v[2] == vertex)
        return 2;
    return -1;
}

// Joins tri to group (when it can) and then its two neighbours around the
// group's vertex, depth first, left before right. Iterative, so that long
// fans cannot exhaust the stack; the visiting order is the recursive one.
bool assignRecursive(const int* triList, TriInfo* tris, int startTri, Group* group)
{
    struct Frame {
        int tri;
        int stage; // 0 enter, 1 left done, 2 right done
        int corner;
    };
    // One frame per triangle of the group at most, plus the first.
    Frame local[64];
    Frame* stack = local;
    CArray<Frame> heap;
    size_t capacity = 64, depth = 0;
    bool firstResult = false;
    stack[depth++] = Frame{startTri, 0, -1};
    while (depth > 0) {
        // A reference into the stack, which goes stale when the stack grows. The frame's new stage
        // and corner are therefore stored before the next frame is pushed, and fr is not used
        // after that.
        Frame& fr = stack[depth - 1];
        if (fr.stage == 0) {
            TriInfo& info = tris[fr.tri];
            const int i = cornerOf(triList, fr.tri, group->vertexRepresentative);
            bool result;
            bool descend = false;
            if (i < 0) {
                result = false;
            } else if (info.assignedGroup[i] == group) {
                result = true;
            } else if (info.assignedGroup[i] != nullptr) {
                result = false;
            } else {
                if ((info.flags & kGroupWithAny) != 0 && info.assignedGroup[0] == nullptr &&
                    info.assignedGroup[1] == nullptr && info.assignedGroup[2] == nullptr) {
                    // The first group to take in a triangle without a usable
                    // mapping gives it its orientation.
                    info.flags &= ~kOrientPreserving;
                    info.flags |= group->orientPreserving ? kOrientPreserving : 0;
                }
                const bool orient = (info.flags & kOrientPreserving) != 0;
                // Mirrored and unmirrored triangles never share a group, so a mirror seam splits
                // the vertex even when the corners are welded.
                if (orient != group->orientPreserving) {
                    result = false;
                } else {
                    addTriToGroup(group, fr.tri);
                    info.assignedGroup[i] = group;
                    result = true;
                    descend = true;
                }
            }
            // Only the starting triangle runs at depth 1 here, so this is the answer for the whole
            // call.
            if (depth == 1)
                firstResult = result;
            if (!descend) {
                --depth;
                continue;
            }
            fr.corner = i;
            fr.stage = 1;
            // The walk turns around the vertex through the two edges that meet there. For corner 1
            // these are edge 1, crossed first, and edge 0, crossed in the next stage.
            const int left = info.faceNeighbours[i];
            if (left >= 0) {
                if (depth == capacity) {
                    CArray<Frame> bigger;
                    if (!bigger.allocate(capacity * 2))
                        return firstResult; // out of memory: the group stays smaller
                    // The copy comes first because stack may still point into the old heap block.
                    // After the swap that block belongs to bigger and is freed at the end of this
                    // scope.
                    std::memcpy(bigger.get(), stack, sizeof(Frame) * depth);
                    heap.swap(bigger);
                    stack = heap.get();
                    capacity *= 2;
                }
                stack[depth++] = Frame{left, 0, -1};
            }
            continue;
        }
        if (fr.stage == 1) {
            fr.stage = 2;
            const int i = fr.corner;
            const int right = tris[fr.tri].faceNeighbours[i > 0 ? i - 1 : 2];
            if (right >= 0) {
                if (depth == capacity) {
                    CArray<Frame> bigger;
                    if (!bigger.allocate(capacity * 2))
                        return firstResult;
                    std::memcpy(bigger.get(), stack, sizeof(Frame) * depth);
                    heap.swap(bigger);
                    stack = heap.get();
                    capacity *= 2;
                }
                stack[depth++] = Frame{right, 0, -1};
            }
            continue;
        }
        --depth;
    }
    return firstResult;
}

// Starts a group at each corner of a mapped triangle that no earlier group has taken, and grows it
// to both sides. Each group fills its part of groupTriangles before the next one begins, so the
// parts lie one after another and never overlap.
int build4RuleGroups(TriInfo* tris, Group* groups, int* groupTriangles, const int* triList, int triangleCount)
{
    int activeGroups = 0;
    int offset = 0;
    for (int f = 0; f < triangleCount; ++f) {
        for (int i = 0; i < 3; ++i) {
            // Triangles without a usable mapping start nothing. If no group reaches one of their
            // corners, that corner adds nothing to its output slot.
            if ((tris[f].flags & kGroupWithAny) != 0 || tris[f].assignedGroup[i] != nullptr)
                continue;
            // At most one group starts per corner, so three per triangle are enough. The array
            // holds raw memory, which is why all four fields are set below.
            Group* g = &groups[activeGroups++];
            tris[f].assignedGroup[i] = g;
            g->vertexRepresentative = triList[f * 3 + i];
            g->orientPreserving = (tris[f].flags & kOrientPreserving) != 0;
            g->faceCount = 0;
            g->faceIndices = &groupTriangles[offset];
            addTriToGroup(g, f);
            const int left = tris[f].faceNeighbours[i];
            const int right = tris[f].faceNeighbours[i > 0 ? i - 1 : 2];
            if (left >= 0)
                assignRecursive(triList, tris, left, g);
            // In a closed fan the walk to the left has usually been all the way round already, and
            // this call then returns at once.
            if (right >= 0)
                assignRecursive(triList, tris, right, g);
            offset += g->faceCount;
        }
    }
    return activeGroups;
}

// ---- tangent spaces ------------------------------------------------------------------

Vec3 projectNormalized(Vec3 v, Vec3 n)
{
    // Removes the part of v along n, which assumes a unit normal. With v (1,0,1) and n (0,0,1) the
    // result is (1,0,0). A vector that is zero after projection stays zero and is not normalised.
    Vec3 r = vsub(v, vscale(vdot(n, v), n));
    if (vNotZero(r))
        r = normalize(r);
    return r;
}

// Averages the triangles of one subgroup at the group's vertex. os and ot are summed and then
// normalised, while the two lengths are divided by the sum of the angles. counter and orient keep
// their defaults, and the caller sets them.
TSpace evalTSpace(const int* faces, int faceCount, const int* triList, const TriInfo* tris, const Mesh& mesh,
                  int vertexRepresentative)
{
    TSpace res;
    float angleSum = 0.0f;
    for (int face = 0; face < faceCount; ++face) {
        const int f = faces[face];
        if ((tris[f].flags & kGroupWithAny) != 0)
            continue;
        const int i = cornerOf(triList, f, vertexRepresentative);
        if (i < 0)
            continue;
        const int index = triList[3 * f + i];
        const Vec3 n = mesh.normal(index);
        const Vec3 os = projectNormalized(tris[f].os, n);
        const Vec3 ot = projectNormalized(tris[f].ot, n);
        // i1 is the vertex itself, i2 the next corner and i0 the previous one. The two edges
        // leaving i1 span the angle that is measured in the plane of the normal.
        const int i2 = triList[3 * f + (i < 2 ? i + 1 : 0)];
        const int i1 = triList[3 * f + i];
        const int i0 = triList[3 * f + (i > 0 ? i - 1 : 2)];
        const Vec3 p0 = mesh.position(i0);
        const Vec3 p1 = mesh.position(i1);
        const Vec3 p2 = mesh.position(i2);
        const Vec3 v1 = projectNormalized(vsub(p0, p1), n);
        const Vec3 v2 = projectNormalized(vsub(p2, p1), n);
        // Each face counts with its angle at the vertex.
        float cosine = vdot(v1, v2);
        // Rounding can push the product of two unit vectors slightly past 1, where acos would
        // return NaN and spoil the whole sum.
        cosine = cosine > 1 ? 1 : (cosine < -1 ? -1 : cosine);
        const float angle = static_cast<float>(std::acos(static_cast<double>(cosine)));
        res.os = vadd(res.os, vscale(angle, os));
        res.ot = vadd(res.ot, vscale(angle, ot));
        // With the angles 90 and 45 degrees and the lengths 1 and 4, the result after division is
        // (90 * 1 + 45 * 4) / 135 = 2.
        res.magS += angle * tris[f].magS;
        res.magT += angle * tris[f].magT;
        angleSum += angle;
    }
    if (vNotZero(res.os))
        res.os = normalize(res.os);
    if (vNotZero(res.ot))
        res.ot = normalize(res.ot);
    // The sum stays zero when no member has a usable mapping; the lengths then stay zero as well.
    if (angleSum > 0) {
        res.magS /= angleSum;
        res.magT /= angleSum;
    }
    return res;
}

// Joins the results of the two halves of a quad at a corner they share. counter and orient come
// back at their defaults, so the caller must set them afterwards.
TSpace averageTSpace(const TSpace& a, const TSpace& b)
{
    TSpace r;
    // Averaging equal spaces would change their last bits and split them later.
    if (a.magS == b.magS && a.magT == b.magT && veq(a.os, b.os) && veq(a.ot, b.ot)) {
        r.magS = a.magS;
        r.magT = a.magT;
        r.os = a.os;
        r.ot = a.ot;
    } else {
        r.magS = 0.5f * (a.magS + b.magS);
        r.magT = 0.5f * (a.magT + b.magT);
        r.os = vadd(a.os, b.os);
        r.ot = vadd(a.ot, b.ot);
        if (vNotZero(r.os))
            r.os = normalize(r.os);
        if (vNotZero(r.ot))
            r.ot = normalize(r.ot);
    }
    return r;
}

struct SubGroup {
    int faceCount = 0;
    int* members = nullptr;
};

// Compares place by place, so both lists must be sorted first.
bool sameSubGroup(const SubGroup& a, const SubGroup& b)
{
    if (a.faceCount != b.faceCount)
        return false;
    for (int i = 0; i < a.faceCount; ++i)
        if (a.members[i] != b.members[i])
            return false;
    return true;
}

// For each triangle of a group, collects the members whose tangent directions are close enough to
// its own, and evaluates each distinct collection once. The result goes to the output slot of the
// triangle's corner. Returns false only when memory runs out.
bool generateTSpaces(TSpace* tspaces, const TriInfo* tris, const Group* groups, int activeGroups,
                     const int* triList, float thresholdCos, const Mesh& mesh)
{
    int maxFaces = 0;
    for (int g = 0; g < activeGroups; ++g)
        if (maxFaces < groups[g].faceCount)
            maxFaces = groups[g].faceCount;
    // Without groups there is nothing to write, and the slots keep their starting values.
    if (maxFaces == 0)
        return true;
    CArray<TSpace> subGroupSpaces;
    CArray<SubGroup> uniqueSubGroups;
    CArray<int> members;
    if (!subGroupSpaces.allocate(size_t(maxFaces)) || !uniqueSubGroups.allocate(size_t(maxFaces)) ||
        !members.allocate(size_t(maxFaces)))
        return false;
    // The member lists of the unique subgroups of the current group.
    int uniqueCount = 0;
    // Frees the stored lists on the early returns too. It is declared after uniqueSubGroups and so
    // destroyed before it, while the list it reads still exists.
    struct FreeMembers {
        CArray<SubGroup>& list;
        int& count;
        ~FreeMembers() { release(); }
        void release()
        {
            for (int s = 0; s < count; ++s)
                std::free(list[s].members);
            count = 0;
        }
    } ownedMembers{uniqueSubGroups, uniqueCount};
    for (int g = 0; g < activeGroups; ++g) {
        const Group& group = groups[g];
        // Subgroups are only compared within one group, so the lists of the previous group can go.
        ownedMembers.release();
        for (int i = 0; i < group.faceCount; ++i) {
            const int f = group.faceIndices[i];
            int index = -1;
            // Identifies the corner by the address of the group, so the groups array must stay
            // where it was when the groups were built.
            if (tris[f].assignedGroup[0] == &group)
                index = 0;
            else if (tris[f].assignedGroup[1] == &group)
                index = 1;
            else if (tris[f].assignedGroup[2] == &group)
                index = 2;
            if (index < 0)
                continue;
            const int vertIndex = triList[f * 3 + index];
            const Vec3 n = mesh.normal(vertIndex);
            const Vec3 os = projectNormalized(tris[f].os, n);
            const Vec3 ot = projectNormalized(tris[f].ot, n);
            const int originalF = tris[f].originalFace;
            int memberCount = 0;
            for (int j = 0; j < group.faceCount; ++j) {
                const int t = group.faceIndices[j];
                // Both triangles are projected with the normal at f's corner, so their directions
                // are compared in the same plane.
                const Vec3 os2 = projectNormalized(tris[t].os, n);
                const Vec3 ot2 = projectNormalized(tris[t].ot, n);
                const bool any = ((tris[f].flags | tris[t].flags) & kGroupWithAny) != 0;
                // The two halves of a quad always share their spaces.
                const bool sameFace = originalF == tris[t].originalFace;
                const float cosS = vdot(os, os2);
                const float cosT = vdot(ot, ot2);
                // With a limit of 60 degrees the cosine is 0.5: directions 45 degrees apart (0.71)
                // join and those 90 degrees apart (0) do not. Both s and t must pass. A triangle
                // always joins its own list through sameFace.
                if (any || sameFace || (cosS > thresholdCos && cosT > thresholdCos))
                    members[memberCount++] = t;
            }
            // A fixed order makes equal collections compare equal. It also makes evalTSpace add
            // them in the same order, whichever triangle asked for them.
            if (memberCount > 1)
                quickSort(members.get(), 0, memberCount - 1, kSortSeed);
            // Only borrows the scratch buffer; the list is copied below if it turns out to be new.
            const SubGroup candidate{memberCount, members.get()};
            int l = 0;
            bool found = false;
            while (l < uniqueCount && !found) {
                found = sameSubGroup(candidate, uniqueSubGroups[l]);
                if (!found)
                    ++l;
            }
            if (!found) {
                int* stored = static_cast<int*>(std::malloc(sizeof(int) * size_t(memberCount > 0 ? memberCount : 1)));
                if (!stored)
                    return false;
                std::memcpy(stored, members.get(), sizeof(int) * size_t(memberCount));
                // If nothing matched, l has stopped at uniqueCount, so the new entry is the one
                // that l names below.
                uniqueSubGroups[uniqueCount] = SubGroup{memberCount, stored};
                subGroupSpaces[uniqueCount] =
                    evalTSpace(stored, memberCount, triList, tris, mesh, group.vertexRepresentative);
                ++uniqueCount;
            }
            // The two diagonal corners of a split quad reach the same slot from both halves. The
            // first visit stores its result and the second averages with it.
            TSpace& out = tspaces[tris[f].tspaceOffset + tris[f].vertNum[index]];
            if (out.counter == 1) {
                out = averageTSpace(out, subGroupSpaces[l]);
                out.counter = 2;
            } else {
                out = subGroupSpaces[l];
                out.counter = 1;
            }
            // Set last because both branches overwrite the whole slot.
            out.orient = group.orientPreserving;
        }
    }
    return true;
}

// Degenerate triangles take the space of the first good corner with the same
// welded index; the good half of a quad with one degenerate half hands its
// space to the quad's missing corner where the positions coincide.
void degenEpilogue(TSpace* tspaces, const TriInfo* tris, const int* triList, const Mesh& mesh, int goodCount,
                   int totalCount)
{
    CArray<int> firstCorner;
    int tableSize = -1; // not built yet
    // Must run after generateTSpaces, since it copies finished slots. Triangles whose quad has a
    // good half are left to the second loop.
    for (int t = goodCount; t < totalCount; ++t) {
        if ((tris[t].flags & kQuadOneDegenerateTriangle) != 0)
            continue;
        if (tableSize < 0) {
            int largest = -1;
            for (int j = 0; j < 3 * goodCount; ++j)
                if (triList[j] > largest)
                    largest = triList[j];
            tableSize = largest + 1;
            if (tableSize > 0 && firstCorner.allocate(size_t(tableSize))) {
                for (int k = 0; k < tableSize; ++k)
                    firstCorner[k] = -1;
                // Runs backwards so that the lowest position is written last and wins. For the
                // list 0 1 2 0 5 6, vertex 0 first gets place 3 and then place 0.
                for (int j = 3 * goodCount - 1; j >= 0; --j)
                    firstCorner[triList[j]] = j;
            }
        }
        // Empty when there is no good triangle or no memory for the table. The slots then keep
        // what they had.
        if (!firstCorner)
            continue;
        for (int i = 0; i < 3; ++i) {
            const int index1 = triList[t * 3 + i];
            // The table reaches only as far as the largest index among the good triangles, so a
            // larger index has no source.
            if (index1 < 0 || index1 >= tableSize)
                continue;
            const int j = firstCorner[index1];
            if (j < 0)
                continue;
            const int srcTri = j / 3;
            // Place j in the list is corner j % 3 of triangle j / 3: place 7 is corner 1 of
            // triangle 2.
            const int srcVert = tris[srcTri].vertNum[j % 3];
            tspaces[tris[t].tspaceOffset + tris[t].vertNum[i]] = tspaces[tris[srcTri].tspaceOffset + srcVert];
        }
    }
    for (int t = 0; t < goodCount; ++t) {
        if ((tris[t].flags & kQuadOneDegenerateTriangle) == 0)
            continue;
        const unsigned char* v = tris[t].vertNum;
        // One bit per corner of the quad. Corners 0, 2 and 3 give 1 + 4 + 8 = 13, where bit 2 is
        // absent, so corner 1 is missing. If all three tests fail, corner 0 is the missing one.
        const int present = (1 << v[0]) | (1 << v[1]) | (1 << v[2]);
        int missing = 0;
        if ((present & 2) == 0)
            missing = 1;
        else if ((present & 4) == 0)
            missing = 2;
        else if ((present & 8) == 0)
            missing = 3;
        const int face = tris[t].originalFace;
        const Vec3 dst = mesh.position(Mesh::makeIndex(face, missing));
        for (int i = 0; i < 3; ++i) {
            const int vert = v[i];
            // Compares the quad's own corners, not the welded ones, since only the position has to
            // match. If no corner of the good half lies there, the slot is left as it is.
            if (veq(mesh.position(Mesh::makeIndex(face, vert)), dst)) {
                const int offs = tris[t].tspaceOffset;
                tspaces[offs + missing] = tspaces[offs + vert];
                break;
            }
        }
    }
}

} // namespace

namespace detail {

// Runs the steps in the order they depend on: triangles, welding, sorting out degenerates,
// derivatives and neighbours, groups, spaces, output. Returns 1 on success and 0 on missing
// callbacks, a mesh without triangles or quads, too large a mesh or lack of memory. Output
// callbacks are only called at the end, so a return of 0 means that none was called.
int mikkTSpaceGenerateWith(const MikkTSpaceContext* context, float angularThreshold,
                           const TangentSpaceOptions& options)
{
    if (!context || !context->interface)
        return 0;
    const MikkTSpaceInterface* cb = context->interface;
    // The five reading callbacks are required. The two that receive results are optional and are
    // tested before each call.
    if (!cb->getNumFaces || !cb->getNumVerticesOfFace || !cb->getPosition || !cb->getNormal ||
        !cb->getTexCoord)
        return 0;
    const Mesh mesh(context);
    const int faceCount = mesh.faceCount();
    // Takes the threshold in degrees.
    const float thresholdCos = std::cos(angularThreshold * 0.017453294f);
    // Corners are numbered 4·face + corner in an int.
    if (faceCount <= 0 || faceCount > INT_MAX / 4)
        return 0;

    long long triangles = 0;
    for (int f = 0; f < faceCount; ++f) {
        const int verts = mesh.cornerCount(f);
        if (verts == 3)
            triangles += 1;
        else if (verts == 4)
            triangles += 2;
    }
    // Three corners per triangle must be countable in an int, as the list positions are computed
    // that way.
    if (triangles <= 0 || triangles > INT_MAX / 3)
        return 0;
    const int totalTris = static_cast<int>(triangles);

    CArray<int> triList;
    CArray<TriInfo> tris;
    if (!triList.allocate(size_t(totalTris) * 3) || !tris.allocate(size_t(totalTris)))
        return 0;
    // The array holds raw memory, so the records are constructed in place.
    for (int t = 0; t < totalTris; ++t)
        new (&tris[t]) TriInfo();

    const int tspaceCount = buildInitialTriangles(tris.get(), triList.get(), mesh, faceCount);
    // Has to come before neighbours and groups, which recognise a shared vertex by equal index
    // alone.
    weldVertices(triList.get(), mesh, totalTris, options.quadraticWeld);

    int degenerate = 0;
    for (int t = 0; t < totalTris; ++t) {
        const Vec3 p0 = mesh.position(triList[t * 3 + 0]);
        const Vec3 p1 = mesh.position(triList[t * 3 + 1]);
        const Vec3 p2 = mesh.position(triList[t * 3 + 2]);
        // Only coinciding corners count. A flat triangle with three distinct points on a line
        // stays among the good ones.
        if (veq(p0, p1) || veq(p0, p2) || veq(p1, p2)) {
            tris[t].flags |= kMarkDegenerate;
            ++degenerate;
        }
    }
    const int goodTris = totalTris - degenerate;
    degenPrologue(tris.get(), triList.get(), goodTris, totalTris);
    initTriInfo(tris.get(), triList.get(), mesh, goodTris, options.quadraticNeighbours);

    const size_t maxGroups = size_t(goodTris) * 3;
    CArray<Group> groups;
    CArray<int> groupTriangles;
    // With no good triangles both arrays stay null, and the steps below loop zero times over them.
    if (maxGroups > 0 && (!groups.allocate(maxGroups) || !groupTriangles.allocate(maxGroups)))
        return 0;
    const int activeGroups = build4RuleGroups(tris.get(), groups.get(), groupTriangles.get(), triList.get(), goodTris);

    CArray<TSpace> tspaces;
    if (!tspaces.allocate(size_t(tspaceCount)))
        return 0;
    for (int t = 0; t < tspaceCount; ++t) {
        TSpace& s = *new (&tspaces[t]) TSpace();
        // Starting values for corners that no later step writes, such as those of a mesh without
        // any good triangle.
        s.os = Vec3{1.0f, 0.0f, 0.0f};
        s.magS = 1.0f;
        s.ot = Vec3{0.0f, 1.0f, 0.0f};
        s.magT = 1.0f;
    }
    if (!generateTSpaces(tspaces.get(), tris.get(), groups.get(), activeGroups, triList.get(), thresholdCos, mesh))
        return 0;
    degenEpilogue(tspaces.get(), tris.get(), triList.get(), mesh, goodTris, totalTris);

    int index = 0;
    for (int f = 0; f < faceCount; ++f) {
        const int verts = mesh.cornerCount(f);
        // Must skip exactly the faces that buildInitialTriangles skipped, or index would drift
        // away from the slots.
        if (verts != 3 && verts != 4)
            continue;
        for (int i = 0; i < verts; ++i) {
            const TSpace& s = tspaces[index++];
            const float tangent[3] = {s.os.x, s.os.y, s.os.z};
            const float bitangent[3] = {s.ot.x, s.ot.y, s.ot.z};
            if (cb->setTSpace)
                cb->setTSpace(context, tangent, bitangent, s.magS, s.magT, s.orient, f, i);
            // The sign lets the receiver rebuild the bitangent direction from the normal and the
            // tangent.
            if (cb->setTSpaceBasic)
                cb->setTSpaceBasic(context, tangent, s.orient ? 1.0f : -1.0f, f, i);
        }
    }
    return 1;
}

} // namespace detail

int mikkTSpaceGenerate(const MikkTSpaceContext* context, float angularThreshold)
{
    return detail::mikkTSpaceGenerateWith(context, angularThreshold, detail::TangentSpaceOptions{});
}

// At 180 degrees the threshold cosine is about -1, so a difference in direction hardly ever splits
// a group.
int mikkTSpaceGenerateDefault(const MikkTSpaceContext* context) { return mikkTSpaceGenerate(context, 180.0f); }

} // namespace ox::tovra
