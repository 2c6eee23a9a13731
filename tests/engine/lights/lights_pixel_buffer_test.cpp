// Pixel buffers: byte sizes of the five formats, sharing through holders and
// the image cache, adopting a decoded buffer, and the debug image writers.

#include <gtest/gtest.h>

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imageio.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/lights/pixel_buffer.h"

namespace ox::tovra {
namespace {

// Checks the pixel buffer code with buffers built in memory and with image files in a folder made
// for each fixture test. A PixelBuffer pointer acts as a counted holder: share and
// adoptPixelBuffer make it hold a buffer, release gives the reference back and nulls the pointer,
// and the last release also takes the buffer's record out of the cache. The file tests put
// OpenImageIO on the other side of the engine, writing what the engine loads and reading what the
// engine saves.
class PixelBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel runs apart, and the test name keeps tests within one
        // process apart, so none sees or deletes another's files.
        dir = std::filesystem::temp_directory_path() /
              ("tovra_pixel_buffer_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    // GoogleTest runs this after a failed ASSERT in the test body too, so the folder goes away
    // either way.
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Returns a temporary string, so a c_str() taken from it is valid only until the end of the
    // calling expression.
    std::string file(const char* name) const { return (dir / name).string(); }

    std::filesystem::path dir;
};

TEST(PixelBufferFormats, ByteCountsOfATwoByThreeImage)
{
    const u64 resolution = PixelBuffer::packResolution(2, 3);
    // Six pixels at 4, 3, 4, 12 and 16 bytes each, in the order of the format numbers.
    const u64 expected[5] = {24, 18, 24, 72, 96};
    for (i32 format = 0; format < 5; ++format) {
        EXPECT_EQ(pixelBufferByteCount(resolution, format), expected[format]) << format;
        PixelBuffer buffer;
        ASSERT_TRUE(buffer.allocate(resolution, format));
        EXPECT_NE(buffer.pixels, nullptr);
        EXPECT_EQ(buffer.format, format);
        EXPECT_EQ(buffer.width(), 2u);
        EXPECT_EQ(buffer.height(), 3u);
    }
    // The numbers just past either end of the format range count as zero bytes.
    EXPECT_EQ(pixelBufferByteCount(resolution, 5), 0u);
    EXPECT_EQ(pixelBufferByteCount(resolution, -1), 0u);
    // Counted in 64 bits: 65536 x 65536 RGBA floats do not wrap.
    EXPECT_EQ(pixelBufferByteCount(PixelBuffer::packResolution(65536, 65536), PixelRgbaFloat), u64(1) << 36);

    PixelBuffer unknown;
    EXPECT_FALSE(unknown.allocate(resolution, 7));
    EXPECT_EQ(unknown.pixels, nullptr);
}

TEST_F(PixelBufferTest, TwoHoldersShareOneCachedImage)
{
    const std::string path = file("grey.exr");
    {
        // ImageBuf wraps this memory instead of copying it, so the vector has to outlive the
        // write.
        std::vector<float> pixels = {0.25f, 0.5f, 0.75f, 1.0f};
        OIIO::ImageBuf image(OIIO::ImageSpec(2, 2, 1, OIIO::TypeDesc::FLOAT), pixels.data());
        ASSERT_TRUE(image.write(path));
    }
    PixelBufferCache cache;
    PixelBuffer* first = nullptr;
    PixelBuffer* second = nullptr;
    i32 status = -1;
    ASSERT_TRUE(loadTextureImage(cache, first, nullptr, &status, String(path.c_str()), false));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->format, PixelFloat);
    EXPECT_EQ(cache.recordCount(), 1u);
    // The cache's record is not a reference: one holder gives a count of 1 although the cache
    // lists the buffer too.
    EXPECT_EQ(first->refCount.load(), 1);

    // A second load of the same file shares the decoded pixels.
    ASSERT_TRUE(loadTextureImage(cache, second, nullptr, &status, String(path.c_str()), false));
    EXPECT_EQ(status, TextureFromCache);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->refCount.load(), 2);

    // Taking the buffer the holder already has changes nothing.
    PixelBuffer::share(second, first);
    EXPECT_EQ(first->refCount.load(), 2);

    // The first release leaves pixels and cache entry in place.
    PixelBuffer* keep = second;
    PixelBuffer::release(first);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(keep->refCount.load(), 1);
    EXPECT_EQ(cache.recordCount(), 1u);
    float texel = 0;
    // Byte 12 is the start of the fourth float, 3 * 4, which was written as 1.0. Copying the bytes
    // out avoids assuming that pixels is aligned for float.
    std::memcpy(&texel, keep->pixels + 12, 4);
    EXPECT_EQ(texel, 1.0f);

    // The last release takes the entry out of the cache.
    PixelBuffer::release(second);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(cache.recordCount(), 0u);

    // An empty holder is left alone.
    PixelBuffer* none = nullptr;
    PixelBuffer::release(none);
    EXPECT_EQ(none, nullptr);
}

TEST(PixelBufferHolders, AdoptResetsTheCountAndReplacesTheHoldersBuffer)
{
    PixelBuffer* holder = nullptr;
    // A new buffer starts uncounted, so this one share makes the count 1 and holder its sole
    // owner. Once fresh is adopted, old must not be read.
    PixelBuffer* old = new PixelBuffer;
    PixelBuffer::share(holder, old);
    ASSERT_EQ(old->refCount.load(), 1);

    PixelBuffer* fresh = new PixelBuffer;
    ASSERT_TRUE(fresh->allocate(PixelBuffer::packResolution(4, 4), PixelRgb8));
    fresh->refCount = 5; // whatever the decoder left behind
    PixelBuffer* watcher = nullptr;
    // The return value is the count found before the reset, 5 here and 1 when the call is repeated
    // below.
    EXPECT_EQ(adoptPixelBuffer(holder, nullptr, fresh, 17), 5);
    EXPECT_EQ(holder, fresh);
    EXPECT_EQ(fresh->refCount.load(), 1);
    EXPECT_EQ(fresh->bucket, 17u);
    EXPECT_EQ(fresh->cache, nullptr);

    // Adopting the held buffer again keeps exactly the holder's reference.
    EXPECT_EQ(adoptPixelBuffer(holder, nullptr, fresh, 17), 1);
    EXPECT_EQ(fresh->refCount.load(), 1);

    PixelBuffer::share(watcher, fresh);
    EXPECT_EQ(fresh->refCount.load(), 2);
    // The count goes from 2 to 1 to 0, so no reference to the heap buffer is left behind.
    PixelBuffer::release(watcher);
    PixelBuffer::release(holder);
}

TEST(PixelBufferHolders, ClearFreesThePixelsAndForgetsTheCache)
{
    PixelBufferCache cache;
    // This buffer lives on the stack, so its count and cache link are set by hand and it never
    // goes through release.
    PixelBuffer buffer;
    ASSERT_TRUE(buffer.allocate(PixelBuffer::packResolution(3, 1), PixelRgbFloat));
    buffer.cache = &cache;
    buffer.refCount = 2;
    clearPixelBuffer(buffer);
    EXPECT_EQ(buffer.pixels, nullptr);
    EXPECT_EQ(buffer.cache, nullptr);
    // Clearing drops the contents, not the holders: the count and the format stay as they were.
    EXPECT_EQ(buffer.refCount.load(), 2);
    EXPECT_EQ(buffer.format, PixelRgbFloat);
}

TEST_F(PixelBufferTest, DebugImagesOfEightBitPixels)
{
    const u64 resolution = PixelBuffer::packResolution(3, 2);
    std::vector<u8> rgb(3 * 2 * 3), rgba(3 * 2 * 4);
    // The ramps end at 17 * 10 = 170 and 23 * 7 = 161, so no byte wraps and no value repeats;
    // swapped channels or flipped rows would show.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = u8(i * 10);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = u8(i * 7);
    ASSERT_TRUE(saveDebugImage(String(file("rgb.png").c_str()), rgb.data(), resolution));
    ASSERT_TRUE(saveDebugImageRgba(String(file("rgba.tif").c_str()), rgba.data(), resolution));

    OIIO::ImageBuf a(file("rgb.png"));
    // Forces the pixels into memory as bytes. PNG and TIFF keep 8-bit values exactly, which allows
    // the comparison for equality.
    ASSERT_TRUE(a.read(0, 0, true, OIIO::TypeDesc::UINT8));
    EXPECT_EQ(a.spec().width, 3);
    EXPECT_EQ(a.spec().height, 2);
    EXPECT_EQ(a.spec().nchannels, 3);
    std::vector<u8> back(rgb.size());
    ASSERT_TRUE(a.get_pixels(a.roi(), OIIO::TypeDesc::UINT8, back.data()));
    EXPECT_EQ(back, rgb);

    OIIO::ImageBuf b(file("rgba.tif"));
    ASSERT_TRUE(b.read(0, 0, true, OIIO::TypeDesc::UINT8));
    EXPECT_EQ(b.spec().nchannels, 4);
    std::vector<u8> backRgba(rgba.size());
    ASSERT_TRUE(b.get_pixels(b.roi(), OIIO::TypeDesc::UINT8, backRgba.data()));
    EXPECT_EQ(backRgba, rgba);

    // A folder that does not exist cannot take the file.
    EXPECT_FALSE(saveDebugImage(String(file("missing/rgb.png").c_str()), rgb.data(), resolution));
}

TEST_F(PixelBufferTest, FloatDebugImagesWithAndWithoutAColourSpace)
{
    const u64 resolution = PixelBuffer::packResolution(2, 2);
    // Four RGB pixels. The 2.0 lies above the displayable range and would expose clamping in the
    // linear file.
    const std::vector<float> pixels = {0.0f, 0.5f, 1.0f, 2.0f, 0.25f, 0.125f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};

    ASSERT_TRUE(saveDebugImageFloat(String(file("linear.exr").c_str()), pixels.data(), resolution, String()));
    OIIO::ImageBuf linear(file("linear.exr"));
    ASSERT_TRUE(linear.read(0, 0, true, OIIO::TypeDesc::FLOAT));
    EXPECT_EQ(linear.spec().nchannels, 3);
    EXPECT_EQ(linear.spec().format, OIIO::TypeDesc::FLOAT);
    std::vector<float> back(pixels.size());
    ASSERT_TRUE(linear.get_pixels(linear.roi(), OIIO::TypeDesc::FLOAT, back.data()));
    EXPECT_EQ(back, pixels);

    ASSERT_TRUE(saveDebugImageFloat(String(file("srgb.png").c_str()), pixels.data(), resolution, String("sRGB")));
    OIIO::ImageBuf srgb(file("srgb.png"));
    ASSERT_TRUE(srgb.read(0, 0, true, OIIO::TypeDesc::UINT8));
    // Three channels go in and four come out; the added alpha must be opaque in every pixel.
    EXPECT_EQ(srgb.spec().nchannels, 4);
    EXPECT_EQ(srgb.spec().format, OIIO::TypeDesc::UINT8);
    std::vector<u8> bytes(16);
    ASSERT_TRUE(srgb.get_pixels(srgb.roi(), OIIO::TypeDesc::UINT8, bytes.data()));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bytes[4 * i + 3], 255) << i;
    // Encoded, not stored linearly: 0.5 lies well above 128 in sRGB.
    EXPECT_EQ(bytes[0], 0);
    // The sRGB curve takes 0.5 to about 0.735, or 188 of 255, while linear storage would give
    // about 128; 170 separates the two.
    EXPECT_GT(bytes[1], 170);
    EXPECT_EQ(bytes[2], 255);
    // Byte 12 is the red of the fourth pixel, 3 * 4, which is black.
    EXPECT_EQ(bytes[12], 0);
}

} // namespace
} // namespace ox::tovra
