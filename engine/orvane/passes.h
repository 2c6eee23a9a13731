#pragma once
// The orvane solver's auxiliary passes: depth, shading normal, tangent,
// material colour, object colour, albedo, alpha coverage, UV and shadow.
//
// Each pass node of the scene whose type is known gets one pass object. While
// rendering, the shade stage hands every surface pass the first hit of each
// camera sample (addSample); the light contribution stage adds light sums to
// the shadow passes (Shadow::add). Sums are plain per-pixel additions; all
// division by the pixel's sample count waits for resolvePixel, which turns a
// pixel into an RGB colour when the pass image is written.
//
// Every per-pixel buffer is an ImageBuffer (pixels, width, height, element
// count); pixel (x, y) is element y * width + x. A buffer whose allocation
// failed stays empty, and nothing is then written or read through it.
//
// Threads: addSample and Shadow::add run on the render workers without locks
// (one worker renders a pixel at a time; each worker updates only its own
// depth range). buildPasses, prepareWorkers, mergeWorkers and resolvePixel run
// while no worker renders.

#include <vector>

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/geometry/shading_frame.h"
#include "engine/runtime/image_buffers.h"
#include "engine/runtime/image_buffers.h"
#include "engine/runtime/thread_pool.h"

namespace ox::tovra::orvane::cpu {

// The first hit of one camera sample, built by the shade stage.
struct FirstHitRecord {
    // The hit's shading frame: its normal, then its tangent, are read.
    const ShadingFrame* frame = nullptr;
    // Distance of the hit from the camera.
    float depth = 0;
    math::Rgbf materialColor;
    math::Rgbf objectColor;
    // Linear RGB albedo (1, 1, 1 when the material gives none).
    math::Rgbf albedo;
    math::Vec2f uv;
    u32 x = 0;
    u32 y = 0;
    // Samples the pixel had before this one.
    u32 sampleCount = 0;
    // Index of the render worker that took the sample.
    u32 workerIndex = 0;
};

namespace Passes {

using math::Rgbf;

// Smallest normal f32: below it a sum counts as empty.
inline constexpr float kMinNormal = 1.1754944e-38f;

class Pass {
public:
    Pass() = default;
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    virtual ~Pass();

    // Frees the pixel buffer and allocates width x height zeroed elements.
    // False, with the buffer empty, when the count does not fit 32 bits or the
    // allocation fails.
    virtual bool resize(math::Vec2u resolution) = 0;
    // Adds the first hit of one camera sample to its pixel. A pixel outside
    // the buffer (or an empty buffer) is ignored.
    virtual void addSample(const FirstHitRecord& hit) = 0;
    // The colour of element `pixel` with `sampleCount` samples taken there;
    // black for an element outside the buffer.
    virtual Rgbf resolvePixel(u32 pixel, u32 sampleCount) const = 0;
    // Called at the start of a render with the number of render workers.
    virtual void prepareWorkers(u32 workerCount);
    // Called before the pass image is resolved.
    virtual void mergeWorkers();

    // Keeps the node and output path, allocates the RGB buffer of
    // width x height triples (left to the image writer), then resizes the
    // pixel buffer. False when either allocation fails.
    bool init(tovra_sdk::Node passNode, const String& path, math::Vec2u resolution);

    String outputPath;
    tovra_sdk::Node node;
    ImageRgb rgb;
    // Size of the pixel buffer; (0, 0) while it is empty.
    math::Vec2u size{0, 0};
};

// One f32 per pixel. The count it keeps is 32-bit so that a long render
// does not freeze it (a half float stops growing at 2,048).
class PassSummatoryF1 : public Pass {
public:
    bool resize(math::Vec2u resolution) override;
    ImageBuffer<float> image;
};

// Two f32 per pixel.
class PassSummatoryF2 : public Pass {
public:
    bool resize(math::Vec2u resolution) override;
    ImageBuffer<math::Vec2f> image;
};

// Three f32 per pixel.
class PassSummatoryF3 : public Pass {
public:
    bool resize(math::Vec2u resolution) override;
    ImageBuffer<Rgbf> image;

protected:
    // Black without samples, else each channel's mean clamped to [0, 1].
    Rgbf meanAt(u32 pixel, u32 sampleCount) const;
};

// The running mean of the shading normal per pixel.
class Normal : public Pass {
public:
    bool resize(math::Vec2u resolution) override;
    void addSample(const FirstHitRecord& hit) override;
    // Black without samples, else each clamped component v mapped to (v + 1) / 2.
    Rgbf resolvePixel(u32 pixel, u32 sampleCount) const override;
    ImageBuffer<math::Vec3f> image;

protected:
    void addDirection(const FirstHitRecord& hit, const math::Vec3f& v);
};

// Coverage: the number of camera samples that hit something.
class Alpha : public PassSummatoryF1 {
public:
    void addSample(const FirstHitRecord& hit) override;
    // Black without samples, else hits / samples (clamped) in every channel.
    Rgbf resolvePixel(u32 pixel, u32 sampleCount) const override;
};

class UV : public PassSummatoryF2 {
public:
    void addSample(const FirstHitRecord& hit) override;
    // Black without samples, else (mean u, mean v, 0) clamped.
    Rgbf resolvePixel(u32 pixel, u32 sampleCount) const override;
};

// Depth: per pixel (sum of depths, hits); per worker the depth range seen.
class Z : public PassSummatoryF2 {
public:
    struct alignas(64) DepthRange {
        float minimum = 3.4028235e38f;
        float maximum = 0;
    };

    void addSample(const FirstHitRecord& hit) override;
    // White without hits; else a grey from the mean depth normalised over the
    // image's depth range, weighted by the share of samples that hit.
    Rgbf resolvePixel(u32 pixel, u32 sampleCount) const override;
    void prepareWorkers(u32 workerCount) override;
    void mergeWorkers() override;

    std::vector<DepthRange> ranges;
    float minimum = 3.4028235e38f;
    float maximum = 0;
};

// Mean colours: the three differ only in the colour of the hit they add. Each
// resolves to black without samples, else to each channel's mean clamped.
class Material : public PassSummatoryF3 {
public:
    void addSample(const FirstHitRecord& hit) override;
    Rgbf resolvePixel(u32 pixel, u32 sampleCount) const override { return meanAt(pixel, sampleCount); }
};

class Object : public PassSummatoryF3 {
public:
    void addSample(const FirstHitRecord& hit) override;
    Rgbf resolvePixel(u32 pixel, u32 sampleCount) const override { return meanAt(pixel, sampleCount); }
};

class Albedo : public PassSummatoryF3 {
public:
    void addSample(const FirstHitRecord& hit) override;
    Rgbf resolvePixel(u32 pixel, u32 sampleCount) const override { return meanAt(pixel, sampleCount); }
};

// Shadow: per pixel (unshadowed light, visible light, light samples), filled
// by the light contribution stage.
class Shadow : public PassSummatoryF3 {
public:
    // Camera hits do not feed it.
    void addSample(const FirstHitRecord& hit) override;
    // Adds one light sample at (x, y): the unshadowed light (X + Y + Z), the
    // light times its visibility when `addVisible` (visibility at least 1e-9)
    // and 1 to the sample count. Outside the buffer nothing happens.
    void add(u32 x, u32 y, float light, float visibleLight, bool addVisible);
    // Blue without samples; grey (visible / unshadowed) x (m / c) + 1 - m / c
    // clamped, with m the light samples and c the pixel's samples; when no
    // light arrived, white if nothing was shadowed and red otherwise.
    Rgbf resolvePixel(u32 pixel, u32 sampleCount) const override;
};

class Tangent : public Normal {
public:
    void addSample(const FirstHitRecord& hit) override;
};

} // namespace Passes

// The solver's auxiliary passes. `passes` lists every pass in the order of the
// scene's pass nodes and owns nothing; `surfacePasses` (every pass but the
// shadow passes) and `shadowPasses` own theirs.
class PassSet {
public:
    PassSet() = default;
    PassSet(const PassSet&) = delete;
    PassSet& operator=(const PassSet&) = delete;
    ~PassSet() { clearPasses(); }

    // Deletes every pass and empties the three lists.
    void clearPasses();
    // The first pass whose node is named `name`; null when none is.
    Passes::Pass* findPass(const String& name) const;
    bool empty() const { return passes.empty(); }

    std::vector<Passes::Pass*> passes;
    std::vector<Passes::Pass*> surfacePasses;
    std::vector<Passes::Pass*> shadowPasses;
};

// Rebuilds `set` from the scene's pass nodes: each node gets the pass of the
// first type it is of, in the order "zPass", "normalPass", "tangentPass",
// "materialPass", "objectPass", "albedoPass", "alphaPass", "uvPass",
// "shadowPass"; any other node ("falsePass" among them) gets none. Passes are
// initialised at `resolution` with the scene's output path of their node. An
// empty scene handle leaves the set empty. False when a pass's buffers could
// not be allocated (that pass stays in the set, empty).
bool buildPasses(PassSet& set, tovra_sdk::Scene scene, math::Vec2u resolution);

// Merges the pass's workers and writes output(x, y) = resolvePixel of (x, y)
// with sampleCounts(x, y), in parallel on `pool`. False, writing nothing,
// when the output, the counts and the pass's buffer differ in size.
bool resolvePass(Passes::Pass& pass, ThreadPool<ThreadRegion>& pool, ImageRgb& output,
                 const ImageU32& sampleCounts);

} // namespace ox::tovra::orvane::cpu
