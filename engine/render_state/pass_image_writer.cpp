#include "engine/render_state/pass_image_writer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <ox/fs.h>
#include <ox/log.h>
#include <ox/path.h>
#include <ox/time.h>

#include <tovra_sdk/color_config.h>

#include "sdk/src/colour/color_config_internal.h"

namespace ox::tovra {

namespace {

bool fail(String* error, const String& message)
{
    ox::logError("%s", message.buf());
    if (error)
        *error = message;
    return false;
}

bool isEightBitFormat(const String& ext)
{
    return ext == "PNG" || ext == "JPG" || ext == "BMP" || ext == "TGA";
}

float alphaOf(const PassImageJob& job, u64 i)
{
    const u32 count = job.alphaCounts[i];
    if (count == 0)
        return 1.0f;
    return std::clamp(1.0f - job.alphaSums[i] / float(count), 0.0f, 1.0f);
}

} // namespace

String oiioErrorText(OIIO::ImageOutput* output)
{
    if (!output)
        return String("OIIO returned a null pointer.");
    const std::string text = output->geterror(true);
    return text.empty() ? String("<unspecified>") : String(text.c_str());
}

u64 passImageDepth(const String& ext, u64 depth, bool warn)
{
    auto force = [&](u64 to) {
        if (warn)
            ox::logWarning("Forcing %s output from %llu to %llu bit.", ext.buf(), (unsigned long long)depth,
                           (unsigned long long)to);
        return to;
    };
    if (ext == "PNG" || ext == "TGA")
        return (depth == 8 || depth == 16) ? depth : force(16);
    if (ext == "JPG" || ext == "BMP")
        return depth == 8 ? depth : force(8);
    if (ext == "TIF" || ext == "IFF" || ext == "DPX")
        return depth;
    if (ext == "EXR")
        return (depth == 16 || depth == 32) ? depth : force(16);
    if (ext == "HDR")
        return depth == 32 ? depth : force(32);
    if (warn)
        ox::logWarning("Attempting to write unknown output format %s at %llu bit.", ext.buf(),
                       (unsigned long long)depth);
    return depth;
}

bool passImageHasFloatPixels(const String& path, u64 depth)
{
    const u64 written = passImageDepth(Path::ext(path, false).toUpper(true), depth, false);
    return written != 8 && written != 16;
}

String defaultPassColorSpace(PassImageWriter writer, const String& ext, u64 depth)
{
    if (writer == PassImageWriter::TileRenderState && depth <= 16)
        return String("sRGB");
    return isEightBitFormat(ext) ? String("sRGB") : String("linear");
}

bool quantizeRgba8(const ImageRgb& converted, ImageRgba8& out)
{
    if (converted.empty() || out.width != converted.width || out.height != converted.height || out.empty())
        return false;
    const u64 n = converted.pixelCount();
    auto byte = [](float v) {
        if (!(v > 0.0f))
            return (unsigned char)0;
        return (unsigned char)std::lround(std::min(v, 1.0f) * 255.0f);
    };
    for (u64 i = 0; i < n; ++i) {
        const math::RgbT<float>& p = converted.pixels[i];
        out.pixels[i] = math::RgbaT<unsigned char>(byte(p.r), byte(p.g), byte(p.b), 255);
    }
    return true;
}

namespace {

// Rows converted and handed to the encoder at a time.
constexpr u32 kBandRows = 64;

// Where the encoder's rows come from: the quantised bytes when they were made
// whole, otherwise the image, converted band by band.
struct BandSource {
    const PassImageJob& job;
    const ImageRgb& image;
    const String& space;
    u64 depth;
    bool alpha;
    const ImageRgba8& bytes;
};

struct EncodeOutcome {
    bool opened = false;
    bool written = false;
    bool closed = false;
    // A band's colour conversion failed (or its memory could not be had).
    bool transformFailed = false;
    String text;
    bool ok() const { return opened && written && closed && !transformFailed; }
};

// Rows [y0, y1) converted into the band: RGB or RGBA floats, or RGBA bytes
// for 8-bit output with alpha.
bool convertBand(const BandSource& from, u32 y0, u32 y1, std::vector<float>& floats, std::vector<unsigned char>& band8)
{
    const u32 width = from.image.width;
    const u32 rows = y1 - y0;
    const u64 first = u64(y0) * width;
    const u64 count = u64(rows) * width;
    const math::RgbT<float>* pixels = from.image.pixels + first;
    if (from.alpha) {
        // Alpha is put back after the conversion so that the colour transform
        // can never touch it.
        floats.resize(count * 4);
        for (u64 i = 0; i < count; ++i) {
            floats[i * 4 + 0] = pixels[i].r;
            floats[i * 4 + 1] = pixels[i].g;
            floats[i * 4 + 2] = pixels[i].b;
        }
        FloatRgbaBuffer buffer{floats.data(), width, rows};
        if (!linearRgbaImageToColorSpace(buffer, from.space))
            return false;
        for (u64 i = 0; i < count; ++i)
            floats[i * 4 + 3] = alphaOf(from.job, first + i);
        if (from.depth == 8) {
            // 8-bit output carries the embedded alpha as its fourth byte.
            band8.resize(count * 4);
            for (u64 i = 0; i < count * 4; ++i) {
                const float v = floats[i];
                band8[i] = v > 0.0f ? (unsigned char)std::lround(std::min(v, 1.0f) * 255.0f) : 0;
            }
        }
        return true;
    }
    floats.resize(count * 3);
    FloatRgbBuffer src{const_cast<float*>(&pixels[0].r), width, rows};
    FloatRgbBuffer dst{floats.data(), width, rows};
    return linearImageToColorSpace(src, dst, from.space);
}

// Opens the output at path (in memory when encoded is given), writes every
// row and closes it. Nothing throws: an exception of the encoder (its memory)
// is a failed write.
EncodeOutcome encodeImage(OIIO::ImageOutput& output, const String& path, OIIO::ImageSpec spec,
                          const BandSource& from, std::vector<unsigned char>* encoded)
{
    EncodeOutcome outcome;
    std::unique_ptr<OIIO::Filesystem::IOVecOutput> memory;
    OIIO::Filesystem::IOProxy* proxy = nullptr;
    try {
        if (encoded != nullptr) {
            memory = std::make_unique<OIIO::Filesystem::IOVecOutput>(*encoded);
            proxy = memory.get();
            spec.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &proxy);
        }
        if (!output.open(path.buf(), spec)) {
            outcome.text = oiioErrorText(&output);
            return outcome;
        }
        outcome.opened = true;
        const u32 height = from.image.height;
        if (!from.bytes.empty()) {
            outcome.written = output.write_image(OIIO::TypeDesc::UINT8, from.bytes.pixels);
        } else {
            std::vector<float> floats;
            std::vector<unsigned char> band8;
            outcome.written = true;
            for (u32 y0 = 0; y0 < height && outcome.written; y0 += kBandRows) {
                const u32 y1 = std::min(height, y0 + kBandRows);
                if (!convertBand(from, y0, y1, floats, band8)) {
                    outcome.transformFailed = true;
                    output.close();
                    return outcome;
                }
                outcome.written = from.depth == 8
                                      ? output.write_scanlines(int(y0), int(y1), 0, OIIO::TypeDesc::UINT8, band8.data())
                                      : output.write_scanlines(int(y0), int(y1), 0, OIIO::TypeDesc::FLOAT, floats.data());
            }
        }
        if (!outcome.written)
            outcome.text = oiioErrorText(&output);
        // Writing a file itself, a writer may report a failed write only as a
        // pending error (in memory, a harmless Exif note of the TIFF writer
        // is one too, so it is not asked there).
        outcome.closed = output.close() && (encoded != nullptr || !output.has_error());
        if (outcome.written && !outcome.closed)
            outcome.text = oiioErrorText(&output);
    } catch (const std::bad_alloc&) {
        outcome.written = outcome.closed = false;
        outcome.text = String("out of memory while encoding");
    } catch (const std::exception& e) {
        outcome.written = outcome.closed = false;
        outcome.text = String(e.what());
    }
    return outcome;
}

} // namespace

bool writePassImageFile(const PassImageJob& job, String* error)
{
    if (error)
        *error = String();
    if (job.path.isEmpty())
        return fail(error, "Cannot write image, output path is empty.");
    const ImageRgb* image = job.image;
    if (!image || image->empty())
        return fail(error, "Cannot write image, Rgb buffer is not valid.");

    // A bare file name is written into the current folder.
    const String file = Path::file(job.path, false, true);
    const String ext = Path::ext(job.path, false).toUpper(true);
    if (file.isEmpty())
        return fail(error, "Cannot write image, output file is empty.");
    if (ext.isEmpty())
        return fail(error, "Cannot write image, output ext is empty.");

    // The format follows the target's name even though the bytes go elsewhere
    // first; the folder is checked before any pixel is converted.
    std::unique_ptr<OIIO::ImageOutput> output = OIIO::ImageOutput::create(job.path.buf());
    if (!output)
        return fail(error, String::format("OIIO failed to create output file: %s", job.path.buf()));
    fs::TargetFile target(job.path);
    if (!target.ok())
        return fail(error, target.error());

    const u64 depth = passImageDepth(ext, job.bitDepth);
    const bool alpha = job.alphaSums != nullptr && job.alphaCounts != nullptr;
    const int channels = (depth == 8 || alpha) ? 4 : 3;
    const OIIO::TypeDesc format =
        depth == 8 ? OIIO::TypeDesc::UINT8 : (depth == 16 ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::FLOAT);
    const u32 width = image->width;
    const u32 height = image->height;

    OIIO::ImageSpec spec(int(width), int(height), channels, format);
    spec.attribute("Software", "Tovra");
    spec.attribute("DocumentName", file.buf());
    spec.attribute("DateTime", sys::Time::strftime("%FT%T%z").buf());
    if (ext == "PNG")
        // A rendered image is noisy: zlib's default level takes about three
        // times as long for 3 % fewer bytes.
        spec.attribute("png:compressionLevel", 3);
    else if (ext == "TGA")
        spec.attribute("Compression", "rle");
    else if (ext == "TIF")
        spec.attribute("compression", "lzw");
    else if (ext == "EXR")
        spec.attribute("compression", "zip");

    String problem;
    String space = tovra_sdk::ColorConfig::outputColorSpace(job.path, job.colorSpace, &problem);
    if (space.isEmpty())
        space = defaultPassColorSpace(job.writer, ext, depth);
    // The render is done by now: it is kept in the writer's own space rather
    // than lost for a space it cannot be converted to.
    if (!problem.isEmpty())
        ox::logWarning("%s The image '%s' is written in '%s' instead.", problem.buf(), job.path.buf(), space.buf());
    spec.attribute("oiio:ColorSpace", space.buf());

    // 8-bit output without alpha goes through the record's own quantisation
    // (which may diffuse errors across rows), so it is converted whole and
    // only its bytes are kept for the encoder. Everything else is converted
    // band by band as the encoder takes it: beside the image, a band is all
    // the memory the conversion needs.
    ImageRgba8 bytes;
    if (depth == 8 && !alpha) {
        ImageRgb converted;
        if (!converted.create(width, height))
            return fail(error, "Failed to transform buffer for writing.");
        FloatRgbBuffer src{const_cast<float*>(&image->pixels[0].r), width, height};
        FloatRgbBuffer dst{&converted.pixels[0].r, width, height};
        if (!linearImageToColorSpace(src, dst, space))
            return fail(error, "Failed to transform buffer for writing.");
        const PassImageRgba8 to8 = job.toRgba8 ? job.toRgba8 : PassImageRgba8(quantizeRgba8);
        if (!bytes.create(width, height) || !to8(converted, bytes))
            return fail(error, "Failed to transform buffer for writing.");
    }
    const BandSource source{job, *image, space, depth, alpha, bytes};

    // The file is encoded in memory and written whole through the replacement,
    // so a full disk can neither leave a truncated image nor destroy the
    // previous one, whatever the format library checks. A format that cannot
    // encode to memory, or an encoding the memory cannot hold, writes the
    // temporary file itself.
    EncodeOutcome outcome;
    std::vector<unsigned char> encoded;
    if (output->supports("ioproxy") != 0) {
        // Room for the unencoded pixels (and a little more) from the start: a
        // compressed image fits it, and the doubling growth of the encoder's
        // writes never holds an old and a new copy at once. Pages beyond what
        // is written are never touched.
        const u64 raw = u64(width) * u64(height) * u64(channels) * u64(format.size());
        try {
            encoded.reserve(size_t(raw + raw / 64 + 65536));
        } catch (const std::exception&) {
            std::vector<unsigned char>().swap(encoded);
        }
        outcome = encodeImage(*output, job.path, spec, source, &encoded);
        if (!outcome.ok() && !outcome.transformFailed) {
            std::vector<unsigned char>().swap(encoded);
            output = OIIO::ImageOutput::create(job.path.buf());
            if (output) {
                ox::logWarning("The %s image could not be encoded in memory (%s); it is encoded into the file "
                               "instead.",
                               ext.buf(), outcome.text.buf());
                outcome = encodeImage(*output, target.temporaryPath(), spec, source, nullptr);
            }
        } else if (outcome.ok() && !target.write(encoded.data(), encoded.size())) {
            return fail(error, target.error());
        }
    } else {
        outcome = encodeImage(*output, target.temporaryPath(), spec, source, nullptr);
    }
    if (outcome.transformFailed)
        return fail(error, "Failed to transform buffer for writing.");
    if (!outcome.opened)
        return fail(error, String::format("OIIO failed to open output file: %s", outcome.text.buf()));
    if (!outcome.written)
        return fail(error, String::format("OIIO failed to write output file: %s", outcome.text.buf()));
    if (!outcome.closed)
        return fail(error, String::format("OIIO failed to close output file: %s", outcome.text.buf()));
    if (!target.commit())
        return fail(error, target.error());

    ox::logInfo("Saved %s: %s [%llu-bit %s, %s, %llu x %llu]", ext.buf(), job.path.buf(), (unsigned long long)depth,
                ext.buf(), space.buf(), (unsigned long long)width, (unsigned long long)height);
    return true;
}

} // namespace ox::tovra
