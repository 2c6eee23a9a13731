#pragma once
// The bitmap texture: an image held in the node's own inputs (a pixel array of
// 8-bit or float RGB or RGBA values with its width and height) rather than in
// a file, sampled at the texture coordinate without filtering or colour
// conversion, with a border colour outside the image and where it is
// transparent.

#include "framework/texture_records.h"

namespace ox::nodes {

// Whether an array of count pixels holds exactly width x height of them
// (without overflow): the only arrays the texture reads.
bool bitmapSizesMatch(u64 width, u64 height, u64 count);

// The pixel index of (u, v), both in [0, 1], in a width x height image: the
// texel the coordinate falls in, the last column and row holding u = 1 and
// v = 1. width and height are not 0.
u64 bitmapTexelIndex(u64 width, u64 height, double u, double v);

} // namespace ox::nodes
