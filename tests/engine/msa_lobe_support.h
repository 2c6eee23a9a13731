#pragma once
// Shared set-up of the microfacet lobe tests: a wavelength set, a shading
// record and a BsdfMSA lobe built without nodes (constant roughness, constant
// index), with its lobe context set up in place (the context points into
// itself, so it is never copied).

#include <cmath>
#include <vector>

#include "engine/bsdf/bsdf_msa.h"
#include "engine/bsdf/bsdf_tables.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra::test {

// Eight lanes from 400 to 680 nm; the reflectance basis is flat (white
// reflects 1), so colours reach every lane alike.
inline WavelengthSet flatWavelengthSet()
{
    WavelengthSet set{};
    for (int k = 0; k < kLaneCount; ++k) {
        set.wavelength[k] = 400.0f + 40.0f * static_cast<float>(k);
        set.bin[k] = binOfWavelength(set.wavelength[k]);
        for (int c = 0; c < 3; ++c) {
            set.reflectanceBasis[c][k] = 1.0f / 3.0f;
            set.emissionBasis[c][k] = 1.0f / 3.0f;
        }
        set.reflectanceWhite[k] = 1.0f;
        set.emissionWhite[k] = 1.0f;
    }
    return set;
}

struct MsaLobeSetup {
    enum class Kind { Conductor, Dielectric };

    WavelengthSet set = flatWavelengthSet();
    ShadingRecord record;
    Lanes8 outer = Lanes8::splat(1.0f);
    Lanes8 inner = Lanes8::splat(1.0f);
    BsdfMSA bsdf;
    MsaLobeContext lobe;

    MsaLobeSetup(const MsaLobeSetup&) = delete;
    MsaLobeSetup& operator=(const MsaLobeSetup&) = delete;

    // A dielectric of index `ior` seen from index `outerIor`, or a conductor
    // of index (ior, kappa), with roughness pair (ru, rv) and rotation.
    MsaLobeSetup(Kind kind, float ru, float rv, float ior, float outerIor = 1.0f, float kappa = 0.0f,
                 bool multiScattering = true, float rotation = 0.0f)
    {
        initBsdfTables();
        record.wavelengths = &set;
        record.detailWeight = 1.0f;
        record.pathSmoothness = 0.0f;
        outer = Lanes8::splat(outerIor);
        record.etaNear = &outer;
        record.etaAfter = &outer;
        bsdf.ggx.roughness[0] = ru;
        bsdf.ggx.roughness[1] = rv;
        bsdf.ggx.rotation = rotation;
        bsdf.ggx.constantRoughness = 1;
        bsdf.multiScattering = multiScattering;
        if (kind == Kind::Dielectric) {
            bsdf.ggx.dielectric = 1;
            bsdf.ggx.setConstantIor(ior);
        } else {
            bsdf.ggx.dielectric = 0;
            for (int i = 0; i < 256; ++i) {
                bsdf.ggx.nTable[i] = ior;
                bsdf.ggx.kTable[i] = kappa;
            }
        }
        setup(nullptr);
    }

    // Re-runs the lobe set-up, optionally with an inner index (the other side
    // of the interface for a dielectric).
    void setup(const Lanes8* innerEta)
    {
        if (innerEta != nullptr)
            inner = *innerEta;
        bsdf.setupLobe(&lobe, &record, &outer, innerEta != nullptr ? &inner : nullptr, 0, 1);
    }
};

// Unit direction from spherical angles (theta from +z).
inline math::Vec3f sphericalDirection(float theta, float phi)
{
    return math::Vec3f(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
}

} // namespace ox::tovra::test
