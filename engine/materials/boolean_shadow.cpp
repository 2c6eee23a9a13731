/*
 * Gives two fixed materials their behaviour: one lets light through unchanged, the other reflects
 * as a white cosine lobe. beginShading must succeed first, because sampling and evaluation read
 * what it leaves in the ShadingRecord. The pass-through material keeps its own index copy there
 * when no far-side index is given. The reflector stores nothing of its own and hands its work to
 * the cosine-lobe functions shared with the Lambert.
 */
#include "engine/materials/boolean_shadow.h"

#include "engine/materials/lambert.h"
#include "engine/materials/volumetric.h"
#include "engine/sampling/random_manager.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

// ---- boolean -------------------------------------------------------------------

MaterialBoolean::MaterialBoolean(const sdk::Node& n) : Material(n)
{
    // Parsed first, so the fixed values below replace whatever the parse wrote to the same fields.
    parseNode(node);
    priority = kBooleanPriority;
    minSmoothness = 1.0f;
    maxSmoothness = 1.0f;
    flags |= kMaterialTranslucent;
    flags &= static_cast<u8>(~kMaterialClear);
    lobeSides = 0;
    lobeCount = 1;
    // Room for the index copy behind the base part; beginShading casts the record down unchecked
    // and writes there.
    stateSize = sizeof(Record);
}

void MaterialBoolean::prepare() { flags |= kMaterialPrepared; }

bool MaterialBoolean::beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                                   const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter,
                                   i32 tag, u8 skipBend)
{
    if (!Material::beginShading(record, pathSample, wo, geometricNormal, etaNear, etaAfter, tag, skipBend))
        return false;
    if (etaAfter)
        return true;
    // The surface does not change the medium.
    Record& r = static_cast<Record&>(record);
    r.eta = etaNear ? *etaNear : Lanes8::splat(1.0f);
    // Points into the record itself, so a copied record would still refer to the first one's
    // lanes.
    r.etaAfter = &r.eta;
    r.absorptionLanes = nullptr;
    r.scatteringLanes = nullptr;
    return true;
}

float MaterialBoolean::opacity(Lanes8& outTint, float, EvaluateContext*, const WavelengthSet*, const Lanes8*,
                               const Lanes8*, u8)
{
    outTint = Lanes8::splat(1.0f);
    return 0.0f;
}

void MaterialBoolean::sample(BsdfSample& out, RandomManager&, ShadingRecord& record)
{
    sampleStraightThrough(out, record);
}

void MaterialBoolean::sampleD(BsdfSampleD& out, ShadingRecord& record)
{
    BsdfSampleEntryD e{};
    // Pdf and weight are 1 both ways, so the carried light keeps its value; a wo of (0.6, 0, 0.8)
    // continues as (-0.6, 0, -0.8).
    e.pdf = 1.0;
    e.reversePdf = 1.0;
    e.weight = Lanes8::splat(1.0f);
    e.reverseWeight = Lanes8::splat(1.0f);
    e.direction = -math::Vec3d(record.woLocal.x, record.woLocal.y, record.woLocal.z);
    e.enteredSide = record.etaAfter;
    e.specularity = -1.0f;
    e.lobe = kAllLanes;
    e.record = &record;
    out.append(e);
}

// ---- shadow --------------------------------------------------------------------

MaterialShadow::MaterialShadow() : Material(sdk::Node())
{
    priority = kShadowPriority;
    flags |= kMaterialTranslucent;
    flags &= static_cast<u8>(~kMaterialClear);
    lobeSides = kReflectSide;
    constantOpacity = 0.0f;
    uvChannel = 0;
    dirty = 1;
}

void MaterialShadow::prepare() { flags |= kMaterialPrepared; }

void MaterialShadow::sampleWith(BsdfSample& out, const math::Vec2f& u, ShadingRecord& record) const
{
    // Weight 1 here and in evaluate, so both stand for the same cos/pi reflector.
    sampleCosineLobe(out, u, Lanes8::splat(1.0f), record);
}

void MaterialShadow::sample(BsdfSample& out, RandomManager& random, ShadingRecord& record)
{
    sampleWith(out, random.sampleFloat2(), record);
}

void MaterialShadow::evaluate(EvaluationList& list, ShadingRecord& record, const math::Vec3f& wi,
                              const math::Vec3f& geometricNormal)
{
    evaluateCosineLobe(list, record, wi, geometricNormal, lobeSides, Lanes8::splat(1.0f));
}

} // namespace ox::tovra
