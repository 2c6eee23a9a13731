#pragma once
// The GGX terms the microfacet lobe's sampling and evaluation share
// (BsdfMSA::sampleLobe, evaluateLobe and their steps live in
// microfacet_lobe.cpp; their declarations are members of BsdfMSA).
//
// All in the lobe frame, single precision, pure.

#include "engine/bsdf/microfacet_ggx.h"
#include "engine/spectral/lanes.h"

namespace ox::tovra {

// Reflection through h: wi is the reflected (sampled or given) direction, wo
// the outgoing one. Writes weight lane k = R_k G1(wi) and returns the density
// of wi, G1(wo) D(h) / (4 wo.z); returns 0 (weight untouched) when
// G1(wi) G1(wo) < 1e-6.
inline float microfacetReflectionTerm(Lanes8& weight, const Lanes8& R, const float wi[3], const float wo[3],
                                      const float h[3], const float rough[2])
{
    return MicrofacetGGX::evalReflectionF(weight.data(), R.data(), wi, wo, h, rough);
}

// Refraction through h: t on the refracted side (index etaT), wo on the side
// of etaI. Writes weight lane k = (1 - R_k)(N G1(t) + 1 - N) and returns the
// density of t; 0 when t.h >= -1e-6 or the masking vanishes.
inline float microfacetRefractionTerm(Lanes8& weight, const Lanes8& R, const float t[3], const float wo[3],
                                      const float h[3], const float rough[2], float etaI, float etaT)
{
    return MicrofacetGGX::evalRefractionF(weight.data(), R.data(), t, wo, h, rough, etaI, etaT);
}

} // namespace ox::tovra
