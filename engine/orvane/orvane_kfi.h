#pragma once
// The orvane solver's render-state record: kfi::Kfi plus the accumulation of
// the denoiser's guide images. Every production sample adds its albedo and its
// shading normal to one cell of two double-resolution sum images; before a
// denoise the sums are divided by the pixel's sample count into the guide
// images the denoiser reads.
//
// The sums are kept in 32-bit floats: half floats stop growing once a sum is
// about 2,048 times the added value, so long renders would freeze their
// guides.
//
// Names of the development, and the buffers of kfi::Kfi that hold them:
//   albedo guide  resolved1   2w x 2h, filled at the resolution being denoised
//   normal guide  resolved2   2w x 2h, likewise (at sensor resolution the
//                             guide is rows of w pixels from the start)
//   sample count  sampleCounts  w x h
// with w x h the sensor resolution.
//
// The guide buffers (both sums and both guides, 192 bytes per pixel) exist
// only while a denoise may be asked for: allocateGuides makes them and
// releaseGuides frees them; init leaves them alone.

#include <ox/types.h>

#include "engine/render_state/kfi.h"
#include "engine/runtime/image_buffers.h"

namespace ox::tovra::orvane::cpu {

// One guide value of a sample (albedo or normal), three f32.
struct GuideSample {
    float c[3];
};

class Kfi : public kfi::Kfi {
public:
    Kfi();
    ~Kfi() override;

    // Builds the guide images at double resolution: cell (x2, y2) of
    // resolved1 / resolved2 = the cell's sum / n, n the sample count of pixel
    // (x2 >> 1, y2 >> 1); the albedo is clamped to [0, 1] (NaN as 0), the
    // normal is not. A pixel without samples gives 0. False, writing
    // nothing, when `denoise` is off or a buffer is missing or of the wrong
    // size.
    virtual bool prepareDenoiseGuides2x();
    // The same at sensor resolution: pixel (x, y) = the sum of its four cells
    // / 4n, written as rows of w pixels from the start of resolved1 /
    // resolved2.
    virtual bool prepareDenoiseGuides();

    // The base's resolve operations are the two guide builders of this record.
    bool resolveCells() override;
    bool resolvePixels() override;

    // Creates both sum images and both guide images (resolved1, resolved2)
    // at twice the sensor resolution w x h and zeroes the sums. False (all
    // four left empty) when a side is 0, the doubled size does not fit the
    // 16-bit cell coordinates or an allocation fails.
    bool allocateGuides(u32 w, u32 h);
    // Frees the sums and the guide images.
    void releaseGuides();
    // Whether the guides are allocated.
    bool hasGuides() const { return !albedoSums.empty(); }
    // Zeroes both sum images (nothing when they are empty).
    void clearGuides();

    // Adds a sample to cell (x2, y2) of the albedo or normal sums, with x2 in
    // the low and y2 in the high 16 bits of `doubledCoords`. A cell outside
    // the image, or an empty image, is left alone. Only the worker that
    // renders the pixel may add to its cells.
    void addAlbedoGuide(const GuideSample& sample, u32 doubledCoords);
    void addNormalGuide(const GuideSample& sample, u32 doubledCoords);

    bool denoise = false;
    ImageRgb albedoSums;
    ImageRgb normalSums;

private:
    bool guidesFit() const;
};

} // namespace ox::tovra::orvane::cpu
