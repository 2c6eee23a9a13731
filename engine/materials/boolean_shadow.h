#pragma once
// The render scene's two built-in materials that no node describes:
//   - MaterialBoolean: a surface light crosses unchanged (opacity 0 for
//     shadow rays, sampling straight on with weight 1). Its priority lies
//     below every other material's, so any medium it bounds gives way.
//   - MaterialShadow: a plain white diffuse reflector with opacity 0, which
//     the float family can sample and evaluate.
// Both are built once with the render scene and never re-parsed.

#include <ox/types.h>
#include <tovra_sdk/handles.h>

#include "engine/materials/material.h"

namespace ox::tovra {

// The smallest i32 plus 1.
inline constexpr i32 kBooleanPriority = -2147483647;
inline constexpr i32 kShadowPriority = -1000000;

class MaterialBoolean : public Material {
public:
    // The kind's shading record: the base part, then the index copy that
    // etaAfter points at when no far-side index is given.
    struct Record : ShadingRecord {
        Lanes8 eta{};
    };

    // The scene's instance takes an empty node.
    explicit MaterialBoolean(const tovra_sdk::Node& node);

    void prepare() override;
    bool beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                      const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter, i32 tag,
                      u8 skipBend) override;
    // Tint 1 on every lane, opacity 0: shadow rays pass.
    float opacity(Lanes8& outTint, float cosine, EvaluateContext* context, const WavelengthSet* wavelengths,
                  const Lanes8* nearEta, const Lanes8* farEta, u8 lane) override;
    // Straight on (sampleStraightThrough).
    void sample(BsdfSample& out, RandomManager& random, ShadingRecord& record) override;
    // Straight on in double precision, the same in both directions.
    void sampleD(BsdfSampleD& out, ShadingRecord& record) override;
};

class MaterialShadow : public Material {
public:
    MaterialShadow();

    void prepare() override;
    // Cosine-weighted hemisphere, weight 1.
    void sample(BsdfSample& out, RandomManager& random, ShadingRecord& record) override;
    // White Lambert: pdf cos/pi, weight 1.
    void evaluate(EvaluationList& list, ShadingRecord& record, const math::Vec3f& wi,
                  const math::Vec3f& geometricNormal) override;

    // The float-family sample for (u1, u2) = (u.x, u.y); sample draws the
    // pair with sampleFloat2 and calls it.
    void sampleWith(BsdfSample& out, const math::Vec2f& u, ShadingRecord& record) const;
};

} // namespace ox::tovra
