// The image handle: fresh records, validity, sharing between copies, and a
// handle over a record that is not an image.

#include <gtest/gtest.h>

#include <tovra_sdk/image.h>

using ox::u64;
using ox::tovra_sdk::Image;
using Rgba8 = ox::math::RgbaT<unsigned char>;
using Rgbf = ox::math::RgbT<float>;
using Region = ox::math::RegionT<int>;

TEST(Image, DefaultIsAnEmptyRecord)
{
    Image image;
    // A default handle tests true because it holds a record; isValid() asks more, namely a size
    // and pixels, and so it is false here.
    EXPECT_TRUE(image);
    EXPECT_EQ(image.width(), 0u);
    EXPECT_EQ(image.height(), 0u);
    EXPECT_TRUE(image.region() == Region());
    EXPECT_EQ(image.rgba8(), nullptr);
    EXPECT_EQ(image.rgbf(), nullptr);
    EXPECT_FALSE(image.isValid());
}

TEST(Image, ValidNeedsSizeAndBothPixelPointers)
{
    Rgba8 bytes[4];
    Rgbf floats[4];
    struct Case {
        u64 width, height;
        Rgba8* rgba8;
        Rgbf* rgbf;
        bool valid;
    };
    // The first case is complete and each of the others lacks exactly one thing, so a failure
    // points at the one condition that isValid() missed.
    const Case cases[] = {
        {2, 2, bytes, floats, true},  {0, 2, bytes, floats, false},  {2, 0, bytes, floats, false},
        {2, 2, nullptr, floats, false}, {2, 2, bytes, nullptr, false},
    };
    for (const Case& c : cases) {
        Image image(c.width, c.height, c.rgba8, c.rgbf);
        EXPECT_EQ(image.isValid(), c.valid) << c.width << "x" << c.height;
        EXPECT_TRUE(image.region() == Region());
    }
}

TEST(Image, CopiesShareTheRecordAndOutliveTheFirstHandle)
{
    Rgba8 bytes[6];
    Rgbf floats[6];
    const Region region{3, 2, 1, 0};
    Image copy;
    {
        // The first handle dies at the end of this block, so the reads after it depend on the
        // reference that the copy holds. The pixel arrays are locals of the test and outlive both
        // handles.
        Image first(3, 2, region, bytes, floats);
        copy = first;
        EXPECT_TRUE(copy == first);
    }
    EXPECT_EQ(copy.width(), 3u);
    EXPECT_EQ(copy.height(), 2u);
    EXPECT_TRUE(copy.region() == region);
    EXPECT_EQ(copy.rgba8(), bytes);
    EXPECT_EQ(copy.rgbf(), floats);
    EXPECT_TRUE(copy.isValid());

    Image wrapped(copy.impl());
    EXPECT_TRUE(wrapped == copy);
    EXPECT_EQ(wrapped.width(), 3u);
}

TEST(Image, OtherRecordsAndNullReadAsEmpty)
{
    // With no record the handle tests false, unlike the default one, yet its getters still answer
    // with zero.
    Image none(static_cast<ox::IRefCounted*>(nullptr));
    EXPECT_FALSE(none);
    EXPECT_EQ(none.width(), 0u);
    EXPECT_FALSE(none.isValid());

    // This record has a width of its own, 7, so reading 0 through the handle shows that a foreign
    // record's fields are not picked up.
    struct Other : ox::RefCounted {
        u64 width = 7;
    };
    Image other(new Other);
    EXPECT_EQ(other.width(), 0u);
    EXPECT_EQ(other.rgbf(), nullptr);
    EXPECT_FALSE(other.isValid());
}
