#include <gtest/gtest.h>

#include <vector>

#include "engine/runtime/image_buffers.h"

namespace ox::tovra {
namespace {

using Rgba8 = math::RgbaT<unsigned char>;
using Rgbf = math::RgbT<float>;

template <class T>
class RuntimeImageBuffer : public ::testing::Test {};
using BufferKinds = ::testing::Types<ImageRgb, ImageRgb8, ImageRgba8, ImageByte>;
TYPED_TEST_SUITE(RuntimeImageBuffer, BufferKinds);

TYPED_TEST(RuntimeImageBuffer, CreatePacksWidthLowHeightHigh)
{
    TypeParam image;
    ASSERT_TRUE(image.create(packImageSize(7, 5)));
    EXPECT_EQ(image.width, 7u);
    EXPECT_EQ(image.height, 5u);
    EXPECT_EQ(image.ownedCount, 35u);
    EXPECT_EQ(image.size(), 7ull | (5ull << 32));
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_FALSE(image.borrowed());
    // Every pixel of the buffer is writable.
    for (u32 y = 0; y < image.height; ++y)
        for (u32 x = 0; x < image.width; ++x)
            image.at(x, y) = {};
}

TYPED_TEST(RuntimeImageBuffer, ZeroSideGivesZeroLengthBuffer)
{
    TypeParam image;
    EXPECT_TRUE(image.create(packImageSize(0, 9)));
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.height, 9u);
    EXPECT_EQ(image.ownedCount, 0u);
    EXPECT_TRUE(image.empty());
    EXPECT_FALSE(image.borrowed());
    // The next create frees the zero-length block (the leak checker would see it).
    EXPECT_TRUE(image.create(packImageSize(2, 2)));
    EXPECT_EQ(image.ownedCount, 4u);
}

TYPED_TEST(RuntimeImageBuffer, AbsurdSizeIsRefusedAndLeavesRecordEmpty)
{
    TypeParam image;
    ASSERT_TRUE(image.create(packImageSize(4, 4)));
    // 65,536 x 65,536 pixels is one more than the 32-bit pixel count allows.
    const u64 sizes[] = {packImageSize(65536, 65536), packImageSize(0xffffffffu, 0xffffffffu),
                         packImageSize(0xffffffffu, 2)};
    for (const u64 size : sizes) {
        EXPECT_FALSE(image.create(size));
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.width, 0u);
        EXPECT_EQ(image.height, 0u);
        EXPECT_EQ(image.ownedCount, 0u);
        EXPECT_TRUE(image.empty());
    }
}

TYPED_TEST(RuntimeImageBuffer, BorrowedPixelsAreNeverFreed)
{
    using Pixel = std::remove_reference_t<decltype(*TypeParam().pixels)>;
    std::vector<Pixel> storage(12);
    TypeParam image;
    image.borrow(storage.data(), 4, 3);
    EXPECT_TRUE(image.borrowed());
    EXPECT_EQ(image.ownedCount, 0u);
    // create drops the borrowed pointer without freeing it (the vector's
    // storage would otherwise be freed twice).
    ASSERT_TRUE(image.create(packImageSize(1, 1)));
    EXPECT_NE(image.pixels, storage.data());
    image.borrow(storage.data(), 4, 3);
    image.clear();
    EXPECT_EQ(image.pixels, nullptr);
}

TYPED_TEST(RuntimeImageBuffer, MoveHandsOverOwnership)
{
    TypeParam a;
    ASSERT_TRUE(a.create(packImageSize(3, 2)));
    auto* pixels = a.pixels;
    TypeParam b(std::move(a));
    EXPECT_EQ(b.pixels, pixels);
    EXPECT_EQ(a.pixels, nullptr);
    EXPECT_EQ(b.ownedCount, 6u);
}

std::vector<Rgba8> bytePixels(u32 n, unsigned char seed)
{
    std::vector<Rgba8> v(n);
    for (u32 i = 0; i < n; ++i)
        v[i] = Rgba8(static_cast<unsigned char>(seed + i), static_cast<unsigned char>(i), 7, 255);
    return v;
}

std::vector<Rgbf> floatPixels(u32 n, float seed)
{
    std::vector<Rgbf> v(n);
    for (u32 i = 0; i < n; ++i)
        v[i] = Rgbf(seed + float(i), 0.5f, -1.0f);
    return v;
}

TEST(RuntimePassImageBuffers, StoreCopiesPixelsAndRegion)
{
    PassImageBuffers buffers;
    EXPECT_FALSE(buffers.image().isValid());
    const auto rgba = bytePixels(12, 10);
    const auto rgbf = floatPixels(12, 1.0f);
    const math::RegionT<int> region{2, 1, 1, 2};
    ASSERT_TRUE(buffers.store(4, 3, region, rgba.data(), rgbf.data()));
    EXPECT_TRUE(buffers.error().isEmpty());
    const tovra_sdk::Image image = buffers.image();
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.width(), 4u);
    EXPECT_EQ(image.height(), 3u);
    EXPECT_EQ(image.region(), region);
    for (u32 i = 0; i < 12; ++i) {
        EXPECT_EQ(image.rgba8()[i], rgba[i]);
        EXPECT_EQ(image.rgbf()[i], rgbf[i]);
    }
    // The image points at the pass's own copies, not at the sender's pixels.
    EXPECT_NE(static_cast<const void*>(image.rgba8()), static_cast<const void*>(rgba.data()));
}

TEST(RuntimePassImageBuffers, SameSizeReusesBuffersNewSizeReallocates)
{
    PassImageBuffers buffers;
    const auto rgba = bytePixels(64, 0);
    const auto rgbf = floatPixels(64, 0.0f);
    ASSERT_TRUE(buffers.store(4, 4, {}, rgba.data(), rgbf.data()));
    auto* rgba8Before = buffers.rgba8.pixels;
    auto* rgbfBefore = buffers.rgbf.pixels;

    const auto rgba2 = bytePixels(16, 100);
    const auto rgbf2 = floatPixels(16, 50.0f);
    const math::RegionT<int> region{4, 4, 0, 0};
    ASSERT_TRUE(buffers.store(4, 4, region, rgba2.data(), rgbf2.data()));
    EXPECT_EQ(buffers.rgba8.pixels, rgba8Before);
    EXPECT_EQ(buffers.rgbf.pixels, rgbfBefore);
    EXPECT_EQ(buffers.region, region);
    EXPECT_EQ(buffers.rgbf.pixels[15], rgbf2[15]);

    ASSERT_TRUE(buffers.store(8, 8, region, rgba.data(), rgbf.data()));
    EXPECT_EQ(buffers.rgbf.width, 8u);
    EXPECT_EQ(buffers.rgba8.ownedCount, 64u);
    EXPECT_EQ(buffers.rgbf.pixels[63], rgbf[63]);
}

TEST(RuntimePassImageBuffers, FailedAllocationIsReportedAndNothingIsWritten)
{
    PassImageBuffers buffers;
    const auto rgba = bytePixels(4, 0);
    const auto rgbf = floatPixels(4, 0.0f);
    ASSERT_TRUE(buffers.store(2, 2, {}, rgba.data(), rgbf.data()));
    // 65,536 x 65,536 pixels cannot be held: the store must fail before any
    // copy (the sources are far smaller than that size).
    EXPECT_FALSE(buffers.store(65536, 65536, {}, rgba.data(), rgbf.data()));
    EXPECT_STREQ(buffers.error().buf(), "Failed to allocate image buffers of 65536x65536 pixels.");
    EXPECT_TRUE(buffers.empty());
    EXPECT_EQ(buffers.rgba8.pixels, nullptr);
    EXPECT_EQ(buffers.rgbf.pixels, nullptr);
    EXPECT_FALSE(buffers.image().isValid());
    // The next valid image is stored again.
    ASSERT_TRUE(buffers.store(2, 2, {}, rgba.data(), rgbf.data()));
    EXPECT_TRUE(buffers.image().isValid());
}

TEST(RuntimePassImageBuffers, InvalidSourcesAreRefused)
{
    PassImageBuffers buffers;
    const auto rgba = bytePixels(4, 0);
    const auto rgbf = floatPixels(4, 0.0f);
    EXPECT_FALSE(buffers.store(0, 2, {}, rgba.data(), rgbf.data()));
    EXPECT_FALSE(buffers.store(2, 2, {}, nullptr, rgbf.data()));
    EXPECT_FALSE(buffers.store(2, 2, {}, rgba.data(), nullptr));
    EXPECT_STREQ(buffers.error().buf(), "Invalid image of 2x2 pixels.");
    EXPECT_FALSE(buffers.image().isValid());
}

} // namespace
} // namespace ox::tovra
