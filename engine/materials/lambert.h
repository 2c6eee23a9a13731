#pragma once
// MaterialLambert: the ideal diffuse material of a "lambert" node (its own
// input is the colour "reflectance"; the alpha is not used). Both operation
// families: float for the orvane solver, double for the tile solvers.
//
// Sampling is cosine-weighted, so a sample's weight is the reflectance
// itself and pdf × weight of an evaluation is reflectance × cos/π.

#include <bit>
#include <cmath>

#include <ox/math.h>
#include <ox/types.h>
#include <tovra_sdk/handles.h>

#include "engine/materials/material.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

class MaterialLambert : public Material {
public:
    // The kind's shading record: the base part, then the reflectance lanes
    // (each in [0, 1]) written by beginShading.
    struct Record : ShadingRecord {
        Lanes8 reflectance{};
    };

    // Base constructor, then the parse with the default colour (0, 0, 0).
    explicit MaterialLambert(const tovra_sdk::Node& node);
    ~MaterialLambert() override;

    // The kind's parse: re-reads everything from the material's node;
    // reflectanceRgb takes the default until prepare reads the constant
    // colour. Returns true.
    using Material::parseNode;
    bool parseNode(const math::Vec3f& defaultColour);

    void prepare() override;
    // Keeps the clamped reflectance lanes of the constant colour per set
    // when the input is not connected.
    bool prepareWavelengths(const WavelengthSetTable* table) override;
    bool beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                      const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter, i32 tag,
                      u8 skipBend) override;
    // beginShading of a context-free material (contextFree 1), inline: the
    // solver's shading stage calls it without the virtual call. It writes
    // what the cosine lobe reads: the coverage, the frame when bent, the
    // reflectance and of woLocal its z alone (the sample reads none of it,
    // the evaluations its z). The indices and woLocal's x and y, which no
    // step of a Lambert's path reads, are left for beginShading to add for
    // every other reader. etaNear and etaAfter, beginShading's arguments,
    // are not read.
    bool beginConstant(ShadingRecord& record, const math::Vec3f& wo, const math::Vec3f& geometricNormal,
                       const Lanes8* etaNear, const Lanes8* etaAfter, u8 skipBend);
    void sample(BsdfSample& out, RandomManager& random, ShadingRecord& record) override;
    void sampleD(BsdfSampleD& out, ShadingRecord& record) override;
    void evaluate(EvaluationList& list, ShadingRecord& record, const math::Vec3f& wi,
                  const math::Vec3f& geometricNormal) override;
    void evaluateD(EvaluationListD& list, const math::Vec3d& wi, const math::Vec3d& geometricNormal,
                   ShadingRecord& record) override;
    bool albedo(Lanes8& out, ShadingRecord& record) override;
    void prefetchLanes(const WavelengthSet& set) const override { reflectanceCache_.prefetch(set); }

    // The float-family sample for a pair (u1, u2) = (u.x, u.y); the virtual
    // sample draws the pair with sampleFloat2 and calls it.
    void sampleWith(BsdfSample& out, const math::Vec2f& u, ShadingRecord& record) const;

    math::Vec3f reflectanceRgb; // constant colour, used when the input is not connected
    tovra_sdk::Input reflectanceInput;

private:
    // beginShading of a material that evaluates inputs.
    [[gnu::noinline]] bool beginEvaluated(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                                          const math::Vec3f& geometricNormal, const Lanes8* etaNear,
                                          const Lanes8* etaAfter, i32 tag, u8 skipBend);
    [[gnu::noinline]] void convertReflectance(ShadingRecord& record) const;
    // beginConstant's rare ends: the normal bend (bend true) or a set the
    // cache does not hold, or none (false).
    [[gnu::noinline]] bool beginRare(ShadingRecord& record, const math::Vec3f& wo, const math::Vec3f& geometricNormal,
                                     u8 skipBend, bool bend);

    // The reflectance lanes of reflectanceRgb as of the last prepareWavelengths.
    SetLanesCache reflectanceCache_;
};

// The cosine lobe of the diffuse reflectors (the Lambert with its
// reflectance, the shadow material in white): weight lanes as the colour,
// pdf cos/π, reflect side only.
//
// The float sample for (u1, u2) = (u.x, u.y): pdf c/π, direction
// (sin φ s, cos φ s, c) with c = sqrt(1 − u1), s = sqrt(u1), φ = 2π u2,
// the given weight, no specularity, all lanes, the record. Only pdf = 0 is
// written when c is below 1e-6 (or NaN).
void sampleCosineLobe(BsdfSample& out, const math::Vec2f& u, const Lanes8& weight, ShadingRecord& record);

// The least float not below the double 1e-6 (1e-6f lies just under it).
inline constexpr float kCosineLobeMinPdf = 0x1.0c6f7cp-20f;
static_assert(double(kCosineLobeMinPdf) >= 1e-6 &&
              double(std::bit_cast<float>(std::bit_cast<u32>(kCosineLobeMinPdf) - 1u)) < 1e-6);

// The float evaluation towards wi: appends (z/π, weight) for the cosine z of
// wi in the record's frame, when the outgoing cosine is not grazing
// (|z| ≥ 1e-6), wi lies on the reflect side open in lobeSides and on the same
// side of the geometric normal, and the pdf reaches 1e-6. Nothing otherwise.
// Inline: the Lambert's evaluation and the solver's light stage take it so.
[[gnu::always_inline]] inline void evaluateCosineLobe(EvaluationList& list, ShadingRecord& record,
                                                      const math::Vec3f& wi, const math::Vec3f& geometricNormal,
                                                      u8 lobeSides, const Lanes8& weight)
{
    if (!(std::fabs(record.woLocal.z) >= 1e-6f))
        return;
    const ShadingFrame& f = record.frame;
    const float t = math::dot(f.tangent, wi);
    const float b = math::dot(f.bitangent, wi);
    const float n = math::dot(f.normal, wi);
    const float len = std::sqrt(t * t + b * b + n * n);
    // A zero-length wi gives a NaN cosine, which every test below refuses.
    const float z = n / len;
    if (z >= 1e-6f) {
        if (!(lobeSides & kReflectSide))
            return;
    } else if (!((lobeSides & kTransmitSide) && z < -1e-6f)) {
        return;
    }
    if (!(math::dot(geometricNormal, wi) * z >= 0.0f) || !(z >= 1e-6f))
        return;
    const float p = z * 0.31830987f; // 1/pi
    // double(p) >= 1e-6 as a float test: the conversion is exact, so it
    // holds from the least float at or above 1e-6 on.
    if (!(p >= kCosineLobeMinPdf))
        return;
    list.append(EvaluationEntry{p, weight, &record, 0.0f});
}

inline bool MaterialLambert::beginConstant(ShadingRecord& record, const math::Vec3f& wo,
                                           const math::Vec3f& geometricNormal, const Lanes8*, const Lanes8*,
                                           u8 skipBend)
{
    record.coverage = constantOpacity;
    const float c = math::dot(record.frame.normal, wo);
    // NaN goes to the bend as well.
    if (!(c >= 1e-6f) && record.detailWeight > 0.0f && skipBend == 0) [[unlikely]]
        return beginRare(record, wo, geometricNormal, skipBend, true);
    if (!(c >= 1e-6f))
        return false;
    record.woLocal.z = c;
    // A record without wavelengths misses the cache too: beginRare refuses it.
    if (const Lanes8* cached = reflectanceCache_.findAt(record.wavelengths)) [[likely]] {
        static_cast<Record&>(record).reflectance = *cached;
        return true;
    }
    return beginRare(record, wo, geometricNormal, skipBend, false);
}

// The double-precision cosine-weighted sample of the layered material's
// diffuse lobes: pdf c/π, reverse pdf woLocal.z/π, weights = lanes, direction
// (sin φ s, cos φ s, c) with c = sqrt(1 − u1), s = sqrt(u1), φ = 2π u2. The
// record pointer is left to the caller. False (nothing written) when c is
// below 1e-6.
bool sampleLambertD(BsdfSampleEntryD& out, const math::Vec3d& woLocal, const Lanes8& lanes, double u1, double u2);

} // namespace ox::tovra
