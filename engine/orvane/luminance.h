#pragma once
// The orvane solver keeps brightness apart from colour: finished samples add
// their luminance Y to one of eight class images at twice the resolution and
// their XYZ to the pixel's sum. Before a development the jobs here turn those
// into one double-resolution luminance image normalised by the pixel's sample
// count; with live-light groups each group is weighted by its current
// multiplier instead, which also gives the combined XYZ image. During the
// preview the weighted group XYZ goes straight into the pixel sums and their
// preview copies.
//
// Every job checks its image sizes (doubled images 2w x 2h, per-pixel images
// w x h, all from the sample-count image) and does nothing on a mismatch or
// an empty image. A pixel without samples combines to 0.
//
// The jobs run on a ThreadPool<ThreadRegion> in pixel mode with work stealing
// and return when done; each worker writes only its own cells.

#include <vector>

#include <ox/types.h>

#include "engine/orvane/preview_order.h"
#include "engine/runtime/image_buffers.h"
#include "engine/runtime/image_buffers.h"
#include "engine/runtime/thread_pool.h"

namespace ox::tovra::orvane::cpu {

// One live-light group: its luminance (2w x 2h, Y), its XYZ sums (w x h) and
// its current multiplier.
struct LightGroupBuffers {
    ImageF32 luminance;
    ImageRgb sums;
    float multiplier = 1.0f;
};

// luminance(x2, y2) = (sum of the eight class cells) x (32 / n) x 0.125, n the
// sample count of pixel (x2 / 2, y2 / 2).
void combineClasses(ThreadPool<ThreadRegion>& pool, ImageF32& luminance, const ImageF32 (&classes)[8],
                    const ImageU32& sampleCounts);

// With d = 4 / n and g_k = d x multiplier_k: luminance(x2, y2) = sum of
// g_k luminance_k(x2, y2), groupSum(p) = sum of g_k sums_k(p). Nothing
// happens without groups.
void combineGroups(ThreadPool<ThreadRegion>& pool, ImageF32& luminance, ImageRgb& groupSum,
                   const std::vector<LightGroupBuffers>& groups, const ImageU32& sampleCounts);

// Every pixel's sum becomes the sum of multiplier_k x sums_k(p) (no
// normalisation); the pixels in its list of `list` (the fill list of the
// current preview stage) then take the same value, so a copy always shows its
// source pixel. Nothing happens without groups.
void previewGroups(ThreadPool<ThreadRegion>& pool, ImageRgb& pixelSums, const std::vector<LightGroupBuffers>& groups,
                   const FillList& list);

} // namespace ox::tovra::orvane::cpu
