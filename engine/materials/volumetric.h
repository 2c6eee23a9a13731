#pragma once
// MaterialVolumetric: the material of a "volumetricMaterial" node, a
// participating medium without a surface response. A path meets its boundary
// and carries straight on, unrefracted and unattenuated; inside, the medium
// absorbs and scatters with spectral coefficients built from two colours and
// two densities, and scatters with a phase function of the given anisotropy.
//
// Coefficients are per scene unit: the node's densities are scaled by 0.1.
// The scattering density has a floor of 1e-5, so the medium always scatters
// a little (and its extinction is never exactly zero where the scattering
// colour is not black).
//
// Volumetric priorities lie between 99,000,000 and 101,000,000, above those
// of every surface material, so a surface inside a volume keeps its own
// interface.

#include <ox/types.h>
#include <tovra_sdk/handles.h>

#include "engine/materials/material.h"
#include "engine/materials/medium_record.h"

namespace ox::tovra {

// The lift that puts volumetric priorities above all others.
inline constexpr i32 kVolumetricPriorityBase = 100000000;

class MaterialVolumetric : public Material {
public:
    // The kind's shading record: the base part, then the index copy that
    // etaAfter points at (the boundary keeps the index) and the coefficients
    // that absorptionLanes and scatteringLanes point at.
    struct Record : ShadingRecord {
        Lanes8 eta{};
        Lanes8 extinction{};
        Lanes8 scattering{};
    };

    explicit MaterialVolumetric(const tovra_sdk::Node& node);
    ~MaterialVolumetric() override;

    // Re-reads everything from the node. Always true.
    bool parse();

    // sigmaS and sigmaT (the extinction, sigmaS included) per lane, with the
    // connected inputs evaluated in context (which is re-targeted). A null
    // context uses the constants.
    void coefficients(Lanes8& sigmaS, Lanes8& sigmaT, EvaluateContext* context,
                      const WavelengthSet& wavelengths) const;

    void prepare() override;
    bool beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                      const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter, i32 tag,
                      u8 skipBend) override;
    bool interiorAbsorption(Lanes8& out, EvaluateContext* context, const WavelengthSet* wavelengths) override;
    bool interiorIor(Lanes8& out, const Lanes8& nearEta, EvaluateContext* context, const WavelengthSet* wavelengths,
                     u8 lane) override;
    float opacity(Lanes8& outTint, float cosine, EvaluateContext* context, const WavelengthSet* wavelengths,
                  const Lanes8* nearEta, const Lanes8* farEta, u8 lane) override;
    void sample(BsdfSample& out, RandomManager& random, ShadingRecord& record) override;
    // No evaluations and no double-family sample: the base's empty ones.
    bool isVolumetric() const override;
    void fillMediumRecord(MediumRecord* out, EvaluateContext* context, const WavelengthSet* wavelengths) override;

    // ---- fields, as parse leaves them ------------------------------------
    float scatteringDensity = 1e-5f;       // node value x 0.1, at least 1e-5
    float absorptionDensity = 0.0f;        // node value x 0.1
    float anisotropy = 0.0f;               // [-1, 1]
    math::Vec3f scatteringColor;           // each channel at most 1
    math::Vec3f absorptionComplement;      // 1 - clamp(absorption colour, 0, 1)
    tovra_sdk::Input scatteringColorInput;
    tovra_sdk::Input scatteringDensityInput;
    tovra_sdk::Input absorptionColorInput;
    tovra_sdk::Input absorptionDensityInput;
};

// The straight-on continuation of the surfaces light crosses unchanged: pdf
// 1, weight 1, direction -woLocal, entering the record's etaAfter. Draws no
// random number. Shared by the volumetric and the boolean materials.
void sampleStraightThrough(BsdfSample& out, ShadingRecord& record);

} // namespace ox::tovra
