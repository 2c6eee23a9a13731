/*
 * Builds the standard material from its node, sizes its shading record and supplies the layer
 * medium's probability and event sampling. The constructor runs parse, which first tries a layer
 * and otherwise takes the node as a plain substrate, leaving innerBsdf on one of the material's
 * own lobes. prepare must follow parse, since it sizes the record by hasLayer() and innerBsdf.
 * Per-sample state lives in the bytes behind the ShadingRecord base part, never in the material.
 */
#include "engine/materials/material_std.h"

#include <cmath>
#include <new>

#include <ox/log.h>
#include <ox/string.h>

#include "engine/bsdf/phase.h"
#include "engine/bsdf/shading_terms.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/materials/layer_inputs.h"
#include "engine/sampling/random_manager.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

// Node priorities are clamped to plus or minus this. The auto-boolean drop is far larger, so even
// the highest clamped priority ends below the lowest ordinary one: 1000000 - 50000000 = -49000000.
constexpr i64 kPriorityLimit = 1000000;
// An auto-boolean dielectric gives way to every ordinary material.
constexpr i32 kAutoBooleanPriorityDrop = 50000000;

// The record must have been allocated with stateSize bytes; a bare ShadingRecord has nothing
// behind it.
unsigned char* kindPart(ShadingRecord& record)
{
    return reinterpret_cast<unsigned char*>(&record) + sizeof(ShadingRecord);
}

} // namespace

// The sample state holds 32-byte aligned members, so a base size that is no multiple of 32 would
// misalign them even in an aligned record.
static_assert(sizeof(ShadingRecord) % 32 == 0, "the kind's part follows the base part directly");

MaterialStd::MaterialStd(const sdk::Node& n) : Material(n)
{
    // A failed parse leaves buildFailed set; the material stays in the scene.
    parse();
}

// The layer fields' lobes, handles and nodes go in reverse declaration order,
// then the Material base.
MaterialStd::~MaterialStd() = default;

// Valid only in the layered configuration, once the state has been constructed in the record. It
// occupies the same bytes as plainLobe, so hasLayer() decides which accessor applies.
StdSampleState& MaterialStd::sampleState(ShadingRecord& record)
{
    return *std::launder(reinterpret_cast<StdSampleState*>(kindPart(record)));
}

LobeContext* MaterialStd::plainLobe(ShadingRecord& record)
{
    return std::launder(reinterpret_cast<LobeContext*>(kindPart(record)));
}

bool MaterialStd::parse()
{
    // Nothing of an earlier build is shaded after a failed one.
    innerBsdf = nullptr;
    LayerFields& fields = *this;
    if (!beginLayeredParse(*this, fields))
        return false;

    if (layerNode) {
        bindLayerInputs(fields);
        depthBase = 0;

        LayerLobeRules rules;
        rules.smoothCoatClosesSubsurfaceReflection = true;
        // A layer over a dielectric is not rendered by this material.
        rules.coatOverDepth = false;
        // On Depth the layer is given up and parsing goes on as for a plain substrate; any other
        // result ends the parse here.
        if (parseLayerLobes(*this, fields, rules) != LayerInner::Depth)
            return true;
        // Clearing the node makes hasLayer() false, which sends prepare and evaluate down their
        // plain branches.
        layerNode = sdk::Node();
    }

    // Substrate only.
    scatteringNode = sdk::Node();
    hasSubstrate = 1;
    depthBase = 0;
    if (!node.isTypeOf(String("substrate"))) {
        logError("No Substrate or Layer defined in the material.");
        buildFailed = 1;
        return false;
    }
    if (!parseSubstrate())
        return false;
    if (node.isTypeOf(String("subsurface"))) {
        innerBsdf = &subsurface;
    } else if (node.isTypeOf(String("orenNayar"))) {
        innerBsdf = &orenNayar;
    } else {
        // Conductor, dielectric and complexMaterial all share this lobe.
        innerBsdf = &base;
        if (base.transmitsWithoutOwnIndex() && base.minSmoothness() >= 0.995f)
            flags |= kMaterialClear;
    }
    return true;
}

bool MaterialStd::parseSubstrate()
{
    const bool isConductor = node.isTypeOf(String("conductor"));
    const bool isDielectric = node.isTypeOf(String("dielectric"));
    const bool isSubsurface = node.isTypeOf(String("subsurface"));
    const bool isOrenNayar = node.isTypeOf(String("orenNayar"));
    if (!isConductor && !isDielectric && !isSubsurface && !isOrenNayar && !node.isTypeOf(String("complexMaterial")))
        return false;

    const i64 p = nodeInput(node, "priority").asInt(true);
    // Clamped while still 64 bits wide, so the narrowing cannot wrap. Assigning afresh also keeps
    // the auto-boolean drop below from adding up over repeated parses.
    priority = static_cast<i32>(p < -kPriorityLimit ? -kPriorityLimit : (p > kPriorityLimit ? kPriorityLimit : p));
    // Re-read below; a re-parse must not keep a switched-off auto-boolean.
    flags &= static_cast<u8>(~kMaterialAutoBoolean);

    if (isSubsurface) {
        subsurface.parse(node);
        minSmoothness = maxSmoothness = 0.0f;
        lobeSides = 2;
    } else if (isOrenNayar) {
        orenNayar.parse(node);
        minSmoothness = maxSmoothness = 0.0f;
        lobeSides = 1;
    } else {
        base.parse(node, BsdfMSA::Substrate);
        minSmoothness = base.minSmoothness();
        maxSmoothness = base.maxSmoothness();
        // A bit mask: evaluate tests it against the side of the surface the light direction lies
        // on and returns early when that side's bit is missing.
        lobeSides = isConductor ? 1 : 7;
        if (isDielectric && nodeInput(node, "autoBoolean").asBool(false)) {
            flags |= kMaterialAutoBoolean;
            priority -= kAutoBooleanPriorityDrop;
        }
    }
    lobeCount = 1;
    return true;
}

void MaterialStd::prepare()
{
    if (innerBsdf == nullptr) {
        // A failed build: nothing but the base part is ever written.
        stateSize = static_cast<u32>(sizeof(ShadingRecord));
    } else if (hasLayer()) {
        // The sample state without its coat lobe and inner lobe room, whose sizes are taken from
        // the actual lobes instead.
        const u32 rest = static_cast<u32>(sizeof(StdSampleState) - sizeof(MsaLobeContext) - kStdInnerLobeRoom);
        u32 bytes = static_cast<u32>(sizeof(ShadingRecord)) + coat.lobeContextSize() + innerBsdf->lobeContextSize() +
                    rest;
        // Begin-shading constructs the whole sample state in the record.
        const u32 whole = static_cast<u32>(sizeof(ShadingRecord) + sizeof(StdSampleState));
        stateSize = bytes > whole ? bytes : whole;
    } else {
        stateSize = static_cast<u32>(sizeof(ShadingRecord)) + innerBsdf->lobeContextSize();
    }
    flags |= kMaterialPrepared;
    LayerFields& fields = *this;
    prepareLayerMedium(fields, innerBsdf);
}

float MaterialStd::layerPathProbability(float& pathLength, const StdLayerMedium& medium,
                                        const math::Vec3f& direction) const
{
    // Grazing, downward or NaN directions take the longest path.
    float L = direction.z > 0.0f ? medium.thickness / direction.z : medium.maxPathLength;
    if (!(L <= medium.maxPathLength))
        L = medium.maxPathLength;
    pathLength = L;
    if (!hasScattering)
        return 1.0f;
    const float c = medium.albedo > 0.0f ? medium.albedo : 0.0f; // NaN gives 0
    if (c >= 1.0f)
        return 0.0f;
    const float d = medium.meanAbsorption;
    if (!(d > 0.0f))
        return 1.0f - c;
    // A zero path absorbs nothing, even for an unbounded coefficient.
    const float x = L > 0.0f ? L * d : 0.0f;
    // Falls from 1 - c on a zero path towards (1 - c)² on a long one. With c = 0.5 and x = 2: (0.5
    // · 0.135 + 0.5) · 0.5 ≈ 0.284.
    return (c * std::exp(-x) + (1.0f - c)) * (1.0f - c);
}

bool MaterialStd::sampleMediumEvent(StdMediumEvent& event, RandomManager& random, const StdLayerMedium& medium,
                                    const math::Vec3f& direction) const
{
    // The same stored number decides the way in throughout the sample, so the probability and
    // length picked here belong to the inner sample that path used.
    const bool unscattered = medium.noScatter > medium.storedRandom;
    const float P = unscattered ? medium.innerNoScatter[0] : medium.innerNoScatter[1];
    const float L = unscattered ? medium.innerPathLength[0] : medium.innerPathLength[1];

    const float u = random.sampleFloat();
    if (u >= P) {
        const math::Vec2f pair = random.sampleFloat2();
        math::Vec3f scattered;
        const float f = sampleSchlickPhaseF(scattered, direction, medium.anisotropy, pair);
        // A direction at or below the horizon does not leave the layer. The event is still
        // untouched at this point, so callers must not read it after false.
        if (!(scattered.z >= 1e-6f))
            return false;
        event.scattered = true;
        event.weight = (1.0f - P) * f;
        layerPathTransmittanceCos(event.transmittance, medium.absorption, medium.scatteringColour, direction.z,
                                  scattered.z);
        event.direction = scattered;
        return true;
    }
    if (std::fabs(L) >= 1e-12f)
        beerLambert(event.transmittance, medium.absorption, L);
    else
        event.transmittance = Lanes8::splat(1.0f);
    event.scattered = false;
    event.weight = P;
    event.direction = direction;
    return true;
}

} // namespace ox::tovra
