#pragma once
// Spectral Fresnel terms: the unpolarised reflectance of an interface for the
// eight lanes of a path, for real and complex indices on either side, and for
// a thin interference film on the interface. Indices come per lane (real part
// eta, extinction kappa), so a dispersive index differs between lanes.
// Results are in [0, 1] per lane; invalid input gives clamped values, never NaN
// passing as a reflectance.
//
// The thin film sums the film's multiple reflections as an Airy series with
// the phase shifts of each interface, after Belcour and Barla 2017, "A
// Practical Extension to Microfacet Theory for the Modeling of Varying
// Iridescence", ACM TOG 36(4), evaluated at each lane's own wavelength.
//
// All functions are pure apart from their outputs and are called from every
// render thread at once.

#include "engine/spectral/lanes.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

// The reflectance of one interface, per lane, into `out`:
//   - filmThickness != 0 (nm): thin film of real index filmIor between the
//     outer medium (etaOuter) and the base (etaInner + i kappaInner, kappa 0
//     when absent); needs the lane wavelengths (nm). Without wavelengths the
//     film is ignored and the bare interface is evaluated.
//   - kappaInner and colourConductor: conductor seen from vacuum (the index
//     came from a reflectance colour and is relative to vacuum).
//   - kappaInner only: dielectric onto conductor.
//   - both kappas: both sides absorbing.
//   - kappaOuter only: absorbing onto dielectric.
//   - neither: dielectric; lane 0 is computed and copied to every lane whose
//     indices equal lane 0's, so non-dispersive materials pay for one lane.
// cosTheta is the cosine of incidence on the outer side, in [0, 1].
void fresnelSpectral(Lanes8& out, float cosTheta, const Lanes8& etaOuter, const Lanes8& etaInner,
                     const Lanes8* kappaOuter, const Lanes8* kappaInner, const Lanes8* wavelength,
                     float filmThickness, float filmIor, bool colourConductor);

// fresnelSpectral with the lane wavelengths taken from the path's set (the
// form the lobe routines call; `set` may be null when there is no film).
inline void fresnelLanes(Lanes8& out, float cosTheta, const Lanes8& etaOuter, const Lanes8& etaInner,
                         const Lanes8* kappaOuter, const Lanes8* kappaInner, const WavelengthSet* set,
                         float filmThickness, float filmIor, bool colourConductor)
{
    fresnelSpectral(out, cosTheta, etaOuter, etaInner, kappaOuter, kappaInner, set ? &set->wavelength : nullptr,
                    filmThickness, filmIor, colourConductor);
}

// Dielectric reflectance; equal indices give 0, total internal reflection
// (or a NaN transmitted cosine) gives 1.
float fresnelDielectric(float cosTheta, float etaOuter, float etaInner);
// The same, also writing the cosine of the refracted direction: 0 under total
// internal reflection, left unwritten for equal indices.
float fresnelDielectricCos(float& cosTransmitted, float cosTheta, float etaOuter, float etaInner);

// Normal-incidence reflectance ((n-1)^2 + k^2) / ((n+1)^2 + k^2) per lane.
void conductorF0(Lanes8& out, const Lanes8& eta, const Lanes8& kappa);

// The family behind fresnelSpectral (same lane conventions).
void fresnelComplex8(Lanes8& out, float cosTheta, const Lanes8& eta1, const Lanes8& eta2, const Lanes8& kappa1,
                     const Lanes8& kappa2);
void fresnelFromAbsorbing8(Lanes8& out, float cosTheta, const Lanes8& eta1, const Lanes8& eta2,
                           const Lanes8& kappa1);
void fresnelToConductor8(Lanes8& out, float cosTheta, const Lanes8& eta1, const Lanes8& eta2, const Lanes8& kappa2);
void fresnelConductor8(Lanes8& out, float cosTheta, const Lanes8& eta2, const Lanes8& kappa2);
void fresnelThinFilm8(Lanes8& out, float cosTheta, const Lanes8& eta1, const Lanes8& eta3, const Lanes8& kappa3,
                      float filmThickness, float filmIor, const Lanes8& wavelength);

// Thin-film parts.
// Outer interface eta1 -> filmIor: s and p reflectances (each at most 1) and
// the cosine inside the film; total internal reflection gives 1, 1 and 0.
void fresnelDielectricPolarized8(Lanes8& rs, Lanes8& rp, Lanes8& cosFilm, float cosTheta, const Lanes8& eta1,
                                 float filmIor);
// Film -> base (eta3 + i kappa3) at the film cosines: s and p reflectances,
// each at least 0; both 1 when B + A is not positive (total reflection).
void fresnelConductorPolarized8(Lanes8& rs, Lanes8& rp, float filmIor, const Lanes8& eta3, const Lanes8& kappa3,
                                const Lanes8& cosFilm);
// Phase shifts on reflection, s and p, from real etaA into etaB + i kappaB.
void fresnelPhaseExact8(Lanes8& phiS, Lanes8& phiP, const Lanes8& etaA, const Lanes8& etaB, const Lanes8& kappaB,
                        const Lanes8& cosTheta);

} // namespace ox::tovra
