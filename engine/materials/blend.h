#pragma once
// MaterialComposition: the material of a "blendMaterial" node, a list of
// materials mixed by opacity.
//
// The node's "materials" elements each name a material and an opacity
// (percent). "ordered" mixing gives each material its opacity out of what the
// materials before it left; any other mixing text ("unordered", but also
// "Ordered") uses the opacities as weights, scaled down when they add up to
// more than 1. Nested blends and smart nodes are flattened while parsing, so
// every entry is a plain substrate or sheet material, with the opacities met
// on the way multiplied into its weight.
//
// The render scene constructs the blend empty; its material update calls
// parseNode with the node-to-material map (every material node has its object
// by then), and its preparation pass prepares the blends after every other
// material. The blend refers to its sub-materials; the render scene owns them.
//
// At a hit the blend's ShadingRecord holds its own part (the mixing weights)
// followed by one sub-record per entry, so one block per sample serves the
// whole tree. A sub-record whose `wavelengths` is null is inactive for the
// hit.
//
// Sampling picks one entry with probability equal to its weight and scales
// the sub-material's pdf by it; evaluation scales each contribution's pdf by
// the entry's weight and leaves its weight as the sub-material gave it, so
// pdf x weight summed over the list is the weighted sum of the sub-materials'
// BSDF x cosine, the same quantity that sampling estimates.

#include <vector>

#include <ox/math.h>
#include <ox/types.h>
#include <tovra_sdk/handles.h>

#include "engine/materials/material.h"
#include "engine/shading/shading_record.h"

namespace ox::tovra {

template <class T>
class NodeMap;

// Room of a blend's entry array.
inline constexpr u32 kMaxBlendEntries = 7;

// An owned, growing array of input handles (capacity doubles from 2). Copies
// hold their own references to the same inputs.
class InputList {
public:
    InputList() = default;
    InputList(const InputList& other);
    InputList& operator=(const InputList& other);
    ~InputList();

    // False (nothing added) when the array cannot grow.
    bool append(const tovra_sdk::Input& input);
    void clear();

    u64 size() const { return count; }
    bool empty() const { return count == 0; }
    const tovra_sdk::Input& operator[](u64 i) const { return items[i]; }
    const tovra_sdk::Input* begin() const { return items; }
    const tovra_sdk::Input* end() const { return items + count; }

    tovra_sdk::Input* items = nullptr;
    u64 count = 0;
    u64 capacity = 0;
};

// An opacity read as a percentage without evaluation: the input's value times
// 0.01 clamped to [0, 1]; NaN gives 0.
float opacityFactor(const tovra_sdk::Input& input);

// True when an unconnected opacity input changes nothing: its value (read
// without evaluation) is at or above its declared default (100 without one).
bool opacityAtDefault(const tovra_sdk::Input& input);

// One sub-material of a blend.
struct BlendEntry {
    BlendEntry() = default;
    // The entry for m: the normal chain copied; each unconnected opacity of
    // the chain multiplies constantWeight by its factor, each connected one is
    // kept for evaluation at the hit.
    BlendEntry(Material* m, const InputList& normalChain, const InputList& opacityChain);

    // The entry's weight at a hit: constantWeight times each connected
    // opacity evaluated in context (scalar mode, clamped to [0, 1], no
    // percent scaling). Without a context the connected opacities count as 1.
    float weightAt(EvaluateContext* context) const;

    Material* material = nullptr; // owned by the render scene
    u32 stateOffset = 0;          // byte position of the sub-record inside the blend's record
    float normalizedWeight = 0.0f; // constant weight after the mixing rule; -1 when it varies per hit
    float constantWeight = 1.0f;
    u8 allConstant = 1;           // no connected opacity belongs to the entry
    InputList opacityInputs;      // connected opacities
    InputList normalInputs;       // connected "normal" inputs met on the way to the sub-material
    u8 hasNormal = 0;
};

// A sub-material found while flattening a blend's list.
struct CollectedMaterial {
    // Appends an opacity input unless it is empty, or unconnected and at or
    // above its default.
    void addOpacity(const tovra_sdk::Input& input);

    tovra_sdk::Node node;
    InputList opacityInputs;
    InputList normalInputs;
};

class MaterialComposition : public Material {
public:
    // The blend's own record part; the sub-records follow it.
    struct Record : ShadingRecord {
        float weights[kMaxBlendEntries]; // mixing weight of each entry at this hit
    };

    // Base constructor and an empty blend state; parseNode fills it.
    explicit MaterialComposition(const tovra_sdk::Node& node);
    ~MaterialComposition() override;

    // Re-reads the node: the base inputs, the flattened list of sub-materials
    // (looked up in map; a node without an engine material is skipped
    // silently), the mixing. At most kMaxBlendEntries entries are kept (a
    // warning names the blend when more are found). True.
    using Material::parseNode;
    bool parseNode(const NodeMap<Material>& map);

    // Flattens one candidate node of the blend node `blend` into `list`:
    // smart nodes are followed to their "outNode", nested blends recurse into
    // their elements (adding their own and the element's opacity and their
    // "normal" to the chains), substrate and sheet nodes are collected, and
    // anything else is skipped with a warning. A blend listing itself, and
    // nesting deeper than a fixed limit (a cycle of blends), are skipped with
    // a warning.
    static void collect(const tovra_sdk::Node& blend, const tovra_sdk::Node& candidate,
                        const InputList& opacityChain, const InputList& normalChain,
                        std::vector<CollectedMaterial>& list, int depth = 0);

    // The weights of all entries at a hit (out: one per entry); returns their
    // total (only tested against 0 by callers when the weights vary).
    float mixingWeights(float* out, EvaluateContext* context) const;

    // The mixing rule applied in place to n weights; returns the total.
    static float applyMixing(float* weights, u32 n, bool ordered);

    // The sub-record of entry i inside a blend record.
    ShadingRecord& subRecord(ShadingRecord& record, u32 i) const;

    void prepare() override;
    bool beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                      const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter, i32 tag,
                      u8 skipBend) override;
    const void* passThrough(Lanes8& outWeight, RandomManager* pathSample, double& outDistance,
                            const Instance* instance, const math::Vec3f& direction, const Hit* hit,
                            const ShadingFrame* frame, const math::Vec2f* uvChannels, const void* fallback,
                            const void* preferred, const void* extra, float mode) override;
    bool interiorMedium(Lanes8& outFarEta, Lanes8& outAbsorption, ShadingRecord& record) override;
    bool interiorAbsorption(Lanes8& out, EvaluateContext* context, const WavelengthSet* wavelengths) override;
    bool interiorIor(Lanes8& out, const Lanes8& nearEta, EvaluateContext* context, const WavelengthSet* wavelengths,
                     u8 lane) override;
    float opacity(Lanes8& outTint, float cosine, EvaluateContext* context, const WavelengthSet* wavelengths,
                  const Lanes8* nearEta, const Lanes8* farEta, u8 lane) override;
    void setupSampleD(void* vertex, ShadingRecord& record, double value) override;
    void setupSample(ShadingRecord& record, RandomManager* pathSample, double value) override;
    void sample(BsdfSample& out, RandomManager& random, ShadingRecord& record) override;
    void sampleD(BsdfSampleD& out, ShadingRecord& record) override;
    void evaluate(EvaluationList& list, ShadingRecord& record, const math::Vec3f& wi,
                  const math::Vec3f& geometricNormal) override;
    void evaluateD(EvaluationListD& list, const math::Vec3d& wi, const math::Vec3d& geometricNormal,
                   ShadingRecord& record) override;
    bool albedo(Lanes8& out, ShadingRecord& record) override;
    float clearFraction(EvaluateContext* context) override;

    // ---- blend state (reset at construction and at every parse) ----------
    u8 varying = 0;         // some entry has a connected opacity: weights are evaluated per hit
    u8 ordered = 0;         // "mixing" is exactly "ordered"
    float totalWeight = 0.0f; // sum of the normalised constant weights (when not varying)
    BlendEntry entries[kMaxBlendEntries];
    u32 entryCount = 0;

private:
    void resetBlendState();
    static Record& blendRecord(ShadingRecord& record) { return static_cast<Record&>(record); }
};

} // namespace ox::tovra
