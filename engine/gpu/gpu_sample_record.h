#pragma once
// The sample records the GPU sample film splats, apart from the film so that
// the workers that fill them need no Vulkan headers.

#include <ox/types.h>

namespace ox::tovra {

// One sample of a batch, 16 bytes: its CIE XYZ and its packed coordinate,
// x in the low 16 bits and y in the high 16 bits (pixel coordinates for the
// basic splat, sub-pixel coordinates for the production splat).
struct GpuSampleRecord {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    u32 coords = 0;
};
static_assert(sizeof(GpuSampleRecord) == 16);

// The basic splat skips a record with this coordinate; the production splat
// does not look at it, so an empty record there carries a bucket of 8 or more.
inline constexpr u32 kEmptySampleCoords = 0xFFFFFFFFu;
// A bucket byte that leaves its sample out of the production splat.
inline constexpr u8 kSkippedSampleBucket = 0xFF;
inline constexpr u32 kGpuFilmSlots = 8;
inline constexpr u32 kGpuFilmBuckets = 8;
// The batch size the solver uses, and the most a splat takes at once.
inline constexpr u32 kGpuSampleBatchSize = 262144;

inline constexpr u32 packSampleCoords(u32 x, u32 y)
{
    return (x & 0xFFFFu) | (y << 16);
}

} // namespace ox::tovra
