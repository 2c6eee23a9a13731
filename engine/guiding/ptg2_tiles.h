#pragma once
// The image side of the path-guiding solver: the per-iteration XYZ + count
// image, the tile grid an iteration is split into, the per-iteration
// variance estimate, and the filter and 2 x 2 downsample that turn the
// supersampled render into the display image.

#include <vector>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/image/float_image.h"
#include "engine/runtime/image_buffers.h"

namespace ox::tovra::ptg2 {

inline constexpr u32 kTileSize = 16;
inline constexpr u32 kTilesPerJob = 64;

// Per pixel: the sums of X, Y and Z over the samples, and the sample count W.
struct XyzwPixel {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

class ImageXYZW {
public:
    // False (no pixels) when the size does not fit or memory cannot be had.
    bool create(u32 width, u32 height);
    void clear();
    // False when the sizes differ.
    bool copyFrom(const ImageXYZW& other);

    XyzwPixel& at(u32 x, u32 y) { return pixels_[u64(y) * width_ + x]; }
    const XyzwPixel& at(u32 x, u32 y) const { return pixels_[u64(y) * width_ + x]; }
    u32 width() const { return width_; }
    u32 height() const { return height_; }
    bool empty() const { return pixels_.empty(); }

private:
    std::vector<XyzwPixel> pixels_;
    u32 width_ = 0;
    u32 height_ = 0;
};

// Inclusive pixel bounds of a tile in the render resolution.
struct Tile {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    u32 pixelCount = 0;
};

// The tile grid of a width x height render: (width / 16) x (height / 16)
// tiles, row by row, the last row and column taking the remainder. A side
// below 16 pixels still gets one tile along it (rather than none, which
// would leave the image unrendered and divide by zero); an empty side gives
// no tiles.
std::vector<Tile> makeTiles(u32 width, u32 height);
// Jobs of up to 64 tiles for `tiles` tiles: at least one.
u32 jobCount(u64 tiles);

// The iteration's variance value: over the pixels with samples, the
// per-pixel variance of luminance (squared sum / count − mean²), clamped to
// [0, 15000] (not a number counting 0), summed. Squares and count are both
// the iteration's own: the count is the iteration image's sample weight.
double iterationVariance(const ImageXYZW& iteration, const ImageFloat& squaredLuminance);

// 3 x 3 Gaussian of σ over the pixels inside the image (renormalised at the
// borders). Rows in parallel.
void gaussianFilter3x3(const ImageRgb& source, ImageRgb& destination, float sigma);
// The sRGB code (0..255) of a linear value in [0, 1].
unsigned char srgbByte(float v);
// Filters with σ = 0.5405405, then averages 2 x 2 blocks into sRGB bytes of
// half the size.
void blurAndDownsample(const ImageRgb& source, ImageRgb8& out);

} // namespace ox::tovra::ptg2
