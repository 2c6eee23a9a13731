#pragma once
// The pass image writer shared by both render-state records: checks the path,
// fits the bit depth to the file format, fills the metadata, converts the
// linear RGB image into the output colour space (and to 8 bits when asked) and
// encodes it through OpenImageIO. Beside the image, the conversion takes a
// band of rows at a time (8-bit output without alpha, quantised by the
// record, a byte copy of the image); an encoding that does not fit in memory
// is done again straight into the temporary file. The file is replaced whole (a bare file name
// means the current folder): a failed write leaves the previous file as it was
// and no temporary file behind. Every failure is logged as an error in its
// own words, stored in the optional error text, and returns false; nothing
// throws. The records differ only in the fields of PassImageJob below.

#include <functional>

#include <ox/string.h>
#include <ox/types.h>

#include <OpenImageIO/oiioversion.h>

#include "engine/runtime/image_buffers.h"

OIIO_NAMESPACE_BEGIN
class ImageOutput;
OIIO_NAMESPACE_END

namespace ox::tovra {

// Which record writes: the default colour space differs.
enum class PassImageWriter { Kfi, TileRenderState };

// Turns the colour-converted float image into 8-bit RGBA (alpha 255) of the
// same size; false when it could not.
using PassImageRgba8 = std::function<bool(const ImageRgb& converted, ImageRgba8& out)>;

struct PassImageJob {
    String path;
    u64 bitDepth = 8;
    String colorSpace;
    const ImageRgb* image = nullptr; // the record's default image already chosen
    PassImageWriter writer = PassImageWriter::TileRenderState;
    // Embedded alpha (Kfi, mode "embedded"): alpha = 1 - sums / counts, both
    // image-sized; used when both are set.
    const float* alphaSums = nullptr;
    const u32* alphaCounts = nullptr;
    PassImageRgba8 toRgba8;
};

bool writePassImageFile(const PassImageJob& job, String* error = nullptr);

// The output's pending error message (taken and cleared); "<unspecified>" when
// it has none, "OIIO returned a null pointer." without an output.
String oiioErrorText(OIIO::ImageOutput* output);

// The depth the extension (upper case, no dot) takes for a requested depth,
// with the warning the table asks for logged when `warn`.
u64 passImageDepth(const String& extension, u64 depth, bool warn = true);
// Whether the file at path written at that depth holds float pixels.
bool passImageHasFloatPixels(const String& path, u64 depth);
// The writer's colour space when neither the caller nor the file name gives one.
String defaultPassColorSpace(PassImageWriter writer, const String& extension, u64 depth);
// 8-bit RGBA of a float image: each channel clamped to [0, 1], times 255,
// rounded to nearest; alpha 255.
bool quantizeRgba8(const ImageRgb& converted, ImageRgba8& out);

} // namespace ox::tovra
