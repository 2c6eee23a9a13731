#pragma once
// The Tiki's path records: every sample is traced as a tree of vertices. At a
// vertex whose material offers several lobes the path branches, and each
// surviving lobe is followed to its own subtree, depth first. TikiVertex is
// one node of the tree, TikiPathState the state carried from a vertex to its
// children, TikiPath the per-worker arrays that hold a sample's tree (all
// preallocated: nothing allocates while rendering), TikiBranch the saved
// inside list of an open branching vertex.

#include <memory>
#include <vector>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/geometry/evaluate_context.h"
#include "engine/runtime/vector.h"
#include "engine/solvers/light_selection.h"

namespace ox::tovra {

struct Instance;
class Material;
struct MediumRecord;

inline constexpr u32 kTikiPathVertices = 512;       // vertices a worker's path is sized for
inline constexpr u32 kTikiBranchRecords = 8;        // branching vertices open at once along a path
inline constexpr u32 kTikiMaxChildren = 18;         // children of one vertex
inline constexpr u32 kTikiMaxLobes = 16;            // lobes of one vertex's list, or of a connection's end
inline constexpr u64 kTikiScratchBytesPerVertex = 7168;
inline constexpr u32 kTikiNone = ~0u;
// A material with this flag never goes onto the inside list when a path
// crosses into it (a surface without an inside).
inline constexpr u8 kTikiMaterialNoInside = 0x10;

// Specularity thresholds: at most this counts as a diffuse bounce, at least
// the next as a specular one; at least the third always survives roulette.
inline constexpr float kTikiDiffuseSpecularity = 0.55f;
inline constexpr float kTikiSpecularSpecularity = 0.75f;
inline constexpr float kTikiSurvivingSpecularity = 0.93f;

enum class TikiVertexKind : u8 {
    Unusable = 0,         // unusable hit
    Invisible = 1,        // a surface invisible to this kind of ray
    IgnoredInterface = 2, // an interface the inside list ignores
    Camera = 4,           // the lens vertex
    Emitter = 5,          // environment (miss), emitter surface, or a light path's origin
    Surface = 6,
    Medium = 7,           // a medium event
    Provisional = 8,      // a segment's vertex started at an explicit origin
};

// Vertex flags.
inline constexpr u16 kTikiVertexFront = 0x1;
inline constexpr u16 kTikiVertexEnvironment = 0x8;
inline constexpr u16 kTikiVertexNoScatter = 0x10;
inline constexpr u16 kTikiVertexSpecularA = 0x20;
inline constexpr u16 kTikiVertexSpecularB = 0x40;
inline constexpr u16 kTikiVertexDiffuse = 0x80;

// Path-state flags (bits 0-1: the ray class).
inline constexpr u16 kTikiRayClassMask = 0x3; // 0 camera, 1 diffuse, 2 specular reflection, 3 interface
inline constexpr u16 kTikiStateLastLobeNoInterface = 0x4;
inline constexpr u16 kTikiStateSingleLane = 0x10;
inline constexpr u16 kTikiStateMediumLanes = 0x20;
inline constexpr u16 kTikiStateLobeFlag = 0x40;

// The bits of TikiVertex::turnCarries: known; a vertex connection carries
// the turn; a light sample carries it.
inline constexpr u8 kTikiTurnKnown = 0x1;
inline constexpr u8 kTikiTurnConnects = 0x2;
inline constexpr u8 kTikiTurnLightSample = 0x4;

// What a crossed interface carries: the object it belongs to, its material
// and the medium records on its two sides.
struct TikiInterface {
    const void* object = nullptr;
    const Material* material = nullptr;
    const MediumRecord* media[2] = {nullptr, nullptr};
};

struct TikiIntersection {
    math::Vec2f uv{0.0f, 0.0f}; // surface coordinates
    u32 primitive = kTikiNone;
    u32 subIndex = kTikiNone; // the environment slot of a miss
};

struct TikiRay {
    math::Vec3d origin{0.0, 0.0, 0.0};
    math::Vec3d direction{0.0, 0.0, 0.0};
};

// The light-side classification of a path for the caustics control: the
// specular chain's length and weight, the product of the specularities met
// after it (-1: none), and the state (0 at the light, 1 inside a specular
// chain from the light, 2 the chain has ended, 3 not a caustic).
struct TikiCausticTrack {
    double distance = 0.0;
    float weight = 0.0f;
    float tail = -1.0f;
    i32 state = 0;

    // Follows the light one lobe of `specularity` further along a segment of
    // `length`. A track that is not a caustic (state 3) and a pass-through
    // lobe (specularity -1) leave it as it is.
    void advance(float specularity, double length);
};
// How specular a lobe counts for a caustic chain: 0 up to 0.55, 1 from 0.85.
float causticRamp(float specularity);

struct TikiVertex {
    double distance = 0.0; // from the parent
    TikiIntersection hit;
    math::Vec3d position{0.0, 0.0, 0.0};
    const Instance* instance = nullptr;
    const Material* material = nullptr;
    math::Vec3f normal{0.0f, 0.0f, 0.0f};       // as the surface reports it
    math::Vec3f facingNormal{0.0f, 0.0f, 0.0f}; // turned against the arriving ray
    EvaluateContext* context = nullptr;
    TikiRay ray;
    u32 insideIndex = kTikiNone;
    TikiVertexKind kind = TikiVertexKind::Unusable;
    const MediumRecord* eventMedium = nullptr;
    float phase = 0.0f; // its sign bit is ignored
    math::Vec3d incoming{0.0, 0.0, 0.0};
    TikiVertex* parent = nullptr;
    const MediumRecord* medium = nullptr;
    const TikiInterface* interface = nullptr;
    float diffuseBounces = 0.0f;
    float specularBounces = 0.0f;
    float lobeSpecularity = 0.0f; // -1 for a pass-through
    u16 arrivingFlags = 0;        // bits 0-1 select the environment slot of a miss
    void* bsdf = nullptr;         // in the path's scratch buffer
    void* guidingBlock = nullptr;
    double inverseDistance2 = 0.0;
    float weights[8] = {};        // the camera vertex: its sensor response
    float specularity = 0.0f;     // -1 for the camera vertex
    u32 depth = 0;                // the camera vertex has depth 1
    u16 flags = 0;
    u32 childCount = 0;
    u32 children[kTikiMaxChildren];
    double sample1D = 0.0;
    math::Vec2d sample2D{0.0, 0.0};
    u8 lightFlags = 0; // light paths only
    // The path's extended-range pdf up to this vertex, the direction pdf of
    // the segment that reached it and the vertex whose pdf that segment
    // continues (past pass-throughs), and the link of the path's chain of
    // unfinished vertices.
    ExtendedDouble pathPdf;
    double directionPdf = 0.0;
    const TikiVertex* pdfOwner = nullptr;
    TikiVertex* unfinished = nullptr;
    // The caustic track of the state that reached this vertex.
    TikiCausticTrack causticTrack;
    // What the multiple-importance weights read of the arriving state (past
    // pass-throughs, the state that reached the pass-through vertex): |cos|
    // at the previous vertex in the lobe's direction, the lobe's reverse pdf
    // and reverse value, its specularity, and the medium's extinction and
    // scattering lanes (null outside a scattering medium).
    double arrivingCosine = 0.0;
    double reversePdf = 0.0;
    float reverseValue[8] = {};
    float arrivingSpecularity = 0.0f;
    const float* arrivingExtinction = nullptr;
    const float* arrivingScattering = nullptr;
    // Whether a connection at the previous vertex could turn into this
    // vertex's direction there (kTikiTurn* bits), found when first asked.
    mutable u8 turnCarries = 0;

    // A fresh entry: no hit, no inside-list entry, no flags, no children.
    void reset();
};

struct TikiInsideEntry {
    const Material* material = nullptr;
    const Material* interface = nullptr; // the material of the crossed interface
};

// The materials a path is inside, each with the interface it came through.
// Its room is fixed when the path is sized; an entry that does not fit is
// refused rather than written past the end.
struct TikiInsideList {
    TikiInsideEntry* entries = nullptr;
    u32 count = 0;
    u32 capacity = 0;
    u32 pending = kTikiNone; // the scene index of a material being crossed

    bool append(const Material* material, const Material* interface);
    // Removes the pair when present (the last moves in), appends it otherwise.
    bool toggle(const Material* material, const Material* interface);
    void removeAt(u32 i);
    u32 find(const Material* material, const Material* interface) const;
};

struct TikiBranch {
    Vector<TikiInsideEntry> entries;
    u32 count = 0;
    u32 pending = kTikiNone;
};

// The lens as the camera vertex's material: its eight lane values and the
// eight inverse camera weights of the sample.
struct TikiLens {
    float laneValues[8] = {};
    float inverseCameraWeights[8] = {};
};

struct TikiPathState {
    const Material* material = nullptr; // the crossed interface's, else the vertex's
    const TikiInterface* interface = nullptr;
    const float* mediumLanes[2] = {nullptr, nullptr}; // 8 lanes each
    const MediumRecord* medium = nullptr; // the record the lanes belong to
    u32 mediumId = 0;
    u8 mediumType = 0; // 1: coefficients differ per lane
    math::Vec3d direction{0.0, 0.0, 0.0};
    double directionWeight = 0.0;
    double pdfFactors[2] = {0.0, 0.0};
    TikiVertex* vertex = nullptr;
    const TikiInterface* crossed = nullptr;
    const void* passThrough = nullptr;
    float diffuseBounces = 0.0f;
    float specularBounces = 0.0f;
    TikiCausticTrack causticTrack;
    float lobeSpecularity = 0.0f; // -1 for a pass-through
    float throughput[8] = {};
    float companion[8] = {};
    u16 flags = 0;
};

void copyPathState(TikiPathState& destination, const TikiPathState& source);

class TikiPath {
public:
    TikiPath() = default;
    TikiPath(const TikiPath&) = delete;
    TikiPath& operator=(const TikiPath&) = delete;
    ~TikiPath() { destroy(); }

    // A camera path carries the lens record; a light path does not.
    bool create(bool camera);
    // Sizes every array for vertexCount vertices (the vertex pool, the
    // scratch buffer, the inside list and each branch's copy of it, one
    // evaluation context per vertex) and sets the lane scale. False, with
    // every array empty, when an allocation fails.
    bool resize(u32 vertexCount, float laneScale);
    void destroy();

    // Starts a sample: the pool holds no vertex, the inside list and scratch
    // buffer are empty.
    void resetSample();
    // The next vertex of the pool, reset; when the pool is full, the last
    // slot is reused and the tree stops growing (full() tells).
    TikiVertex* newVertex();
    bool full() const { return vertices.size() == 0 || poolTop >= vertices.size(); }
    // Room for a BSDF record in the scratch buffer (bumps its fill level,
    // 32-byte aligned); null when it does not fit.
    void* scratch(u64 bytes);

    // A branching vertex saves the inside list before its first lobe and
    // restores it when it is left. False when eight are already open: the
    // caller then follows that vertex's lobes without restoring between
    // them (or follows only the first).
    bool pushBranch();
    // Puts the innermost open record's copy back into the inside list; the
    // record keeps it, so every lobe of the vertex starts from the same list.
    void restoreBranch();
    bool popBranch();
    u32 branchDepth() const { return branchTop; }

    Vector<TikiVertex> vertices;
    u32 poolTop = 0;
    u32 vertexCount = 0;
    TikiInsideList inside;
    TikiBranch branches[kTikiBranchRecords];
    u32 branchTop = 0;
    Vector<unsigned char> scratchBuffer;
    u64 scratchFill = 0;
    std::vector<EvaluateContext> contexts;
    std::unique_ptr<TikiLens> lens; // camera path only
    math::Vec2f filmPosition{0.0f, 0.0f};
    u32 firstBounceDepth = kTikiNone;
    u32 secondDepth = kTikiNone;
    u32 heroLane = 0;
    u8 mis = 0;
    TikiVertex* unfinished = nullptr; // vertices crossed without scattering since the last one made
    float laneScale = 1.0f;

private:
    Vector<TikiInsideEntry> insideStorage;
};

// ---- inside-list operations ----

// On crossing an interface (hitId: the scene index of the hit's material,
// hitObject: its object; sceneMaterials: the scene's material table). See
// tiki_path.cpp for the order of the tests. Returns the record whose media
// apply beyond the interface, or null.
const TikiInterface* insideListCross(TikiInsideList& list, const Material* const* sceneMaterials, u32 sceneCount,
                                     const Material* currentMaterial, const TikiInterface* current,
                                     const TikiInterface* other, u32 index, u32 hitId, const void* hitObject);
// The pair of medium records beyond an interface crossed without an index;
// false (out untouched) when neither record applies.
bool insideListMedium(const MediumRecord* out[2], const TikiInsideList& list, const TikiInterface* current,
                      const TikiInterface* other, u32 index, u32 hitId, const void* hitObject);

struct TikiInsidePick {
    bool ignored = false; // the surface is ignored by the inside list
    u32 index = kTikiNone; // the picked entry, kTikiNone when none was picked
    const Material* material = nullptr;
    const Material* interface = nullptr;
};
// On entering a surface whose inside index is hitIndex, of material
// hitMaterial (interface hitInterface), while currentMaterial is current.
TikiInsidePick insideListPick(TikiInsideList& list, u32 hitIndex, const Material* hitMaterial,
                              const Material* hitInterface, const Material* currentMaterial);
// Toggles each pair of a chain of entries.
void insideListToggleChain(TikiInsideList& list, const TikiInsideEntry* chain, u32 count);

// ---- workers' photon lists ----

// One caustic photon: 64 bytes, copied as four 16-byte blocks.
struct alignas(16) TikiPhoton {
    math::Vec3f xyz{0.0f, 0.0f, 0.0f};           // the vertex throughput in CIE XYZ
    math::Vec3f direction{0.0f, 0.0f, 0.0f};     // back towards where the light came from
    math::Vec3f facingNormal{0.0f, 0.0f, 0.0f};  // turned against the arriving ray
    math::Vec3f surfaceNormal{0.0f, 0.0f, 0.0f}; // as the surface reports it
    math::Vec3f position{0.0f, 0.0f, 0.0f};
    u32 unused = 0;
};
static_assert(sizeof(TikiPhoton) == 64, "a photon fills one 64-byte slot");
// n + 1 photon records, 32-byte aligned; empty on failure.
bool allocatePhotonArray(Vector<TikiPhoton>& out, u64 n);
// Copies the photons of a worker list into a map's arrays from index first
// on, each position also into the position array. False (nothing copied)
// when they do not fit.
bool copyPhotons(Vector<TikiPhoton>& mapPhotons, Vector<math::Vec3f>& mapPositions, u64 first,
                 const TikiPhoton* photons, u64 count);

} // namespace ox::tovra
