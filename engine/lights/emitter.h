#pragma once
// Emitter: the base of every light. A light is a material whose surface
// emits; on top of the Material operations it adds ten emission operations
// the solvers use for next-event estimation (evalEmission), for paths that
// hit a light (beginShading, radianceTowards) and for light tracing
// (sampleDirection, emissionAtSample, directionPdf).
//
// The parse (parseNode, parseOptions) runs on the scene thread and may run
// again on a live emitter, so every step resets what it sets. Everything
// else is const and runs concurrently on the render threads.
//
// A light that can give no finite, non-zero emission (zero or non-finite
// power, area or solid angle) is dark: it emits nothing, samples no
// direction (pdf 0) and logs the reason once.

#include <atomic>

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/geometry/intersector.h"
#include "engine/geometry/light_sample.h"
#include "engine/materials/material.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/lanes.h"
#include "engine/spectral/spectrum_table.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

// Light units; the node's "unit" input names them (any case).
enum LightUnit : u8 {
    kUnitLumen = 0,     // luminous flux (total)
    kUnitLux = 1,       // illuminance, lm/m²
    kUnitCandela = 2,   // luminous intensity (total)
    kUnitLuminance = 3, // lm/m²sr; also every unknown name
    kUnitWatts = 4,     // radiant flux (total)
    kUnitExitance = 5,  // W/m²
    kUnitIntensity = 6, // radiant intensity (total)
    kUnitRadiance = 7,  // W/m²sr
    kUnitSource = 8,    // the spectrum's own values
};

// Bits of Emitter::emitterFlags.
enum EmitterFlag : u16 {
    kNoDirectCaustics = 0x001,
    kNoIndirectCaustics = 0x002,
    kHasRamp = 0x004,
    kTotalUnit = 0x008,            // energy is a total: divided by the emitting area
    kSplitDiffuseSpecular = 0x010,
    // Unit "source": the emission is shown as given, independent of the
    // camera's weight and exposure, wherever a path meets the light.
    kSourceSpectrum = 0x020,
    kNotLightSampled = 0x040,      // set by the engine scene
    kTextured = 0x080,             // colour or opacity connected
    kNoIllumination = 0x100,
    // The light fades out of sharp reflections / refractions: its light
    // samples through lobes sharper than 0.93 are weighted down to nothing
    // at 0.995, as the paths that could meet it there never see it.
    kFadeInSharpReflections = 0x200,
    kFadeInSharpRefractions = 0x400,
};

// Material flag byte bits every emitter sets.
inline constexpr u8 kMaterialEmitter = 0x04;
inline constexpr u8 kMaterialEmitterKind = 0x10;
inline constexpr u8 kMaterialConstantEmission = 0x08; // area emitter, colour not connected

// Falloff modes (Emitter::falloffMode).
enum FalloffMode : u32 {
    kFalloffQuadratic = 0,
    kFalloffLinear = 1,
    kFalloffConstant = 2,
};

// 1/(2π) as the single-precision value the unit conversions use.
inline constexpr double kInvTwoPiF = 0.15915493866300567;
// Smallest pdf or cosine a sampled direction may have.
inline constexpr double kMinDirectionPdf = 9.999999974752427e-7;

// The shading state of an emitter hit: the base record plus the emission
// lanes beginShading stores and the opacity it found.
struct EmitterShadingRecord : ShadingRecord {
    Lanes8 emission{};
    float opacity = 1.0f;
};

// A point sampled on an emitter for light tracing.
struct EmissionPoint {
    const Instance* instance = nullptr;
    math::Vec3d position;
    math::Vec3f normal{0.0f, 0.0f, 1.0f};
    math::Vec2f uv;
    u32 primitive = 0;
};

class Emitter : public Material {
public:
    // Material base on the node, then Emitter::parseNode.
    explicit Emitter(const tovra_sdk::Node& node);
    ~Emitter() override;

    // Emitter flag bits, Material::parseNode, parseOptions, lowest priority.
    void parseNode(const tovra_sdk::Node& node);
    // The options every emitter shares: caustics, ramp, falloff, weights,
    // flags, white spectrum, unit and unit scale, colour.
    void parseOptions(const tovra_sdk::Node& node);

    // ---- Material operations ------------------------------------------------
    void prepare() override = 0;
    // Opacity and the local outgoing direction; false at or behind the
    // emitting side (the side the normal faces). record must be an
    // EmitterShadingRecord when stateSize asks for one.
    bool beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                      const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter, i32 tag,
                      u8 skipBend) override;
    // Lights neither scatter nor sample continuations.
    void sample(BsdfSample& out, RandomManager& random, ShadingRecord& record) override;
    void evaluate(EvaluationList& list, ShadingRecord& record, const math::Vec3f& wi,
                  const math::Vec3f& geometricNormal) override;

    // ---- emission operations, in slot order -----------------------------------

    // From a point on the emitter (world, f64) and its frame, an emission
    // direction: writes the ray origin, the unit direction and cosθ/pdf in
    // every weight lane; returns the solid-angle pdf, 0 for none (outputs
    // then unused). u0, u1 uniform in [0, 1).
    virtual double sampleDirection(Lanes8& weights, math::Vec3d& origin, const math::Vec3d& point,
                                   math::Vec3d& direction, const ShadingFrame& frame, double u0, double u1) const = 0;
    virtual bool emissionConnected() const = 0;
    // Radiance towards `direction` (the incoming direction of the path that
    // hit the light) from the lanes beginShading stored.
    virtual void radianceTowards(Lanes8& out, const ShadingRecord& state, const math::Vec3f& direction) const = 0;
    // Radiance a shading point receives from a sampled light point. Base:
    // zero lanes.
    virtual void evalEmission(Lanes8& out, const WavelengthSet& wavelengths, const LightSample& sample) const;
    // Radiance leaving a sampled emitter point along `direction` (light
    // tracing). uvs: the point's 16 UV channels, or null.
    virtual void emissionAtSample(Lanes8& out, const WavelengthSet& wavelengths, const EmissionPoint& point,
                                  const math::Vec3f& direction, const math::Vec2f* uvs) const = 0;
    virtual bool isEmitter() const;
    // The solid-angle pdf sampleDirection would give a direction (local:
    // x along the tangent, y the bitangent, z the normal) from point. Base 0.
    virtual double directionPdf(const math::Vec3d& local, const math::Vec3d& point, const ShadingFrame& frame) const;
    // The inverse of sampleDirection: the (u0, u1) whose direction from point
    // is `local` (as in directionPdf), for guiding that learns which of the
    // light's samples lead somewhere. False when the emitter cannot say (the
    // base) or never samples that direction.
    virtual bool directionSampleOf(math::Vec2d& sample, const math::Vec3d& local, const math::Vec3d& point,
                                   const ShadingFrame& frame) const;
    // Whether directionSampleOf answers for this kind of emitter.
    virtual bool mapsDirectionsToSamples() const { return false; }
    // Cosine of the emission cone, 0 for none.
    virtual float coneCos() const;
    // Clears the footprint's valid flag; false when the light surely cannot
    // reach point. Base: true.
    virtual bool cullByAperture(ConeFootprint& footprint, const math::Vec3f& point, const LightRecord& item) const;
    virtual bool isSun() const;

    // ---- helpers for the emitter kinds ----------------------------------------

    // World area of the surface the instance places (the light record's
    // total, else the surface's); 0 when unknown.
    static double instanceArea(const Instance* instance);
    // Logs "Light <name> emits nothing: <why>" (once per emitter) and marks
    // the emitter dark. The name is the area light's for the emitter the
    // engine makes for one.
    void reportDark(const char* why) const;
    bool isDark() const { return dark.load(std::memory_order_relaxed); }
    // The same message once, without marking the emitter dark (a fault seen
    // in one call, such as an instance whose surface has no area).
    void reportOnce(const char* why) const;
    // Clears the dark mark before a (re)parse.
    void clearDark() const;

    // ---- fields ----------------------------------------------------------------
    tovra_sdk::Input colourInput;
    u8 lightUnit = 0;
    u16 emitterFlags = 0;
    double rampInStart = 0.0;
    double rampInEnd = 0.0;
    double rampOutStart = 1.0;
    double rampOutEnd = 1.0;
    double whiteLuminous = 0.0;
    double whiteRadiant = 0.0;
    math::Vec3d sceneCenter{0.0, 0.0, 0.0};
    double sceneRadius = 0.0;
    double sceneDiskInvArea = 0.0;
    double sceneDiagonal = 0.0;
    float unitScale = 1.0f;
    float diffuseWeight = 1.0f;
    float specularWeight = 1.0f;
    math::Vec3f colour{1.0f, 1.0f, 1.0f};
    u32 falloffMode = kFalloffQuadratic;
    // The light that messages name (set by the parse).
    String messageName;

private:
    mutable std::atomic<bool> dark{false};
    mutable std::atomic<bool> darkReported{false};
};

// The fading bits that hold for a light placed by `instance`: the emitter's
// own, and those its placement asks for by hiding itself from reflection or
// refraction rays. Null instance: the emitter's bits alone.
u16 lightFadeFlags(const Emitter& emitter, const Instance* instance);

// Unit code of a unit name (case-insensitive); unknown names give luminance.
u8 lightUnitFromName(const String& name);

// Radiant integral of a table: (max − min)·Σ samples / count.
double spectrumIntegral(const SpectrumTable& table);
// Luminous integral: 683·(max − min)·Σ V(λ_i)·s_i / count with the Gaussian
// fit of V (single-precision accumulation); 0 for an empty table.
double luminousIntegral(const SpectrumTable& table);
// The table refilled with `count` samples over [minWl, maxWl] from a
// tabulated spectrum (linear between points, clamped at the ends).
bool resampleSpectrum(SpectrumTable& out, u64 count, double minWl, double maxWl, const TabulatedSpectrum& in);
// The 256 samples of the white reference spectrum (RGB (1, 1, 1)).
void whiteReferenceSpectrum(SpectrumTable& out, RgbSpectra spectra = RgbSpectra::matched);

// Lanes of an RGB colour with the set's basis weights, each at least 0.
Lanes8 colourLanes(const WavelengthSet& set, const math::Vec3f& rgb);

// (x, y) on the unit disk, the concentric mapping of (u, v).
math::Vec2d concentricDiskSample(double u, double v);

// Unit-measure helpers the tests and tools share: cone solid angle and the
// uniform cone pdf (0 for an empty cone).
double coneSolidAngle(double cosHalfAngle);
double uniformConePdf(double cosHalfAngle);

} // namespace ox::tovra
