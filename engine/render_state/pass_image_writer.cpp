#include "engine/render_state/pass_image_writer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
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

u64 passImageDepth(const String& ext, u64 depth)
{
    auto force = [&](u64 to) {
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
    ox::logWarning("Attempting to write unknown output format %s at %llu bit.", ext.buf(),
                   (unsigned long long)depth);
    return depth;
}

String defaultPassColorSpace(PassImageWriter writer, const String& ext, u64 depth)
{
    if (writer == PassImageWriter::KfiOld && depth <= 16)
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
    fs::FileReplacement target(job.path);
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

    String space = job.colorSpace;
    if (space.compareNoCase("auto") == 0)
        space = String();
    if (space.isEmpty())
        space = tovra_sdk::ColorConfig::parseColorSpace(file, false);
    if (space.isEmpty())
        space = defaultPassColorSpace(job.writer, ext, depth);
    spec.attribute("oiio:ColorSpace", space.buf());

    const u64 count = image->pixelCount();
    ImageRgb converted;
    std::vector<float> rgba;
    if (alpha) {
        // RGBA conversion in place; alpha is put back afterwards so the colour
        // transform can never touch it.
        try {
            rgba.resize(count * 4);
        } catch (...) {
            return fail(error, "Failed to transform buffer for writing.");
        }
        for (u64 i = 0; i < count; ++i) {
            const math::RgbT<float>& p = image->pixels[i];
            rgba[i * 4 + 0] = p.r;
            rgba[i * 4 + 1] = p.g;
            rgba[i * 4 + 2] = p.b;
            rgba[i * 4 + 3] = alphaOf(job, i);
        }
        FloatRgbaBuffer buffer{rgba.data(), width, height};
        if (!linearRgbaImageToColorSpace(buffer, space))
            return fail(error, "Failed to transform buffer for writing.");
        for (u64 i = 0; i < count; ++i)
            rgba[i * 4 + 3] = alphaOf(job, i);
    } else {
        if (!converted.create(width, height))
            return fail(error, "Failed to transform buffer for writing.");
        FloatRgbBuffer src{const_cast<float*>(&image->pixels[0].r), width, height};
        FloatRgbBuffer dst{&converted.pixels[0].r, width, height};
        if (!linearImageToColorSpace(src, dst, space))
            return fail(error, "Failed to transform buffer for writing.");
    }

    ImageRgba8 bytes;
    if (depth == 8) {
        if (alpha) {
            // 8-bit output carries the embedded alpha as its fourth byte.
            if (!bytes.create(width, height))
                return fail(error, "Failed to transform buffer for writing.");
            for (u64 i = 0; i < count; ++i) {
                unsigned char b[4];
                for (int c = 0; c < 4; ++c) {
                    const float v = rgba[i * 4 + c];
                    b[c] = v > 0.0f ? (unsigned char)std::lround(std::min(v, 1.0f) * 255.0f) : 0;
                }
                bytes.pixels[i] = math::RgbaT<unsigned char>(b[0], b[1], b[2], b[3]);
            }
        } else {
            const PassImageRgba8 to8 = job.toRgba8 ? job.toRgba8 : PassImageRgba8(quantizeRgba8);
            if (!bytes.create(width, height) || !to8(converted, bytes))
                return fail(error, "Failed to transform buffer for writing.");
        }
    }

    // The file is encoded in memory and written whole through the replacement,
    // so a full disk can neither leave a truncated image nor destroy the
    // previous one, whatever the format library checks. A format that cannot
    // encode to memory writes the temporary file itself.
    std::vector<unsigned char> encoded;
    OIIO::Filesystem::IOVecOutput memory(encoded);
    const bool inMemory = output->supports("ioproxy") != 0;
    const String openedPath = inMemory ? job.path : target.temporaryPath();
    if (inMemory) {
        OIIO::Filesystem::IOProxy* proxy = &memory;
        spec.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &proxy);
    }
    bool written = false;
    bool closed = false;
    String text;
    try {
        if (!output->open(openedPath.buf(), spec))
            return fail(error,
                        String::format("OIIO failed to open output file: %s", oiioErrorText(output.get()).buf()));
        if (depth == 8)
            written = output->write_image(OIIO::TypeDesc::UINT8, bytes.pixels);
        else if (alpha)
            written = output->write_image(OIIO::TypeDesc::FLOAT, rgba.data());
        else
            written = output->write_image(OIIO::TypeDesc::FLOAT, converted.pixels);
        if (!written)
            text = oiioErrorText(output.get());
        // Writing a file itself, a writer may report a failed write only as a
        // pending error (in memory, a harmless Exif note of the TIFF writer
        // is one too, so it is not asked there).
        closed = output->close() && (inMemory || !output->has_error());
        if (written && !closed)
            text = oiioErrorText(output.get());
    } catch (const std::exception&) {
        written = closed = false;
        text = String("out of memory while encoding");
    }
    if (!written)
        return fail(error, String::format("OIIO failed to write output file: %s", text.buf()));
    if (!closed)
        return fail(error, String::format("OIIO failed to close output file: %s", text.buf()));
    if (inMemory && !target.write(encoded.data(), encoded.size()))
        return fail(error, target.error());
    if (!target.commit())
        return fail(error, target.error());

    ox::logInfo("Saved %s: %s [%llu-bit %s, %s, %llu x %llu]", ext.buf(), job.path.buf(), (unsigned long long)depth,
                ext.buf(), space.buf(), (unsigned long long)width, (unsigned long long)height);
    return true;
}

} // namespace ox::tovra
