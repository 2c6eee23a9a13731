#pragma once
// The progressive preview of the orvane solver: during the first five passes
// each pass renders one sample in only part of the pixels and copies each
// rendered colour onto the not yet rendered pixels closest to it.
//
// Every pixel gets a stage 0..4 (`PreviewOrder::stages`). Stage 0 holds the
// centre of each 5 x 5 block, stage 1 the block corners and as many more
// pixels away from the centres, stages 2 and 3 further Halton-chosen pixels
// (4/25 and 7/25 of the image) and stage 4 the rest. Fill list s tells, for
// each pixel of stage s, which pixels still unrendered after pass s copy its
// colour: for list 0 every pixel of the pixel's block, for lists 1..3 the
// unrendered pixels whose nearest rendered pixel (within 5 pixels, inside the
// render region, ties broken by a fixed PCG32 stream) it is. Every copy target
// appears in at most one list entry per stage, so workers writing different
// pixels of one stage never write the same copy.
//
// The build is deterministic for a given resolution and region.

#include <vector>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/runtime/image_buffers.h"

namespace ox::tovra::orvane::cpu {

// One stage's copy lists, all in one vector of u32 pairs: pairs 0 .. n-1 are
// the heads of the n pixels (first node, last node), pairs n .. 2n-1 the nodes
// (copied pixel, next node); ~0u ends a list or marks a pixel without copies.
struct FillList {
    std::vector<u32> entries;
    u32 nextFree = ~0u;
    u32 headCount = 0;

    // Room for pixelCount heads and as many nodes, every head empty. False,
    // with the list empty (headCount 0, nextFree ~0u), when the memory cannot
    // be had or the node numbers would not fit 32 bits.
    bool allocate(u32 pixelCount) { return allocate(pixelCount, pixelCount); }
    // Room for pixelCount heads and nodeCount nodes (at most pixelCount):
    // a stage never copies to more pixels than are still unrendered. A
    // pixelCount of 0 frees the memory.
    bool allocate(u32 pixelCount, u32 nodeCount);
    // Appends `pixel` to the list of `head`. Nothing happens for a list that
    // was not allocated, a head out of range or a list without free nodes.
    void append(u32 head, u32 pixel);
    // Renumbers the nodes so that each head's follow one another, heads in
    // order, keeping every list's pixels and their order. Appends made in
    // image order scatter a pixel's nodes over rows of the image; packed, a
    // render worker's copies read a few cache lines instead of one per node.
    // Without the memory for it the list stays as it is.
    void pack();
    // Calls f(u32 copy) for every pixel in the list of `pixel`, in append
    // order (not for the pixel itself); nothing for an empty list or a pixel
    // out of range.
    template <class F>
    void forEachCopy(u32 pixel, F&& f) const
    {
        if (pixel >= headCount)
            return;
        const u64 nodeEnd = entries.size() / 2;
        for (u32 n = entries[2 * size_t(pixel)]; n != ~0u && n < nodeEnd; n = entries[2 * size_t(n) + 1])
            f(entries[2 * size_t(n)]);
    }
};

// The Halton point counter of the preview order: point i is
// (phi2(i), phi3(i)), phi_b(i) = (sum over the base-b digits d_k of i of
// d_k floor((2^32 - 1) / b^(k+1))) x 2.328306437080797e-10.
double previewRadicalInverse(u32 base, u64 index);
// The pixel of Halton point i in a w x h image (w, h >= 1):
// (floor(phi2(i) w), floor(phi3(i) h)), kept inside the image.
math::Vec2u previewHaltonPixel(u64 index, u32 w, u32 h);

struct PreviewOrder {
    static constexpr u32 unassigned = ~0u;

    u32 width = 0;
    u32 height = 0;
    std::vector<u32> stages; // stage 0..4 per pixel y * width + x
    FillList lists[5];

    // Builds the stage map and the five fill lists for a w x h image rendered
    // in the region [origin, origin + size) (clipped to the image). Copies are
    // only taken from pixels inside the region. When the map cannot be
    // allocated the order is left empty (width and height 0).
    void build(u32 w, u32 h, math::Vec2i regionOrigin, math::Vec2i regionSize);
};

// Sets the XYZ sum of `pixel` (y * width + x) and of every pixel in its list
// to xyz. Pixels outside the image are skipped.
void fillPreview(ImageRgb& pixelSums, const FillList& list, u32 pixel, const math::Vec3f& xyz);
// Sets the XYZ sum of `pixel` and of every pixel in its list to 0.
void clearPreviewPixel(ImageRgb& pixelSums, const FillList& list, u32 pixel);

} // namespace ox::tovra::orvane::cpu
