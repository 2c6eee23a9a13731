#pragma once
// Pixel buffers of the engine: the reference-counted pixel store of loaded
// images (file textures, image domes) and of the pixel arrays the solvers
// write out as debug images.
//
// The record and its cache are the SDK's (tovra_sdk/texture_image.h): one
// decoded image is shared by any number of holders (PixelBuffer* slots), and
// the last holder to let go takes the buffer out of its cache and frees it.
// Holders take a buffer with PixelBuffer::share (a holder that already refers
// to the buffer keeps its count) and drop it with PixelBuffer::release (an
// empty holder is left alone). This file adds what the engine needs on top:
// the byte size of a resolution and format, binding a freshly decoded buffer
// to a cache, emptying a buffer, and writing raw pixel memory to image files.
//
// A resolution is packed as width in the low 32 bits, height in the high 32.

#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/texture_image.h>

namespace ox::tovra {

// Bytes of a width x height image in `format`: 4, 3, 4, 12 or 16 bytes a
// pixel for the formats 0 to 4, counted in 64 bits so large images cannot
// wrap; 0 for any other format.
u64 pixelBufferByteCount(u64 resolution, i32 format);

// Frees the buffer's pixels and forgets its cache; the count and the record
// stay.
void clearPixelBuffer(PixelBuffer& buffer);

// Binds a buffer that was just decoded (and that no holder refers to yet) to
// its cache bucket and hands it to the holder, whose previous buffer is
// released. Returns the buffer's previous count, which is reset first so the
// holder's reference is the only one.
i32 adoptPixelBuffer(PixelBuffer*& holder, PixelBufferCache* cache, PixelBuffer* buffer, u64 bucket);

// Writes width x height pixels of three (Rgba: four) unsigned bytes, rows
// packed top first, to path; the file format follows the extension. False
// when the file cannot be written; nothing is logged.
bool saveDebugImage(String path, const u8* pixels, u64 resolution);
bool saveDebugImageRgba(String path, const u8* pixels, u64 resolution);

// Writes linear float RGB pixels. With an empty colour-space name the floats
// are stored as they are; otherwise they are converted from "linear" to that
// space and stored as 8-bit RGBA with alpha 255 (an unknown space keeps the
// colours as they are).
bool saveDebugImageFloat(String path, const float* pixels, u64 resolution, String colorSpace);

} // namespace ox::tovra
