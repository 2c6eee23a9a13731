// The decode limit of the image loaders: a file whose header claims more
// pixels or bytes than the limit is refused on its header, before any pixel
// memory is taken, with an error naming the file and the claimed size.

#include <gtest/gtest.h>

#include "hostile_image_files.h"
#include "sdk_test_support.h"

#include <tovra_sdk/texture_image.h>

#include <OpenImageIO/imageio.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using ox::String;
using ox::tovra::ImageDecodeLimit;
using ox::tovra::PixelBuffer;
using ox::tovra::PixelBufferCache;
namespace fs = std::filesystem;

struct Holder {
    PixelBuffer* buffer = nullptr;
    Holder() = default;
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { PixelBuffer::release(buffer); }
};

// Restores the process-wide limit when the test ends.
struct LimitScope {
    ImageDecodeLimit saved = ox::tovra::imageDecodeLimit();
    ~LimitScope() { ox::tovra::setImageDecodeLimit(saved); }
};

class ImageDecodeLimitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int counter = 0;
        dir = fs::temp_directory_path() /
              ("tovra_decode_limit_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    PixelBufferCache cache;
};

TEST(ImageSizeProblem, NamesTheClaimAndTheLimitAndCountsWithoutOverflow)
{
    const ImageDecodeLimit limit; // 16384 x 16384 pixels and 2 GiB
    const std::int64_t big = std::numeric_limits<std::int32_t>::max();
    const struct {
        std::int64_t w, h, d, c;
        ox::u64 bytesPerPixel;
        const char* expected; // empty: fits
    } cases[] = {
        {16384, 16384, 1, 1, 4, ""},
        {4096, 4096, 1, 4, 16, ""},
        {1, 1, 1, 1, 4, ""},
        {16385, 16384, 1, 1, 4, "The image claims 16385 x 16384 pixels of 1 channels, 1.0 GiB decoded; the limit is "
                                "268435456 pixels (16384 x 16384) and 2 GiB."},
        // Within the pixel count, over the bytes.
        {16384, 16384, 1, 3, 12, "The image claims 16384 x 16384 pixels of 3 channels, 3 GiB decoded"},
        {100000, 100000, 1, 3, 12, "The image claims 100000 x 100000 pixels of 3 channels, 111.8 GiB decoded"},
        {1024, 1024, 4096, 1, 4, "The image claims 1024 x 1024 x 4096 pixels"},
        // A thin strip: within the area, over a side.
        {65536, 3, 1, 3, 12, ""},
        {33554435, 3, 1, 3, 12, "The image claims 33554435 x 3 pixels, more than 65536 pixels a side."},
        {3, 1409286141, 1, 1, 4, "The image claims 3 x 1409286141 pixels of 1 channels"},
        {0, 10, 1, 3, 12, "The image claims no pixels (0 x 10 x 1)."},
        {10, -5, 1, 3, 12, "The image claims no pixels (10 x -5 x 1)."},
        {10, 10, 0, 3, 12, "The image claims no pixels (10 x 10 x 0)."},
        {10, 10, 1, 0, 0, "The image claims 0 channels."},
        {big, big, big, 3, 12, "more than can be counted"},
        {big, big, 1, 3, ~ox::u64(0), "more than can be counted"},
    };
    for (const auto& c : cases) {
        const std::string problem = ox::tovra::imageSizeProblem(c.w, c.h, c.d, c.c, c.bytesPerPixel, limit).buf();
        if (c.expected[0] == 0)
            EXPECT_TRUE(problem.empty()) << c.w << " x " << c.h << ": " << problem;
        else
            EXPECT_NE(problem.find(c.expected), std::string::npos) << c.expected << " / " << problem;
    }
    // Zero in a field lifts that bound.
    ImageDecodeLimit open;
    open.maxPixels = 0;
    open.maxBytes = 0;
    open.maxSide = 0;
    EXPECT_TRUE(ox::tovra::imageSizeProblem(100000, 100000, 1, 3, 12, open).isEmpty());
}

TEST(ImageSizeProblem, TheSettingHasASaneDefaultAndCanBeChanged)
{
    LimitScope scope;
    EXPECT_EQ(ox::tovra::imageDecodeLimit().maxPixels, ox::u64(16384) * 16384);
    EXPECT_EQ(ox::tovra::imageDecodeLimit().maxBytes, ox::u64(2) << 30);
    ImageDecodeLimit small;
    small.maxPixels = 100;
    small.maxBytes = 1000;
    ox::tovra::setImageDecodeLimit(small);
    EXPECT_EQ(ox::tovra::imageDecodeLimit().maxPixels, 100u);
    EXPECT_EQ(ox::tovra::imageDecodeLimit().maxBytes, 1000u);
}

// A file of under 100 bytes claiming 100000 x 100000 pixels: refused on its
// header with status 6, an empty holder and one error naming the file and
// the claim. Asking for the claimed 111 GiB would fail the allocation (and
// abort a sanitizer build); the test passing there shows none was asked for.
TEST_F(ImageDecodeLimitTest, HostileHeadersAreRefusedBeforeAllocating)
{
    for (const hostile_images::Kind& kind : hostile_images::kinds()) {
        const std::string path = (dir / (std::string("bomb_") + kind.name + kind.ext)).string();
        const hostile_images::Bytes bytes = kind.make(100000, 100000);
        ASSERT_LT(bytes.size(), 200u);
        ASSERT_TRUE(hostile_images::write(path, bytes));
        // OpenImageIO opens it and believes the header.
        {
            auto in = OIIO::ImageInput::open(path);
            ASSERT_TRUE(in) << kind.name << ": " << OIIO::geterror();
            EXPECT_EQ(in->spec().width, 100000) << kind.name;
            EXPECT_EQ(in->spec().height, 100000) << kind.name;
        }

        sdk_test::LogCapture log;
        Holder holder;
        ox::tovra::TextureImageSpec spec;
        ox::i32 status = -1;
        EXPECT_FALSE(ox::tovra::loadTextureImage(cache, holder.buffer, &spec, &status, path.c_str(), true));
        EXPECT_EQ(status, ox::tovra::TextureTooLarge) << kind.name;
        EXPECT_EQ(holder.buffer, nullptr);
        EXPECT_TRUE(spec.isEmpty());
        EXPECT_TRUE(log.startsWith("Image not loaded: The image claims 100000 x 100000 pixels")) << kind.name;
        EXPECT_TRUE(log.mentions(fs::canonical(path).string())) << kind.name;
        EXPECT_EQ(cache.recordCount(), 0u);
    }
}

// The setting is what the loader reads: a small image fits the default and
// is refused under a lower limit, with the limit in the message.
TEST_F(ImageDecodeLimitTest, TheLoaderFollowsTheSetting)
{
    LimitScope scope;
    const std::string path = (dir / "small.exr").string();
    {
        auto out = OIIO::ImageOutput::create(path);
        ASSERT_TRUE(out && out->open(path, OIIO::ImageSpec(8, 8, 3, OIIO::TypeDesc::FLOAT)));
        const std::vector<float> pixels(8 * 8 * 3, 0.5f);
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()));
        out->close();
    }
    ImageDecodeLimit small;
    small.maxPixels = 32;
    ox::tovra::setImageDecodeLimit(small);
    sdk_test::LogCapture log;
    Holder refused;
    ox::i32 status = -1;
    EXPECT_FALSE(ox::tovra::loadTextureImage(cache, refused.buffer, nullptr, &status, path.c_str(), false));
    EXPECT_EQ(status, ox::tovra::TextureTooLarge);
    EXPECT_TRUE(log.mentions("The image claims 8 x 8 pixels of 3 channels, 768 bytes decoded; "
                             "the limit is 32 pixels and 2 GiB."))
        << (log.messages.empty() ? std::string() : log.messages.back());

    // An explicit limit overrides the setting.
    Holder loaded;
    EXPECT_TRUE(ox::tovra::loadTextureImage(cache, loaded.buffer, nullptr, &status, path.c_str(), false,
                                            ImageDecodeLimit()));
    EXPECT_EQ(status, ox::tovra::TextureLoaded);
    ASSERT_NE(loaded.buffer, nullptr);
    EXPECT_EQ(loaded.buffer->width(), 8u);
}

} // namespace
