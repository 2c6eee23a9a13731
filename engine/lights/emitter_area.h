#pragma once
// EmitterArea: the emitter of glowing surfaces, the "emitter" material on any
// geometry and the "areaLight" node. Lambertian emission over the front
// hemisphere, or uniform within a cone when an "emitterProjector" narrows
// it. The colour is an RGB value, a texture on the colour input, or the
// spectrum of a "temperature" or "spd" node (resampled into 256 bins). Total
// units (lumen, candela, watts, intensity) are spread over the area of the
// surface carrying the material.
//
// Light points are sampled through the surface (Intersector::sampleLight,
// lightPdf); this class gives their radiance and, for light tracing, the
// emission directions: uniform in the projector's cone, towards the scene's
// bounding sphere when the surface lies well outside it, else cosine
// weighted.

#include "engine/lights/emitter.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

class EmitterArea : public Emitter {
public:
    explicit EmitterArea(const tovra_sdk::Node& node);
    ~EmitterArea() override;

    // Emitter part, energy, projector, spectrum. Always true.
    bool parseNode(const tovra_sdk::Node& node);
    // Bin i = the table at 380 + 345·i/255 nm (linear, clamped at the ends).
    void fillSpectrumBins(const SpectrumTable& table);

    void prepare() override;
    // Keeps the emission lanes (colour or spectrum, before the strength) per
    // set when they do not depend on the hit.
    bool prepareWavelengths(const WavelengthSetTable* table) override;
    bool beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                      const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter, i32 tag,
                      u8 skipBend) override;

    double sampleDirection(Lanes8& weights, math::Vec3d& origin, const math::Vec3d& point, math::Vec3d& direction,
                           const ShadingFrame& frame, double u0, double u1) const override;
    bool emissionConnected() const override;
    void radianceTowards(Lanes8& out, const ShadingRecord& state, const math::Vec3f& direction) const override;
    void evalEmission(Lanes8& out, const WavelengthSet& wavelengths, const LightSample& sample) const override;
    void prefetchLanes(const WavelengthSet& set) const override { emissionCache_.prefetch(set); }
    void emissionAtSample(Lanes8& out, const WavelengthSet& wavelengths, const EmissionPoint& point,
                          const math::Vec3f& direction, const math::Vec2f* uvs) const override;
    double directionPdf(const math::Vec3d& local, const math::Vec3d& point, const ShadingFrame& frame) const override;
    bool directionSampleOf(math::Vec2d& sample, const math::Vec3d& local, const math::Vec3d& point,
                           const ShadingFrame& frame) const override;
    bool mapsDirectionsToSamples() const override { return true; }
    float coneCos() const override;
    // Whether every light sample on `instance` is given the one emission per
    // wavelength set, lanes(set) * scale, which hangs on neither its point
    // nor its direction (no projector, no input read at the point, a visible
    // opacity, a lit surface of some area): then evalEmission gives exactly
    // that product wherever `lanes` holds the set, and the caller may form it
    // without the call. Asked once per render, after prepareWavelengths.
    bool sampleFreeEmission(const Instance* instance, const SetLanesCache*& lanes, float& scale) const;
    bool cullByAperture(ConeFootprint& footprint, const math::Vec3f& point, const LightRecord& item) const override;

    // Factor of an emission direction at cosine c to the normal: 1 without
    // projector; within the projector's cone 1/(1 − cos) ("focus") or 1
    // ("waste"), outside 0.
    float projectorFactor(float c) const;
    // energy × unitScale, divided by the instance's area for total units;
    // 0 (reported once) when that area is zero or not finite.
    float strength(const Instance* instance) const;

    u32 hasProjector = 0;
    float projectorCos = 0.0f;
    u8 projectorFocus = 0;
    tovra_sdk::Node temperatureNode;
    tovra_sdk::Node spdNode;
    float spectrumBins[256] = {};
    float energy = 0.0f;

private:
    // Emission lanes of the colour or spectrum; the colour input is read
    // through context when connected.
    Lanes8 lanes(const WavelengthSet& set, EvaluateContext* context, bool useSpectrum) const;
    // True when lanes(set, context, true) reads the context: the colour input
    // is connected and no spectrum takes its place.
    bool colourReadsContext() const;
    // lanes(set, context, true), from the cache when it holds the set.
    Lanes8 emissionLanesOf(const WavelengthSet& set, EvaluateContext* context) const;

    // lanes(set, -, true) per set as of the last prepareWavelengths, when the
    // colour does not read the context.
    SetLanesCache emissionCache_;
    // Found by the last prepareWavelengths (and cleared with the cache):
    // neither the opacity nor the colour reads the point, so a light sample
    // needs no look at the inputs' connections.
    bool pointFreeEmission_ = false;
};

} // namespace ox::tovra
