#pragma once
// ox::tovra::BssdfRW: the lobe of a "subsurface" material node. Light enters
// the surface, walks through the interior as a scattering medium and leaves
// elsewhere; the walk itself is the solver's. The lobe turns the node's
// colour, radius, scale and anisotropy into the interior's coefficients for
// the path's eight lanes (written into the shading record with mediumKind 1)
// and provides the surface crossing: a cosine-distributed direction into the
// surface with weight 1.
//
// Chiang, Kutz and Burley 2016, "Practical and Controllable Subsurface Scattering for Production Path Tracing".
// (The single-scattering albedo from the multiple-scattering one.)
//
// Directions are in the shading frame (z along the normal, towards the
// outside). Set up from the node while the scene is prepared; read-only while
// rendering.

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

// The random walk's part of the shading record.
struct RwLobeContext : LobeContext {
    Lanes8 outerCopy;  // the outer index lanes (the interior's index)
    Lanes8 extinction; // sigma_t per lane (1/scene unit)
    Lanes8 scattering; // sigma_s per lane
    Lanes8 albedo;     // multiple-scattering albedo per lane
};

// Single-precision exp in the Cephes polynomial form (argument clamped to
// [-88.37626, 88.37626]).
float cephesExp(float x);

class BssdfRW : public Bsdf {
public:
    tovra_sdk::Input radiusInput;     // colour: mean free path per channel
    tovra_sdk::Input scaleInput;      // real
    tovra_sdk::Input colorInput;      // colour: multiple-scattering albedo
    tovra_sdk::Input anisotropyInput; // real
    float colour[3] = {0.0f, 0.0f, 0.0f};       // constant "color", each at most 1
    float radiusColour[3] = {0.0f, 0.0f, 0.0f}; // constant "radius", each at most 1
    float anisotropy = 0.0f;                    // in [-0.999999, 0.999999]
    float scale = 0.0f;

    BssdfRW() = default;

    bool scattersAtSurface() const override { return false; }
    bool transmits() const override { return true; }
    bool transmitsWithoutOwnIndex() const override { return false; }
    bool hasOwnIndex() const override { return false; }
    float minSmoothness() const override { return 0.0f; }
    float maxSmoothness() const override { return 0.0f; }
    bool colourConnected() const override { return false; }
    u32 lobeContextSize() const override { return sizeof(RwLobeContext); }
    // Fills an RwLobeContext (out must point at one) and the record's interior
    // fields; lane and withMedium are not used. Returns the anisotropy.
    float setupLobe(LobeContext* out, ShadingRecord* record, const Lanes8* outerEta, const Lanes8* innerEta, i32 lane,
                    u8 withMedium) const override;

    // Reads "radius", "scale", "color" and "anisotropy" of a subsurface node.
    void parse(tovra_sdk::Node node);
    void setInputs(tovra_sdk::Input radius, tovra_sdk::Input scaleIn, tovra_sdk::Input color,
                   tovra_sdk::Input anisotropyIn);
    // Caches the constant colour, radius colour and anisotropy.
    void readParameters();

    // The crossing's density for wi (into the surface): pdf |wi.z|/pi and
    // weight 1; false with pdf 0 when wi.z >= -1e-6.
    bool evaluate(EvaluationEntry& entry, const math::Vec3f& wi) const;
    // Double form with the reverse pdf wo.z/pi (signed).
    bool evaluateD(EvaluationEntryD& entry, const math::Vec3d& wi, const math::Vec3d& wo) const;
    // Cosine-distributed direction into the surface from (u1, u2); pdf 0 when
    // the direction would lie in the surface.
    void sample(BsdfSample& out, const RwLobeContext& lobe, const math::Vec2f& u) const;
    // Double form; false (nothing written) with frontOnly or a failed sample.
    bool sampleD(BsdfSampleEntryD& out, const RwLobeContext& lobe, const math::Vec2d& u, bool frontOnly) const;
};

} // namespace ox::tovra
