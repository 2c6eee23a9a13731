#pragma once
// kfi::KfiGpuSet: the render state's GPU programs. They turn the GPU sample
// film's sums (its per-pixel XYZ and its merged sub-pixel luminance, borrowed
// from the film) into displayable linear RGB: tone mapping of the whole image
// or of the render region, at pixel or sub-pixel resolution, the 4 x 4
// reconstruction kernel, and the two transfers around the denoiser.
//
// Buffers (w x h the resolution, all three floats per pixel):
//   rgbOut   pair, w x h     final RGB of every operation that reads back
//   rgb1x1   pair, w x h     tone-mapped RGB, the pixel denoiser's image
//   rgb2x2   pair, 2w x 2h   tone-mapped RGB, the sub-pixel denoiser's image
//   weights  uniform, 4 x 16 bytes, mapped: the kernel, one row per element
// The staging halves stay mapped from setup to release, so the render state
// can show rgbOut and rgb2x2 without copies.
//
// Life: construct, setup, operations (setRegion at any time between them),
// release, destroyBuffers (or the destructor, which does both). The film must
// outlive the set. The operations run one at a time on one thread, each
// waited for; they return false when a step on the device fails.

#include <memory>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/gpu/compute_program.h"
#include "engine/gpu/gpu_buffer.h"
#include "engine/gpu/shader_constants.h"

namespace ox::tovra {
class Tonemapping;
class VulkanContext;
} // namespace ox::tovra

namespace ox::tovra::kfi {

// The tone-mapping head of the push blocks for an operator, told apart by its
// class: Reinhard, Aces2, FilmicHable and FalseColor give their own operator
// and parameters; any other (or none) gives Reinhard with exposure bias 1 and
// burn 1.
TonemapConstantsHead tonemapHeadFor(const Tonemapping* tonemapping);

class KfiGpuSet {
public:
    // Programs of the tone mapping at pixel and sub-pixel resolution over the
    // whole image.
    struct SubPixelPrograms {
        GpuBufferPair* xyz = nullptr;
        GpuBufferPair* merged = nullptr;
        std::unique_ptr<ComputeProgram> tonemap1x1;
        std::unique_ptr<ComputeProgram> tonemap2x2;
    };
    // The transfers after the denoiser: clamp copy and kernel downsample.
    struct ResolvePrograms {
        std::unique_ptr<ComputeProgram> clamp;
        std::unique_ptr<ComputeProgram> downsample;
    };
    // Programs over the render region.
    struct RegionPrograms {
        GpuBufferPair* xyz = nullptr;
        GpuBufferPair* merged = nullptr;
        std::unique_ptr<ComputeProgram> tonemapResolve;
        std::unique_ptr<ComputeProgram> tonemap;
        // Built for completeness; no operation runs it (it needs a per-pixel
        // luminance buffer that the film does not keep).
        std::unique_ptr<ComputeProgram> luminanceTonemap;
    };
    struct PlainPrograms {
        GpuBufferPair* xyz = nullptr;
        std::unique_ptr<ComputeProgram> tonemap;
    };

    explicit KfiGpuSet(VulkanContext* context);
    ~KfiGpuSet();
    KfiGpuSet(const KfiGpuSet&) = delete;
    KfiGpuSet& operator=(const KfiGpuSet&) = delete;

    // Destroys what there was, builds the programs and buffers for a w x h
    // image over the film's xyz (3 x w x h floats) and merged (2w x 2h
    // floats) pairs, and clears. The region becomes the whole image. False,
    // with everything destroyed, when a buffer or its mapping cannot be made,
    // the film's buffers are too small, or a side is 0 or too large.
    bool setup(math::Vec2u resolution, GpuBufferPair& xyz, GpuBufferPair& merged);
    // The region [begin, end) the region operations cover; sizes are end -
    // begin per component (0 where end is not past begin).
    void setRegion(math::Vec2u begin, math::Vec2u end);

    // Whole image into rgb1x1 (pixels) or rgb2x2 (sub-pixels), not clamped,
    // read back into their staging halves for the denoiser.
    bool tonemap1x1(const Tonemapping* tonemapping, float factor, bool wait);
    bool tonemap2x2(const Tonemapping* tonemapping, float factor, bool wait);
    // The (denoised) staging half of rgb1x1 clamped to [0, 1], or of rgb2x2
    // reduced by the kernel (16 floats, row-major), into rgbOut, then readOut.
    bool clampResolve(float* destination, const float* kernel, bool wait);
    bool downsampleResolve(float* destination, const float* kernel, bool wait);
    // The region's pixels of rgbOut from the film, with the kernel over the
    // sub-pixels or from the mean sub-pixel luminance, then readOut. Pixels
    // outside the region keep what rgbOut held.
    bool tonemapRegionResolve(float* destination, const float* kernel, const Tonemapping* tonemapping, float factor,
                              bool wait);
    bool tonemapRegion(float* destination, const Tonemapping* tonemapping, float factor, bool wait);
    // The region's pixels of rgbOut from the XYZ sums times the factor; no
    // read-back.
    bool tonemapPlain(float factor, const Tonemapping* tonemapping, bool wait);
    // rgbOut to its staging half, then 3 x w x h floats to the destination
    // (nothing more when the destination is that staging memory).
    bool readOut(float* destination, bool wait);
    // Zeroes rgbOut (both halves) and the kernel.
    bool clear(int ignored = 0);
    // Device buffers destroyed, staging halves unmapped, programs released
    // and freed, sizes 0. Idempotent.
    void release();
    // release, then destroys the staging halves and the kernel buffer too.
    void destroyBuffers();

    // The staging memory of rgbOut and rgb2x2 (null before setup).
    float* rgbOutPixels() const { return static_cast<float*>(rgbOut.data()); }
    float* rgb1x1Pixels() const { return static_cast<float*>(rgb1x1.data()); }
    float* rgb2x2Pixels() const { return static_cast<float*>(rgb2x2.data()); }

    GpuBufferPair rgbOut;
    GpuBufferPair rgb1x1;
    GpuBufferPair rgb2x2;
    GpuBuffer weights;
    std::unique_ptr<SubPixelPrograms> subPixelPrograms;
    std::unique_ptr<ResolvePrograms> resolvePrograms;
    std::unique_ptr<RegionPrograms> regionPrograms;
    std::unique_ptr<PlainPrograms> plainPrograms;
    math::Vec2u resolution{0, 0};
    math::Vec2u resolution2x2{0, 0};
    math::Vec2u regionSize{0, 0};
    math::Vec2u regionBegin{0, 0};
    math::Vec2u regionEnd{0, 0};
    VulkanContext* context = nullptr;

private:
    RegionTonemapConstants regionConstants(const Tonemapping* tonemapping, float factor) const;
    ImageTonemapConstants imageConstants(const Tonemapping* tonemapping, float factor) const;
    bool writeKernel(const float* kernel);
    bool runImageTonemap(ComputeProgram& program, GpuBufferPair& out, const Tonemapping* tonemapping, float factor,
                         bool wait);
    bool runResolve(ComputeProgram& program, GpuBufferPair& in, float* destination, const float* kernel, bool wait);
    bool runRegion(ComputeProgram& program, const RegionTonemapConstants& push, bool wait);
};

} // namespace ox::tovra::kfi
