// Images in memory and on disk.
#include "core/host_state.h"

#include <maya/MImage.h>

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>


// --- MImage -------------------------------------------------------------------------------------------

MStatus MImage::create(unsigned int width, unsigned int height, unsigned int channels, MPixelType type)
{
    // Arguments are checked before anything is released, so a rejected call leaves the current
    // picture as it was.
    if (width == 0 || height == 0 || channels == 0 || channels > 4 || type == kUnknown)
        return MS::kInvalidParameter;
    release();
    m_width = width;
    m_height = height;
    m_channels = channels;
    m_type = type;
    // Widening the first factor makes the whole product size_t; in 32 bits 65536 by 65536 would
    // wrap to 0.
    const std::size_t n = std::size_t(width) * height * channels;
    // Only the buffer matching the type is filled and the other stays empty, which is why the
    // other methods pick their buffer by m_type.
    if (type == kByte)
        m_bytes.assign(n, 0);
    else
        m_floats.assign(n, 0.0f);
    return MS::kSuccess;
}

// Files are read and written top row first; in memory the rows run from the
// bottom up, as the host keeps them.
MStatus MImage::readFromFile(const MString& pathName, MPixelType type)
{
    // The pixels as the file stores them: a colour beside a partial alpha is
    // not multiplied by it, as the host's own reader leaves it.
    OIIO::ImageSpec hints;
    hints.attribute("oiio:UnassociatedAlpha", 1);
    auto input = OIIO::ImageInput::open(pathName.asChar(), &hints);
    if (!input)
        return MS::kFailure;
    const OIIO::ImageSpec spec = input->spec();
    const int channels = spec.nchannels;
    // Guard against headers that claim absurd sizes before allocating.
    if (spec.width <= 0 || spec.height <= 0 || channels <= 0 || spec.width > 65536 || spec.height > 65536
        || std::int64_t(spec.width) * spec.height > (std::int64_t(1) << 28))
        return MS::kFailure;
    // The limit above lets through up to 2^28 pixels, such as 16384 by 16384; with four channels
    // that is 4 GiB of floats here.
    std::vector<float> file(std::size_t(spec.width) * spec.height * channels);
    // The library converts whatever the file stores to float, so the loop below handles a single
    // sample type.
    if (!input->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, file.data()))
        return MS::kFailure;
    input->close();
    // Any request other than kFloat, kUnknown included, gives a byte image.
    const MPixelType pixelType = type == kFloat ? kFloat : kByte;
    // The image always gets four channels, whatever the file has. Until this call the old picture
    // is untouched, so a file that can't be opened or read doesn't lose it.
    if (MStatus s = create(unsigned(spec.width), unsigned(spec.height), 4, pixelType); !s)
        return s;
    for (int y = 0; y < spec.height; ++y) {
        // Turns the rows over: in an image 4 rows high, memory row 0 comes from file row 3, the
        // bottom one.
        const float* row = &file[std::size_t(spec.height - 1 - y) * spec.width * channels];
        for (int x = 0; x < spec.width; ++x) {
            // Alpha starts opaque for files that carry none.
            float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            const float* p = row + std::size_t(x) * channels;
            // From three channels up the first three are colour and the fourth alpha; channels
            // past the fourth are dropped.
            if (channels >= 3) {
                rgba[0] = p[0];
                rgba[1] = p[1];
                rgba[2] = p[2];
                if (channels >= 4)
                    rgba[3] = p[3];
            } else {
                // One or two channels mean grey, copied to all three colours, with the second
                // channel as alpha.
                rgba[0] = rgba[1] = rgba[2] = p[0];
                if (channels == 2)
                    rgba[3] = p[1];
            }
            const std::size_t at = (std::size_t(y) * spec.width + x) * 4;
            for (int c = 0; c < 4; ++c) {
                // Float images keep values outside 0 to 1. Byte images clamp first, then round:
                // 0.5 gives 127.5 and is stored as 128, and 3.0 is stored as 255.
                if (pixelType == kFloat)
                    m_floats[at + c] = rgba[c];
                else
                    m_bytes[at + c] = static_cast<unsigned char>(std::lround(std::clamp(rgba[c], 0.0f, 1.0f) * 255.0f));
            }
        }
    }
    return MS::kSuccess;
}

// The second argument is ignored: the library picks the format from the path, by its extension.
MStatus MImage::writeToFile(const MString& pathName, const MString&) const
{
    if (m_type == kUnknown || m_width == 0 || m_height == 0)
        return MS::kFailure;
    auto output = OIIO::ImageOutput::create(pathName.asChar());
    if (!output)
        return MS::kFailure;
    const OIIO::TypeDesc format = m_type == kFloat ? OIIO::TypeDesc::FLOAT : OIIO::TypeDesc::UINT8;
    OIIO::ImageSpec spec(int(m_width), int(m_height), int(m_channels), format);
    // Written as read: colours beside a partial alpha are the file's own.
    spec.attribute("oiio:UnassociatedAlpha", 1);
    if (!output->open(pathName.asChar(), spec))
        return MS::kFailure;
    // A float RGBA pixel takes 16 bytes, so a row of 256 pixels is 4096 bytes; the row size is
    // both the offset to the top row and the stride.
    const std::size_t pixelBytes = std::size_t(m_channels) * (m_type == kFloat ? sizeof(float) : 1);
    const std::size_t rowBytes = pixelBytes * m_width;
    const unsigned char* base = m_type == kFloat ? reinterpret_cast<const unsigned char*>(m_floats.data())
                                                 : m_bytes.data();
    // The last row in memory is the top one: write with a negative stride.
    const unsigned char* top = base + rowBytes * (m_height - 1);
    // The writer starts at the top row and steps back one row at a time, ending at the start of
    // the buffer. The automatic x stride means pixels packed without gaps.
    const bool written = output->write_image(format, top, OIIO::AutoStride, -static_cast<OIIO::stride_t>(rowBytes));
    // Closing can fail too, as some formats finish writing only then, so its result counts.
    return written && output->close() ? MS::kSuccess : MS::kFailure;
}

// Pointers handed out by pixels or floatPixels are invalid after this, and so after create, which
// calls it.
MStatus MImage::release()
{
    m_width = m_height = m_channels = 0;
    m_type = kUnknown;
    // Clearing alone keeps the capacity; shrinking asks for the memory back.
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_floats.clear();
    m_floats.shrink_to_fit();
    return MS::kSuccess;
}

MStatus MImage::getSize(unsigned int& width, unsigned int& height) const
{
    width = m_width;
    height = m_height;
    return MS::kSuccess;
}

MStatus MImage::resize(int width, int height, bool preserveAspectRatio)
{
    if (width <= 0 || height <= 0 || m_type == kUnknown)
        return MS::kInvalidParameter;
    if (preserveAspectRatio) {
        // The smaller ratio makes the picture fit inside the requested box: 200 by 100 asked into
        // 64 by 64 has ratios 0.32 and 0.64, and becomes 64 by 32.
        const double scale = std::min(double(width) / m_width, double(height) / m_height);
        // A very thin picture could round to zero: 1000 by 1 into 10 by 10 gives a height of 0.01,
        // raised to 1 here.
        width = std::max(1, int(std::lround(m_width * scale)));
        height = std::max(1, int(std::lround(m_height * scale)));
    }
    // Nearest sample: enough for previews and icons.
    const unsigned int w = unsigned(width), h = unsigned(height);
    // The result is built aside because the old pixels are read until the last sample.
    std::vector<unsigned char> bytes;
    std::vector<float> floats;
    if (m_type == kByte)
        bytes.resize(std::size_t(w) * h * m_channels);
    else
        floats.resize(std::size_t(w) * h * m_channels);
    for (unsigned int y = 0; y < h; ++y) {
        // Integer division rounds down: going from 4 rows to 2 picks rows 0 and 2, and from 2 to 4
        // picks 0, 0, 1, 1.
        const unsigned int sy = std::min(m_height - 1, unsigned(std::size_t(y) * m_height / h));
        for (unsigned int x = 0; x < w; ++x) {
            const unsigned int sx = std::min(m_width - 1, unsigned(std::size_t(x) * m_width / w));
            for (unsigned int c = 0; c < m_channels; ++c) {
                const std::size_t from = (std::size_t(sy) * m_width + sx) * m_channels + c;
                const std::size_t to = (std::size_t(y) * w + x) * m_channels + c;
                if (m_type == kByte)
                    bytes[to] = m_bytes[from];
                else
                    floats[to] = m_floats[from];
            }
        }
    }
    // Both buffers are swapped, so the one the type doesn't use stays empty. Earlier pixel
    // pointers no longer point into the image.
    m_bytes.swap(bytes);
    m_floats.swap(floats);
    m_width = w;
    m_height = h;
    return MS::kSuccess;
}

// Bytes per pixel, not bits per channel: 16 for float RGBA, 4 for byte RGBA, 0 after release.
unsigned int MImage::depth(MStatus* status) const
{
    if (status)
        *status = MS::kSuccess;
    return m_type == kFloat ? m_channels * 4 : m_channels;
}

MImage::MPixelType MImage::pixelType(MStatus* status) const
{
    if (status)
        *status = MS::kSuccess;
    return m_type;
}

bool MImage::isRGBA(MStatus* status) const
{
    if (status)
        *status = MS::kSuccess;
    return true;
}

// Points into the image's own storage, so writes change the picture. A float image gives null and
// a failure status, with no conversion.
unsigned char* MImage::pixels(MStatus* status) const
{
    if (status)
        *status = m_type == kByte ? MS::kSuccess : MS::kFailure;
    return m_type == kByte ? m_bytes.data() : nullptr;
}

float* MImage::floatPixels(MStatus* status) const
{
    if (status)
        *status = m_type == kFloat ? MS::kSuccess : MS::kFailure;
    return m_type == kFloat ? m_floats.data() : nullptr;
}

// The source must hold width * height * 4 bytes, rows bottom up, and lie outside this image, since
// create frees the old buffers before the copy.
MStatus MImage::setPixels(const unsigned char* pixels, unsigned int width, unsigned int height)
{
    if (!pixels || width == 0 || height == 0)
        return MS::kInvalidParameter;
    create(width, height, 4, kByte);
    m_bytes.assign(pixels, pixels + std::size_t(width) * height * 4);
    return MS::kSuccess;
}

// Unlike setPixels this keeps the caller's channel count, from 1 to 4.
MStatus MImage::setFloatPixels(const float* pixels, unsigned int width, unsigned int height, unsigned int channels)
{
    if (!pixels || width == 0 || height == 0 || channels == 0 || channels > 4)
        return MS::kInvalidParameter;
    create(width, height, channels, kFloat);
    m_floats.assign(pixels, pixels + std::size_t(width) * height * channels);
    return MS::kSuccess;
}

// --- The screen -----------------------------------------------------------------------------------------

std::vector<unsigned char> tovra_host::displayPixels(const std::vector<float>& rgba, float white)
{
    const std::size_t count = rgba.size() / 4;
    // The comparison is written negated so that a NaN white is refused along with zero and
    // negatives. The count limit also keeps the cast to int below in range.
    if (count == 0 || count > std::size_t(1) << 28 || !(white > 0.0f))
        return {};
    // The image buffer below wraps this memory instead of owning a copy, so the conversion's
    // result is read back from here.
    std::vector<float> linear(count * 4);
    for (std::size_t i = 0; i < linear.size(); ++i)
        linear[i] = rgba[i] / white;
    // One row of all the pixels: the transform works per pixel.
    OIIO::ImageBuf buffer(OIIO::ImageSpec(int(count), 1, 4, OIIO::TypeDesc::FLOAT), linear.data());
    // The colour configuration's own "linear" to "sRGB", the conversion the
    // renderer's 8-bit images get; the alpha channel is left as it is.
    if (!OIIO::ImageBufAlgo::colorconvert(buffer, buffer, "linear", "sRGB", false))
        return {};
    std::vector<unsigned char> bytes(linear.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const float v = linear[i];
        // Negative values and NaN both fail the comparison and become 0, so lround never sees a
        // NaN.
        bytes[i] = v > 0.0f ? static_cast<unsigned char>(std::lround(std::min(v, 1.0f) * 255.0f)) : 0;
    }
    return bytes;
}
