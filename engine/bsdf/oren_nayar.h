#pragma once
// ox::tovra::BsdfOrenNayar: the rough diffuse lobe of an "orenNayar" node: a
// reflectance colour and a roughness "gd" in percent. It reflects only,
// samples cosine-distributed directions and weights them with the
// Oren-Nayar A and B terms.
//
// Oren and Nayar 1994, "Generalization of Lambert's Reflectance Model", SIGGRAPH 1994.
//
// The factor is A + B max(0, cos(θo − θi)) sin α tan β with α, β the larger
// and smaller polar angle. It takes the difference of the polar angles where
// the textbook model takes the azimuths; that is the look of the material and
// is kept, although it lets the albedo exceed 1 at grazing angles on rough
// settings.
//
// Directions are in the shading frame (z along the normal). Set up from the
// node while the scene is prepared; read-only while rendering.

#include <ox/math.h>
#include <ox/types.h>
#include <tovra_sdk/handles.h>

#include "engine/bsdf/bsdf.h"
#include "engine/spectral/lanes.h"

namespace ox::tovra {

struct BsdfSample;
struct BsdfSampleEntryD;
struct EvaluationEntry;
struct EvaluationEntryD;

// The Oren-Nayar part of the shading record.
struct OrenNayarLobeContext : LobeContext {
    Lanes8 reflectance{}; // per lane, in [0, 1]
    float sigma2 = 0.0f;  // roughness parameter of this sample
};

// A = 1 − 0.5 s/(s + 0.33), B = 0.45 s/(s + 0.09) for the roughness parameter s.
void orenNayarTerms(double s, double& a, double& b);

// The Oren-Nayar factor for the cosines of the two directions (each taken as
// min(|c|, 1)) and the roughness parameter s; 1 when s < 1e-6 (or NaN).
float orenNayarFactor(float cosIn, float cosOut, float s);
double orenNayarFactorD(double cosIn, double cosOut, double s);

class BsdfOrenNayar : public Bsdf {
public:
    double sigma2 = 0.0;              // from a constant "gd": 4 x³ with x = gd/100 in [0, 1]
    tovra_sdk::Input reflectanceInput; // colour
    tovra_sdk::Input gdInput;          // real, roughness in percent
    float colour[3] = {0.0f, 0.0f, 0.0f}; // the constant reflectance (r, g, b), read by parse

    BsdfOrenNayar() = default;

    bool scattersAtSurface() const override { return true; }
    bool transmits() const override { return false; }
    bool transmitsWithoutOwnIndex() const override { return false; }
    bool hasOwnIndex() const override { return false; }
    float minSmoothness() const override { return 0.0f; }
    float maxSmoothness() const override { return 0.0f; }
    bool colourConnected() const override { return reflectanceInput.connected(); }
    u32 lobeContextSize() const override { return sizeof(OrenNayarLobeContext); }
    // Fills an OrenNayarLobeContext (out must point at one): the reflectance
    // lanes (the colour evaluated at the hit when connected, through the
    // record's context) and sigma2. The other arguments are not used.
    // Returns 1.
    float setupLobe(LobeContext* out, ShadingRecord* record, const Lanes8* outerEta, const Lanes8* innerEta,
                    i32 lane, u8 withMedium) const override;

    // Reads "reflectance" and "gd" of the node; a constant gd gives sigma2.
    bool parse(const tovra_sdk::Node& node);

    // pdf = min(|wi.z|, 1)/π and weight = factor × reflectance; false with
    // pdf 0 (nothing else written) when that cosine is below 1e-6.
    bool evaluate(EvaluationEntry& entry, const math::Vec3f& wi, const math::Vec3f& wo,
                  const OrenNayarLobeContext& lobe) const;
    // Double form, with the reverse pdf min(|wo.z|, 1)/π and the reverse
    // weight equal to the weight.
    bool evaluateD(EvaluationEntryD& entry, const math::Vec3d& wi, const math::Vec3d& wo,
                   const OrenNayarLobeContext& lobe) const;
    // Cosine-distributed direction from (u.x, u.y); true when pdf >= 1e-6.
    bool sample(BsdfSample& out, const OrenNayarLobeContext& lobe, const math::Vec3f& wo, const math::Vec2f& u) const;
    // Double form; true when both pdfs are at least 1e-6.
    bool sampleD(BsdfSampleEntryD& out, const OrenNayarLobeContext& lobe, const math::Vec3d& wo,
                 const math::Vec2d& u) const;
};

} // namespace ox::tovra
