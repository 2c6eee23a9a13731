#pragma once
// The microfacet model of every rough specular lobe: the anisotropic GGX
// distribution with the separable (uncorrelated) Smith masking term, sampled
// through its distribution of visible normals.
//
// Walter, Marschner, Li and Torrance 2007, "Microfacet Models for Refraction through Rough Surfaces", EGSR 2007.
// Heitz 2018, "Sampling the GGX Distribution of Visible Normals", JCGT 7(4).
//
// Directions are unit vectors in the lobe's shading frame: z along the shading
// normal, x and y along the anisotropy axes. A roughness pair (rx, ry) in
// [0.001, 1] gives the widths alpha = r * r per axis, formed in f32 and widened
// where the math runs in f64. Spectral values (Fresnel factors, weights) are
// eight f32 lanes, one per wavelength of the path.
//
// The distribution math is a pure function of its arguments: any number of
// render threads call it at once. Nothing allocates. The build-time generator
// of the internal BSDF tables compiles microfacet_ggx.cpp on its own, so that
// file holds the distribution math only and depends on nothing but the C
// library.
//
// A MicrofacetGGX object also carries the parameters of one specular lobe
// (roughness, anisotropy, index, conductor tables, thin film). Their set-up
// from nodes and the per-hit lobe state live in specular_lobe.cpp
// (declarations of the free helpers and of SpecularLobeState in
// specular_lobe.h).

#include <ox/types.h>
#include <tovra_sdk/handles.h>

#include "engine/spectral/complex_ior.h"
#include "engine/spectral/lanes.h"

namespace ox::tovra {

class EvaluateContext;
struct SpecularLobeState;
struct WavelengthSet;

// The interface of a microfacet distribution. It has no data and no virtual
// destructor: the object is a member of its BSDF and dies with it.
class Microfacet {
public:
    // D(m): the density of microfacet normals per solid angle, projected so that
    // the integral of D(m) m.z over the hemisphere is 1. Zero for m.z < 1e-6.
    virtual double distribution(const double m[3], const float rough[2]) const = 0;
    // G2(a, b | m) = G1(a, m) * G1(b, m), the uncorrelated Smith term.
    virtual double shadowingMasking(const double a[3], const double b[3], const double m[3],
                                    const float rough[2]) const = 0;
    // Draws m from the distribution of normals visible from v (v.z > 0):
    // D_v(m) = G1(v, m) max(0, v.m) D(m) / v.z. u holds two numbers in [0, 1].
    virtual void sampleVisibleNormal(double m[3], const double v[3], const float rough[2],
                                     const double u[2]) const = 0;

protected:
    Microfacet() = default;
    Microfacet(const Microfacet&) = default;
    Microfacet& operator=(const Microfacet&) = default;
    ~Microfacet() = default;
};

class MicrofacetGGX : public Microfacet {
public:
    // ---- lobe parameters -------------------------------------------------------------
    u8 dielectric = 0;      // 0 conductor (reflection only), 1 dielectric interface
    u8 reflectanceMode = 0; // the conductor's n, k come from a reflectance colour
    u8 dispersion = 0;      // the index varies per wavelength lane
    // Index per wavelength bin (the dielectric's, or the conductor's n); every
    // entry the lowest f32 when no index was given (the inside then matches
    // the outside).
    float nTable[256];
    float kTable[256];      // the conductor's extinction per bin
    float roughness[2];     // constant pair in [0.001, 1]; the largest f32 until set up
    float anisotropy = 0.0f; // [0, 1]
    float rotation = 0.0f;  // radians
    float abbe = 100.0f;    // [5, 100]; 100 = no dispersion
    float filmIor = 1.2f;   // [0.1, 8]
    float filmThickness = 0.0f; // nm; 0 = no film
    float filmThicknessMin = 0.0f;
    float filmThicknessMax = 1000000.0f;
    u8 constantRoughness = 0; // roughness, anisotropy and rotation need no per-hit evaluation
    ComplexIorSpectrum complexIor; // a measured index; empty when unused
    tovra_sdk::Input colorInput;   // the conductor's reflectance
    tovra_sdk::Input roughnessInput;
    tovra_sdk::Input anisotropyInput;
    tovra_sdk::Input rotationInput;
    tovra_sdk::Input iorInput;
    tovra_sdk::Input thicknessInput;

    // Empty inputs and spectrum, no index, roughness pair at the largest f32.
    MicrofacetGGX();
    MicrofacetGGX(const MicrofacetGGX&) = default;
    MicrofacetGGX& operator=(const MicrofacetGGX&) = default;
    ~MicrofacetGGX() = default;

    // ---- configuration (scene-building thread) -----------------------------------------
    // Each takes the roughness, anisotropy and rotation inputs (releasing the
    // ones it replaces) and reads the node inputs. Roughness and anisotropy
    // are in per cent, rotation in degrees, film thickness in nm.
    void configureComplex(const ComplexIorSpectrum& ior, tovra_sdk::Input roughnessIn, tovra_sdk::Input anisotropyIn,
                          tovra_sdk::Input rotationIn, tovra_sdk::Node thinFilm, u8 dielectricIn);
    void configureReflectance(tovra_sdk::Input colour, tovra_sdk::Input roughnessIn, tovra_sdk::Input anisotropyIn,
                              tovra_sdk::Input rotationIn, tovra_sdk::Node thinFilm);
    void configureDielectricComplex(const ComplexIorSpectrum& ior, tovra_sdk::Input roughnessIn,
                                    tovra_sdk::Input anisotropyIn, tovra_sdk::Input rotationIn,
                                    tovra_sdk::Node thinFilm, bool dispersionIn);
    void configureDielectric(tovra_sdk::Input roughnessIn, tovra_sdk::Input anisotropyIn, tovra_sdk::Input rotationIn,
                             tovra_sdk::Input ior, tovra_sdk::Input abbeIn, tovra_sdk::Node thinFilm, bool dispersionIn,
                             bool noIor);
    void readConductorInputs(tovra_sdk::Node thinFilm);
    void readDielectricInputs(tovra_sdk::Node thinFilm, tovra_sdk::Input abbeIn, bool dispersionIn);
    // Folds the constant roughness, anisotropy and rotation inputs.
    void setupRoughness();
    void setThinFilm(float ior, float thickness, float minimum, float maximum);
    // The thin-film node's thickness, range and index (no node: no film).
    void readThinFilm(tovra_sdk::Node thinFilm);
    // A constant index in every bin (clamped to [0.1, 8]), bent into Cauchy's
    // curve when the lobe disperses; also for lobes built without nodes.
    void setConstantIor(float ior);
    // True when a measured index is held.
    bool hasComplexIor() const { return !complexIor.empty(); }

    // ---- per shading point (any render thread) ------------------------------------------
    // The roughness pair at the hit; returns the rotation (radians).
    float evalRoughness(float out[2], EvaluateContext* context) const;
    // Fills the caller's lobe state (its `context` set first). etaOut: the
    // index lanes on the incident side; etaInOverride (or null): the other
    // side's, replacing the lobe's own index for a dielectric. lane: the lane
    // a dispersive refraction follows.
    void setupLobeState(SpecularLobeState& state, const Lanes8* etaOut, const Lanes8* etaInOverride, u8 lane) const;
    // The lobe's index at one lane of the set.
    float iorAt(const WavelengthSet& wavelengths, u8 lane) const;

    double distribution(const double m[3], const float rough[2]) const override;
    double shadowingMasking(const double a[3], const double b[3], const double m[3],
                            const float rough[2]) const override;
    void sampleVisibleNormal(double m[3], const double v[3], const float rough[2], const double u[2]) const override;

    // G1(v, m): 1 / (1 + Lambda(v)); 0 unless v lies on the same side of the
    // microfacet as of the macro surface ((v.m) v.z at least the smallest
    // normal f32, so a NaN never passes).
    static double masking(const double v[3], const double m[3], const float rough[2]);
    // The single-precision twin of masking.
    static float maskingF(const float v[3], const float m[3], const float rough[2]);

    // D(m) without an object, for code that only needs the density.
    static double ggxDistribution(const double m[3], const float rough[2]);
    // The visible-normal sampler without an object (the table generator uses it).
    static void ggxSampleVisibleNormal(double m[3], const double v[3], const float rough[2], const double u[2]);

    // Reflection through m: wi is the given direction, wo the mirrored one.
    // pdf = (forward density of wo given wi, reverse density of wi given wo),
    // per solid angle. fwd and rev become F G1(wo) and F G1(wi) (f cos / pdf of
    // each sampling direction). When G1(wi) G1(wo) is zero (or NaN) the pdf pair
    // is (0, 0) and the weights are left as they were.
    static void evalReflection(double pdf[2], float fwd[8], float rev[8], const float F[8], const double wo[3],
                               const double wi[3], const double m[3], const float rough[2]);
    // The forward half of evalReflection in f32; returns the forward pdf, or 0
    // (weights untouched) when G1(wi) G1(wo) < 1e-6.
    static float evalReflectionF(float fwd[8], const float F[8], const float wo[3], const float wi[3],
                                 const float m[3], const float rough[2]);

    // Refraction through m: wi on the side of index etaI, wo (refracted) on the
    // side of etaO. F is the Fresnel reflectance, so the weights carry 1 - F.
    // Near index matching (ratio within 1.01) the masking is blended out, so a
    // barely-there interface does not darken what passes through it.
    static void evalRefraction(double pdf[2], float fwd[8], float rev[8], const float F[8], const double wo[3],
                               const double wi[3], const double m[3], const float rough[2], float etaI, float etaO);
    // The forward half of evalRefraction in f32; returns the forward pdf or 0.
    static float evalRefractionF(float fwd[8], const float F[8], const float wo[3], const float wi[3],
                                 const float m[3], const float rough[2], float etaI, float etaO);

    // The single-precision twin of sampleVisibleNormal (f32 throughout).
    static void sampleVisibleNormalF(float m[3], const float v[3], const float rough[2], const float u[2]);

    // The blend between masked and unmasked refraction weights for an index
    // ratio d (either way round): 1 above 1.01, else (d - 1) * 0.990099.
    static float refractionMaskingBlend(float etaI, float etaO);
};

} // namespace ox::tovra
