#pragma once
// File textures: an image file decoded once into the process's shared pixel
// buffers, looked up per shading point.
//
// Prep resolves the path, decides orientation, alpha, filter and colour space,
// and opens the image only when one of those settings, the path or the file's
// modification time changed since the last Prep. Eval reads the record, the
// shared pixels and the shared colour processor, never writing any of them,
// so any number of render threads may evaluate one node at once.
//
// The types built on the file texture (bump, normal and displacement maps)
// run the record steps below on their own records, which begin with a
// FileTextureRecord.

#include "framework/texture_records.h"

namespace ox::nodes {

// The cache every file texture of the process shares its decoded images in.
tovra::PixelBufferCache& fileTextureCache();

// One looked-up pixel: grey gives (l, l, l, 1), RGB (r, g, b, 1).
struct Texel {
    float r = 0, g = 0, b = 0, a = 1;
};

// Lookups on a decoded image at texel coordinates (x = s * width, y = t *
// height; row 0 is the file's first row). The caller keeps x in [0, width]
// and y in [0, height]; indices are clamped to the image all the same.
// Nearest: the texel holding (x, y). Bilinear: texel-centred, columns wrap
// around, rows repeat the edge. Bicubic: a uniform cubic B-spline over 4 x 4
// texels, both axes wrapping.
Texel sampleNearest(const tovra::PixelBuffer& image, float x, float y);
Texel sampleBilinear(const tovra::PixelBuffer& image, float x, float y);
Texel sampleBicubic(const tovra::PixelBuffer& image, float x, float y);

// The colour through processor (r, g and b as one float pixel; alpha kept);
// unchanged without a processor.
Vec3 applyColorProcessor(const Vec3& color, const OIIO::ColorProcessorHandle& processor);
Rgba applyColorProcessor(const Rgba& color, const OIIO::ColorProcessorHandle& processor);

// The per-instance colour variation: hue turned and value pushed toward white
// (w > 0) or black (w < 0) by one draw seeded with the instance hash.
Vec3 varyFileTextureColor(const Vec3& rgb, double w, u64 hash);

// The (u, v) of the texture turned by an EXIF orientation code (1 to 8).
math::VecT<2, float> orientTextureCoord(float u, float v, i32 orientation);

// The record steps, for the types built on the file texture. embedded tells
// Init that the slot held a record before the call.
bool fileTextureInitRecord(INode* node, FileTextureRecord& record, bool embedded);
bool fileTexturePrepRecord(INode* node, FileTextureRecord& record);
bool fileTextureEvalRecord(EvalCtx* ctx, const FileTextureRecord& record, void* out);

} // namespace ox::nodes
