#pragma once
// ox::tovra::BsdfMSA: the multi-scattering microfacet interface lobe of the
// layered, standard and substrate materials: conductors (from a complex index
// or a reflectance colour), dielectrics (constant, dispersive or complex
// index), coats and sheets, with thin films, anisotropy, an interior medium
// and an energy-compensation switch.
//
// Set up from nodes while the scene is prepared (parse), read-only while
// rendering. Per hit and sample, setupLobe writes an MsaLobeContext into the
// caller's record; sampling and evaluation (microfacet_lobe.cpp) read only
// that context and the lobe.
//
// Directions are in the shading frame (z along the normal, towards the
// outside); the lobe's own frame is the shading frame turned about z by the
// sample's anisotropy rotation.

#include <cmath>

#include <ox/math.h>
#include <ox/types.h>
#include <tovra_sdk/handles.h>

#include "engine/bsdf/bsdf.h"
#include "engine/bsdf/interior_medium.h"
#include "engine/bsdf/microfacet_ggx.h"
#include "engine/bsdf/specular_lobe.h"
#include "engine/spectral/complex_ior.h"
#include "engine/spectral/lanes.h"

namespace ox::tovra {

class RandomManager;
class EvaluateContext;
struct WavelengthSet;
struct BsdfSample;
struct EvaluationEntry;

// The microfacet lobe's part of the shading record: the LobeContext head, then
// the per-sample state below.
struct MsaLobeContext : LobeContext {
    Lanes8 ownEta;            // own index per lane (the diffuse colour when `diffuse`)
    Lanes8 ownKappa;          // own extinction per lane (0 for dielectrics)
    float roughness[2] = {};  // pair along the tangent and the bitangent, after the path rule
    float specularity = 0.0f; // 1 - 0.99 max(roughness) before the path rule
    float rotation = 0.0f;    // anisotropy rotation (radians)
    float filmThickness = 0.0f; // nm; 0 = no film
    float filmIor = 1.0f;
    u8 lane = 0;              // the lane a dispersive refraction follows
    u8 diffuse = 0;           // replaced by a fully rough lobe of its colour
    Lanes8 tint;              // the interior's tint (no depth) or absorption lanes
    Lanes8 mediumLanes;       // the interior's scattering coefficients
};

// The larger of a lobe's two roughness values (after the path rule): the one
// its specularity and its near-mirror tests go by.
inline float maxRoughness(const MsaLobeContext& lobe)
{
    return lobe.roughness[0] > lobe.roughness[1] ? lobe.roughness[0] : lobe.roughness[1];
}

class BsdfMSA : public Bsdf {
public:
    using Medium = MsaMedium;

    // Roles of parse.
    enum Role : u32 {
        CoatOverDepth = 0, // coat over a substrate that has a "depth" input
        CoatOver = 1,      // coat over any other substrate
        SheetCoat = 2,
        Substrate = 3,     // the material node itself
        SheetBase = 4,
    };

    // The distribution and the lobe's specular parameters (flags, roughness,
    // index tables, measured index, thin film, inputs).
    MicrofacetGGX ggx;
    Medium medium;
    float minSmoothnessValue = 0.0f;
    float maxSmoothnessValue = 1.0f;
    float ownIor = 0.0f;       // scalar own index of roles 1, 2 and 4; 0 otherwise
    bool multiScattering = false;

    BsdfMSA();

    // ---- slots ---------------------------------------------------------------
    bool scattersAtSurface() const override { return true; }
    bool transmits() const override { return ggx.dielectric != 0; }
    bool transmitsWithoutOwnIndex() const override { return ggx.dielectric != 0 && !(ownIor > 0.0f || ownIor < 0.0f); }
    bool hasOwnIndex() const override { return !(ownIor <= 0.0f); }
    float minSmoothness() const override { return minSmoothnessValue; }
    float maxSmoothness() const override { return maxSmoothnessValue; }
    bool colourConnected() const override
    {
        return ggx.dielectric == 0 && ggx.reflectanceMode != 0 && ggx.colorInput.connected();
    }
    u32 lobeContextSize() const override { return sizeof(MsaLobeContext); }
    // Fills an MsaLobeContext (out must point at one); withMedium writes the
    // interior medium into the record. Returns 1 on success.
    float setupLobe(LobeContext* out, ShadingRecord* record, const Lanes8* outerEta, const Lanes8* innerEta, i32 lane,
                    u8 withMedium) const override;

    // ---- set-up from nodes ---------------------------------------------------------
    void parse(tovra_sdk::Node node, u32 role);
    void setupConductorIor(const ComplexIorSpectrum& spectrum, tovra_sdk::Input roughness, tovra_sdk::Input anisotropy,
                           tovra_sdk::Input rotation, tovra_sdk::Node thinFilm, bool transmits);
    void setupDielectricIor(const ComplexIorSpectrum& spectrum, tovra_sdk::Input roughness, tovra_sdk::Input anisotropy,
                            tovra_sdk::Input rotation, tovra_sdk::Node thinFilm, bool dispersion);
    void setupConductorColour(tovra_sdk::Input reflectance, tovra_sdk::Input roughness, tovra_sdk::Input anisotropy,
                              tovra_sdk::Input rotation, tovra_sdk::Node thinFilm);
    void setupDielectric(const ComplexIorSpectrum* spectrum, tovra_sdk::Input roughness, tovra_sdk::Input anisotropy,
                         tovra_sdk::Input rotation, tovra_sdk::Input ior, tovra_sdk::Input abbe, tovra_sdk::Node thinFilm,
                         tovra_sdk::Input transmittance, float depth, tovra_sdk::Node scattering,
                         tovra_sdk::Node scatteringRadius, bool dispersion, bool multiScatteringOn);
    void setMedium(tovra_sdk::Input transmittance, float depth, tovra_sdk::Node scattering);

    // ---- visible normals ------------------------------------------------------------
    // Draws a microfacet normal visible from wo (lobe frame) with up to eight
    // attempts; accepts h when h.z, wo.h and the mirrored direction's z are all
    // at least 1e-6. Returns wo.h and writes h and the attempt number (1..8);
    // returns 0, writing nothing, when every attempt fails.
    float sampleNormal(math::Vec3f& h, u32& attempts, const math::Vec3f& wo, const MsaLobeContext& lobe,
                       const math::Vec2f pairs[8]) const;
    // As sampleNormal with the first pair given and further pairs drawn with
    // sampleFloat2.
    float sampleNormalDrawing(math::Vec3f& h, u32& attempts, RandomManager& random, const math::Vec3f& wo,
                              const MsaLobeContext& lobe, const math::Vec2f& first) const;
    double sampleNormalD(math::Vec3d& h, u32& attempts, const math::Vec3d& wo, const MsaLobeContext& lobe,
                         const math::Vec2d pairs[8]) const;
    double sampleNormalDrawingD(math::Vec3d& h, u32& attempts, RandomManager& random, const math::Vec3d& wo,
                                const MsaLobeContext& lobe, const math::Vec2d& first) const;

    // The same retrying sampler for a SpecularLobeState (its roughness pair),
    // directions in the lobe's turned frame: eight given f32 pairs (f32 or
    // f64 math), or a first f64 pair with the later ones drawn from the
    // random manager's sampleFloat2. Return wi.m, or 0 writing nothing.
    float sampleNormalPairsF(float m[3], u32& attempts, const float wi[3], const SpecularLobeState& state,
                             const float pairs[8][2]) const;
    double sampleNormalPairs(double m[3], u32& attempts, const double wi[3], const SpecularLobeState& state,
                             const float pairs[8][2]) const;
    double sampleNormalDrawingPairs(double m[3], u32& attempts, RandomManager& random, const double wi[3],
                                    const SpecularLobeState& state, const double first[2]) const;
    // Single-precision mirror reflection of wi about m (turned frame) for a
    // SpecularLobeState, compensated; the direction is turned back by the
    // state's rotation. False when the mirror direction or the pdf is below
    // 1e-6.
    bool sampleReflectionF(BsdfSample& out, const Lanes8& F, const float wi[3], const float m[3],
                           const SpecularLobeState& state) const;

    // ---- sampling and evaluation (single precision) ----------------------------------
    // Fresnel reflectance lanes at a microfacet cosine; forward: from the outer
    // into the inner side.
    void lobeFresnel(Lanes8& out, float cosine, const MsaLobeContext& lobe, bool forward) const;
    // Cosine-distributed reflection of a lobe turned diffuse (pdf 0 on failure).
    void sampleDiffuse(BsdfSample& sample, RandomManager& random, const MsaLobeContext& lobe) const;
    // Mirror reflection of wo about h (lobe frame), with energy compensation.
    bool sampleReflection(BsdfSample& sample, const Lanes8& reflectance, const math::Vec3f& wo, const math::Vec3f& h,
                          const MsaLobeContext& lobe) const;
    // Reflection or refraction at h chosen with u against P (negative: the
    // clamped mean reflectance). The reflectance lanes may be zeroed for a
    // straight passage. pdf 0 on failure.
    void sampleWithNormal(BsdfSample& sample, Lanes8& reflectance, const math::Vec3f& wo, const math::Vec3f& h,
                          const MsaLobeContext& lobe, float u, float P) const;
    // sampleWithNormal followed by the energy compensation.
    void sampleGivenNormal(BsdfSample& sample, const Lanes8& reflectance, const math::Vec3f& wo, const math::Vec3f& h,
                           float u, const MsaLobeContext& lobe, float P) const;
    // The complete lobe sampler for wo in the shading frame. Draws (pair, u,
    // further pairs) from the random manager.
    void sampleLobe(BsdfSample& sample, Lanes8& reflectanceScratch, RandomManager& random, const MsaLobeContext& lobe,
                    const math::Vec3f& wo) const;
    // The lobe's density and weight for the pair (both in the shading frame);
    // pdf 0 when nothing. P as in sampleWithNormal. energyCompensation false
    // leaves the multiple-scattering terms out (the single-scattering lobe).
    void evaluateLobe(EvaluationEntry& entry, const math::Vec3f& wi, const math::Vec3f& wo,
                      const MsaLobeContext& lobe, float P, bool energyCompensation = true) const;
    // Refraction term through h; t on the refracted side. Writes pdf and weight.
    bool refractionTerm(float& pdf, Lanes8& weight, const Lanes8& reflectance, float etaI, float etaT,
                        const math::Vec3f& t, const math::Vec3f& wo, const math::Vec3f& h, const float rough[2]) const;
};

// The lobe frame: a shading-frame direction turned about z by angle, and back.
inline math::Vec3f turnToLobe(const math::Vec3f& v, float angle)
{
    if (angle == 0.0f)
        return v;
    const float c = std::cos(angle), s = std::sin(angle);
    return math::Vec3f(v.x * c + v.y * s, v.y * c - v.x * s, v.z);
}
inline math::Vec3f turnFromLobe(const math::Vec3f& v, float angle)
{
    if (angle == 0.0f)
        return v;
    const float c = std::cos(angle), s = std::sin(angle);
    return math::Vec3f(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

} // namespace ox::tovra
