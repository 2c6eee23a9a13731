// Images in memory and on disk.
#include "host_state.h"

#include <maya/MImage.h>

namespace {

MStatus notYet() { return MS::kNotImplemented; }

} // namespace

// --- MImage -------------------------------------------------------------------------------------------

MStatus MImage::create(unsigned int width, unsigned int height, unsigned int channels, MPixelType type)
{
    // Arguments are checked before release(), so a refused call leaves the present image
    // untouched.
    if (width == 0 || height == 0 || channels == 0 || channels > 4 || type == kUnknown)
        return MS::kInvalidParameter;
    release();
    m_width = width;
    m_height = height;
    m_channels = channels;
    m_type = type;
    // Widening before multiplying keeps large sizes from wrapping in 32 bits: 70000 x 70000 x 4 is
    // 19.6 billion, past the unsigned int limit of about 4.29 billion.
    const std::size_t n = std::size_t(width) * height * channels;
    if (type == kByte)
        m_bytes.assign(n, 0);
    else
        m_floats.assign(n, 0.0f);
    return MS::kSuccess;
}

MStatus MImage::readFromFile(const MString&, MPixelType) { return notYet(); }
MStatus MImage::writeToFile(const MString&, const MString&) const { return notYet(); }

// Clearing alone would keep the capacity, so shrink_to_fit asks for the memory back. The type
// becomes kUnknown, which makes pixels() and floatPixels() both return null.
MStatus MImage::release()
{
    m_width = m_height = m_channels = 0;
    m_type = kUnknown;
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

MStatus MImage::resize(int, int, bool) { return notYet(); }

// Counts bytes per pixel, not bits: four channels give 4 as kByte and 16 as kFloat. A released
// image gives 0.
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

// Null unless the image holds bytes. The pointer goes stale once create(), release() or a setter
// replaces the buffer.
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

// The source must hold width x height x 4 bytes, so 16 for a 2 x 2 image. It must not point into
// this image, because create() drops the old buffer before the copy.
MStatus MImage::setPixels(const unsigned char* pixels, unsigned int width, unsigned int height)
{
    if (!pixels || width == 0 || height == 0)
        return MS::kInvalidParameter;
    create(width, height, 4, kByte);
    m_bytes.assign(pixels, pixels + std::size_t(width) * height * 4);
    return MS::kSuccess;
}

MStatus MImage::setFloatPixels(const float* pixels, unsigned int width, unsigned int height, unsigned int channels)
{
    if (!pixels || width == 0 || height == 0 || channels == 0 || channels > 4)
        return MS::kInvalidParameter;
    // The status can be ignored because the test above already turns away each argument that
    // create() would refuse.
    create(width, height, channels, kFloat);
    m_floats.assign(pixels, pixels + std::size_t(width) * height * channels);
    return MS::kSuccess;
}
