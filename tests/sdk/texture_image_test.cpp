// Texture image loading: reading into float buffers, sharing through the
// cache, refreshing changed files, failures, colour conversion to linear and
// concurrent loads and releases. Images are written into a scratch folder.

#include <gtest/gtest.h>

#include "sdk_test_support.h"

#include <tovra_sdk/texture_image.h>

#include <OpenImageIO/imageio.h>

#include <ox/log.h>
#include <ox/path.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using ox::String;
using ox::tovra::PixelBuffer;
using ox::tovra::PixelBufferCache;
using ox::tovra::TextureImageSpec;
namespace fs = std::filesystem;

using LogLines = sdk_test::LogCapture;

// Holder that lets go of its buffer when the test ends, whatever happened.
struct Holder {
    // Null means nothing is held. Loads take this pointer by reference and either point it at a
    // buffer or, on failure, reset it to null.
    PixelBuffer* buffer = nullptr;
    Holder() = default;
    // A copied pointer would be let go twice for a single counted reference.
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    // Tests often release by hand first or end with a failed load, so this relies on release
    // accepting null and on it clearing the pointer it was given.
    ~Holder() { PixelBuffer::release(buffer); }
};

class TextureImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // OCIO names a colour configuration to use; one inherited from the environment could
        // change the results of the colour conversion test.
        unsetenv("OCIO");
        // The process id keeps test programs that run side by side apart. Tests within one process
        // share the path, which is why it is emptied before each use.
        dir = fs::temp_directory_path() / ("tovra_texture_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }

    void TearDown() override
    {
        // With an error code remove_all does not throw for file system errors, so a failed
        // clean-up does not fail the test.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Writes a width x height image of floats (or bytes for PNG); colorSpace,
    // when given, is stored as the file's colour-space attribute.
    std::string writeImage(const std::string& name, int width, int height, int channels,
                           const std::vector<float>& pixels, const char* colorSpace = nullptr)
    {
        // The path is returned even when writing fails; the EXPECT lines record that, and the
        // caller's load then fails as well.
        const std::string path = (dir / name).string();
        auto out = OIIO::ImageOutput::create(path);
        EXPECT_TRUE(out) << path;
        if (!out)
            return path;
        const bool png = name.size() > 4 && name.substr(name.size() - 4) == ".png";
        // OpenImageIO converts from the floats passed to write_image, so a PNG value of 128/255 is
        // stored as the byte 128.
        OIIO::ImageSpec spec(width, height, channels, png ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::FLOAT);
        if (colorSpace)
            spec.attribute("oiio:ColorSpace", colorSpace);
        EXPECT_TRUE(out->open(path, spec));
        // Reads width * height * channels floats without checking, so pixels must hold at least
        // that many.
        EXPECT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()));
        out->close();
        return path;
    }

    // Gives 0, scale, 2 * scale and so on: ramp(4, 0.25f) is 0, 0.25, 0.5, 0.75. Differing values
    // make swapped pixels or channels show up in a comparison.
    static std::vector<float> ramp(int count, float scale)
    {
        std::vector<float> values(count);
        for (int i = 0; i < count; ++i)
            values[i] = float(i) * scale;
        return values;
    }

    // Copies the pixels out as floats. The buffer must be non-null, have a float format, and have
    // exactly the given number of channels, or the count runs past its memory or stops short.
    static std::vector<float> pixelsOf(const PixelBuffer* buffer, int channels)
    {
        const float* f = reinterpret_cast<const float*>(buffer->pixels);
        return std::vector<float>(f, f + u64(buffer->width()) * buffer->height() * channels);
    }

    using u64 = ox::u64;
    fs::path dir;
    // Each test gets a new fixture and so an empty cache. It is destroyed after the test body's
    // own Holders, which therefore release their buffers while it still exists.
    PixelBufferCache cache;
};

TEST_F(TextureImageTest, MissingFileOrDirectoryEmptiesTheHolderSilently)
{
    const std::string image = writeImage("a.exr", 2, 2, 1, ramp(4, 0.25f));
    Holder holder;
    // The holder starts out with a real buffer, so the first failing load below has something to
    // let go of.
    ASSERT_TRUE(ox::tovra::loadTextureImage(cache, holder.buffer, nullptr, nullptr, image.c_str(), false));

    // Capturing starts after the successful load, so just the failing calls are judged.
    LogLines log;
    for (const std::string& path : {(dir / "none.exr").string(), dir.string(), std::string()}) {
        TextureImageSpec spec;
        // A starting value that differs from the expected one shows that the call really writes
        // the status.
        ox::i32 status = -1;
        EXPECT_FALSE(ox::tovra::loadTextureImage(cache, holder.buffer, &spec, &status, path.c_str(), false));
        EXPECT_EQ(status, ox::tovra::TextureNotFound) << path;
        EXPECT_EQ(holder.buffer, nullptr);
        EXPECT_TRUE(spec.isEmpty());
    }
    EXPECT_TRUE(log.messages.empty());
    // The only holder let go: the record went with the buffer.
    EXPECT_EQ(cache.recordCount(), 0u);
}

// The 3 x 2 size is uneven on purpose: exchanged width and height would be noticed. Each channel
// count has its own file name, so no case is served from the entry of another.
TEST_F(TextureImageTest, LoadsExactFloatsForEachChannelCount)
{
    const struct {
        int channels;
        ox::i32 format;
    } cases[] = {{1, ox::tovra::PixelFloat}, {3, ox::tovra::PixelRgbFloat}, {4, ox::tovra::PixelRgbaFloat}};
    for (const auto& c : cases) {
        const std::vector<float> values = ramp(3 * 2 * c.channels, 0.37f);
        const std::string image = writeImage("c" + std::to_string(c.channels) + ".exr", 3, 2, c.channels, values);
        Holder holder;
        TextureImageSpec spec;
        ox::i32 status = -1;
        ASSERT_TRUE(ox::tovra::loadTextureImage(cache, holder.buffer, &spec, &status, image.c_str(), false));
        EXPECT_EQ(status, ox::tovra::TextureLoaded);
        ASSERT_NE(holder.buffer, nullptr);
        EXPECT_EQ(holder.buffer->format, c.format);
        EXPECT_EQ(holder.buffer->width(), 3u);
        EXPECT_EQ(holder.buffer->height(), 2u);
        // The count covers holders alone; the cache's own record does not add to it.
        EXPECT_EQ(holder.buffer->refCount.load(), 1);
        // Exact comparison is right here because the file stores 32-bit floats and no conversion
        // is asked for.
        EXPECT_EQ(pixelsOf(holder.buffer, c.channels), values);
        EXPECT_EQ(spec.width(), 3);
        EXPECT_EQ(spec.height(), 2);
        EXPECT_EQ(spec.channels(), c.channels);
    }
}

// Follows the reference count through its life: 1 after the first load, 2 with the second holder,
// still 2 after the repeated load, 3 with the third holder, 1 after two releases, and then none.
TEST_F(TextureImageTest, SecondHolderSharesTheCachedBuffer)
{
    const std::string image = writeImage("shared.exr", 2, 2, 3, ramp(12, 0.5f));
    Holder first, second;
    ox::i32 status = -1;
    ASSERT_TRUE(ox::tovra::loadTextureImage(cache, first.buffer, nullptr, &status, image.c_str(), false));
    EXPECT_EQ(status, ox::tovra::TextureLoaded);

    TextureImageSpec spec;
    ASSERT_TRUE(ox::tovra::loadTextureImage(cache, second.buffer, &spec, &status, image.c_str(), false));
    EXPECT_EQ(status, ox::tovra::TextureFromCache);
    EXPECT_EQ(second.buffer, first.buffer);
    EXPECT_EQ(first.buffer->refCount.load(), 2);
    // The image's description has to be filled in for a cache hit too, not just when the file is
    // read.
    EXPECT_EQ(spec.width(), 2);
    EXPECT_EQ(spec.channels(), 3);

    // Loading into a holder that already refers to the buffer adds nothing.
    ASSERT_TRUE(ox::tovra::loadTextureImage(cache, first.buffer, nullptr, &status, image.c_str(), false));
    EXPECT_EQ(status, ox::tovra::TextureFromCache);
    EXPECT_EQ(first.buffer->refCount.load(), 2);

    // The same file through another spelling of its path is the same entry.
    const std::string other = (dir / "." / "shared.exr").string();
    Holder third;
    ASSERT_TRUE(ox::tovra::loadTextureImage(cache, third.buffer, nullptr, &status, other.c_str(), false));
    EXPECT_EQ(status, ox::tovra::TextureFromCache);
    EXPECT_EQ(third.buffer, first.buffer);

    PixelBuffer::release(first.buffer);
    PixelBuffer::release(third.buffer);
    // One holder is left, so the record must stay; it goes with the last release below.
    EXPECT_EQ(cache.recordCount(), 1u);
    EXPECT_EQ(second.buffer->refCount.load(), 1);
    PixelBuffer::release(second.buffer);
    EXPECT_EQ(cache.recordCount(), 0u);

    // Released for good: the next load reads the file again.
    ASSERT_TRUE(ox::tovra::loadTextureImage(cache, first.buffer, nullptr, &status, image.c_str(), false));
    EXPECT_EQ(status, ox::tovra::TextureLoaded);
}

TEST_F(TextureImageTest, ChangedFileIsReadAgainWhileOldHoldersKeepTheirPixels)
{
    const std::string image = writeImage("changing.exr", 1, 1, 1, {1.0f});
    Holder old, fresh;
    ox::i32 status = -1;
    ASSERT_TRUE(ox::tovra::loadTextureImage(cache, old.buffer, nullptr, &status, image.c_str(), false));

    writeImage("changing.exr", 1, 1, 1, {2.0f});
    // Both writes can fall within one tick of the file system's clock, and the two images have the
    // same dimensions. Moving the time forward by 10 seconds makes sure the change can be seen.
    fs::last_write_time(image, fs::last_write_time(image) + std::chrono::seconds(10));

    ASSERT_TRUE(ox::tovra::loadTextureImage(cache, fresh.buffer, nullptr, &status, image.c_str(), false));
    EXPECT_EQ(status, ox::tovra::TextureLoaded);
    // The new pixels need a buffer of their own: overwriting the old one would change data that
    // its holder is still using.
    ASSERT_NE(fresh.buffer, old.buffer);
    EXPECT_EQ(pixelsOf(old.buffer, 1), std::vector<float>{1.0f});
    EXPECT_EQ(pixelsOf(fresh.buffer, 1), std::vector<float>{2.0f});
    EXPECT_EQ(cache.recordCount(), 1u);

    // The old buffer is no longer listed: letting it go keeps the new entry.
    PixelBuffer::release(old.buffer);
    EXPECT_EQ(cache.recordCount(), 1u);
    Holder again;
    ASSERT_TRUE(ox::tovra::loadTextureImage(cache, again.buffer, nullptr, &status, image.c_str(), false));
    EXPECT_EQ(status, ox::tovra::TextureFromCache);
    EXPECT_EQ(again.buffer, fresh.buffer);
}

TEST_F(TextureImageTest, FailuresAreReportedOncePerFile)
{
    const struct {
        std::string name;
        ox::i32 status;
        std::string message; // empty: OpenImageIO's own text
    } cases[] = {
        {"two.exr", ox::tovra::TextureBadChannels, "Unsupported 2-channel image."},
        {"text.png", ox::tovra::TextureReadFailed, ""},
    };
    writeImage("two.exr", 2, 1, 2, ramp(4, 0.1f));
    std::ofstream(dir / "text.png") << "not an image";

    for (const auto& c : cases) {
        const std::string path = (dir / c.name).string();
        // The log line carries the canonical path, which can differ from the one passed in, for
        // example when the temporary folder is reached through a symbolic link.
        const std::string canonical = ox::Path::canonical(path.c_str()).buf();
        const std::string existing = writeImage("ok.exr", 1, 1, 1, {0.5f});
        Holder holder;
        ASSERT_TRUE(ox::tovra::loadTextureImage(cache, holder.buffer, nullptr, nullptr, existing.c_str(), false));

        LogLines log;
        // The second attempt must return the same status and empty results as the first, but add
        // no second log line.
        for (int attempt = 0; attempt < 2; ++attempt) {
            TextureImageSpec spec;
            ox::i32 status = -1;
            EXPECT_FALSE(ox::tovra::loadTextureImage(cache, holder.buffer, &spec, &status, path.c_str(), false));
            EXPECT_EQ(status, c.status) << c.name;
            EXPECT_EQ(holder.buffer, nullptr);
            EXPECT_TRUE(spec.isEmpty());
        }
        // Stops here on a wrong count, since the next line reads the first message.
        ASSERT_EQ(log.messages.size(), 1u) << c.name;
        const std::string& line = log.messages[0];
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(line.rfind("OIIO error: ", 0), 0u) << line;
        EXPECT_NE(line.find(" [" + canonical + "]"), std::string::npos) << line;
        if (!c.message.empty()) {
            EXPECT_EQ(line, "OIIO error: " + c.message + " [" + canonical + "]");
        }
    }
}

// The probe judges a file as the loader would, from its header, and logs
// nothing: the caller words the finding.
TEST_F(TextureImageTest, ProbeSaysFromTheHeaderWhetherTheLoaderCouldUseTheFile)
{
    writeImage("one.exr", 2, 1, 1, ramp(2, 0.1f));
    writeImage("four.exr", 2, 1, 4, ramp(8, 0.1f));
    writeImage("two.exr", 2, 1, 2, ramp(4, 0.1f));
    std::ofstream(dir / "text.png") << "not an image";
    // A directory with an image's extension has to be reported like a missing file, so the name
    // alone must not decide.
    fs::create_directories(dir / "folder.exr");
    // Opening a pipe for reading normally blocks until a writer appears. The probe therefore has
    // to check the kind of file before opening it, or this test would hang.
    ASSERT_EQ(mkfifo((dir / "pipe.exr").c_str(), 0600), 0);
    const struct {
        const char* name;
        ox::i32 status;
        bool saysWhy;
    } cases[] = {
        {"one.exr", ox::tovra::TextureLoaded, false},
        {"four.exr", ox::tovra::TextureLoaded, false},
        {"two.exr", ox::tovra::TextureBadChannels, true},
        {"text.png", ox::tovra::TextureReadFailed, true},
        {"pipe.exr", ox::tovra::TextureNotRegular, true},
        {"folder.exr", ox::tovra::TextureNotFound, false},
        {"missing.exr", ox::tovra::TextureNotFound, false},
    };
    LogLines log;
    for (const auto& c : cases) {
        // The text is filled beforehand so that the cases without a reason also prove that the
        // probe empties it.
        String problem("unchanged");
        EXPECT_EQ(ox::tovra::probeTextureImage(String((dir / c.name).string().c_str()), &problem), c.status) << c.name;
        EXPECT_EQ(!problem.isEmpty(), c.saysWhy) << c.name << ": " << problem.buf();
        // The reason is optional: a null pointer must give the same status.
        EXPECT_EQ(ox::tovra::probeTextureImage(String((dir / c.name).string().c_str()), nullptr), c.status) << c.name;
    }
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(TextureImageTest, ToLinearConvertsByTheFilesColourSpace)
{
    // The sRGB decoding curve, in its power part for values above about 0.04: 128/255 is 0.502 and
    // becomes about 0.216.
    const float srgbHalf = std::pow((128.0f / 255.0f + 0.055f) / 1.055f, 2.4f);
    const std::vector<float> png = {128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f};
    const struct {
        std::string name;
        const char* colorSpace;
        float expected;
    } cases[] = {
        {"plain.png", nullptr, srgbHalf},              // 8-bit files count as sRGB
        {"plain.exr", nullptr, 0.5f},                  // float files as linear
        {"plain.tif", nullptr, 0.5f},                  // no attribute at all: by extension
        {"tagged.tif", "sRGB", 0.2140411f},            // the file's own attribute wins
        {"tagged.png", "linear", 128.0f / 255.0f},     // ... in both directions
    };
    for (const auto& c : cases) {
        // PNG pixels use 128/255 because it is exactly one byte step; 0.5 lies between two steps
        // and would be rounded when stored.
        const bool isPng = c.name.find(".png") != std::string::npos;
        const std::string path =
            writeImage(c.name, 1, 1, 3, isPng ? png : std::vector<float>{0.5f, 0.5f, 0.5f}, c.colorSpace);
        Holder converted, raw;
        ox::i32 status = -1;
        ASSERT_TRUE(ox::tovra::loadTextureImage(cache, converted.buffer, nullptr, &status, path.c_str(), true));
        // The tolerance still tells the two sRGB results apart: about 0.2159 for the byte 128 and
        // 0.2140 for the float 0.5.
        EXPECT_NEAR(pixelsOf(converted.buffer, 3)[0], c.expected, 1e-3f) << c.name;

        // Without conversion the values are the file's own (a separate cache:
        // the first one holds the converted pixels under the same key).
        PixelBufferCache other(7);
        ASSERT_TRUE(ox::tovra::loadTextureImage(other, raw.buffer, nullptr, &status, path.c_str(), false));
        EXPECT_NEAR(pixelsOf(raw.buffer, 3)[0], isPng ? 128.0f / 255.0f : 0.5f, 1e-6f) << c.name;
        // The second cache is declared after the holder and so destroyed before it; releasing here
        // returns the buffer while that cache still exists.
        PixelBuffer::release(raw.buffer);
    }
}

TEST_F(TextureImageTest, BufferOutlivesItsCache)
{
    const std::string image = writeImage("long.exr", 1, 1, 1, {3.0f});
    Holder holder;
    {
        PixelBufferCache local(3);
        ASSERT_TRUE(ox::tovra::loadTextureImage(local, holder.buffer, nullptr, nullptr, image.c_str(), false));
        // The buffer points back to its cache while it is listed there. The cache's destructor has
        // to clear that link, or the holder's later release would reach into a destroyed object.
        EXPECT_EQ(holder.buffer->cache, &local);
    }
    EXPECT_EQ(holder.buffer->cache, nullptr);
    EXPECT_EQ(pixelsOf(holder.buffer, 1), std::vector<float>{3.0f});
}

TEST_F(TextureImageTest, RemoveTakesOnlyTheBuffersOwnRecord)
{
    // One bucket: every file is listed in it, in load order.
    PixelBufferCache one(1);
    // Declared after the cache, so whatever is still held at the end is released while the cache
    // exists.
    Holder held[3];
    for (int i = 0; i < 3; ++i) {
        const std::string image = writeImage("r" + std::to_string(i) + ".exr", 1, 1, 1, {float(i)});
        ASSERT_TRUE(ox::tovra::loadTextureImage(one, held[i].buffer, nullptr, nullptr, image.c_str(), false));
    }
    // A reference to the live list, so the checks below see each removal as it happens.
    std::vector<ox::tovra::TextureCacheRecord*>& bucket = one.bucket(0);
    ASSERT_EQ(bucket.size(), 3u);
    // A copy of the pointers in load order, used to compare positions; the records themselves are
    // not read through it.
    const std::vector<ox::tovra::TextureCacheRecord*> listed = bucket;

    // Buffers the bucket does not list change nothing.
    PixelBuffer stranger;
    stranger.cache = &one;
    one.remove(&stranger);
    // The cache has a single bucket, so index 7 must be range-checked before any lookup.
    stranger.bucket = 7; // past the last bucket
    one.remove(&stranger);
    one.remove(nullptr);
    EXPECT_EQ(bucket, listed);

    // The first record goes; the last one moves into its place.
    one.remove(held[0].buffer);
    // Order is not kept: records 0, 1, 2 become 2, 1, which avoids shifting the rest of the list.
    EXPECT_EQ(bucket, (std::vector<ox::tovra::TextureCacheRecord*>{listed[2], listed[1]}));
    one.remove(held[0].buffer);
    EXPECT_EQ(one.recordCount(), 2u) << "a second remove finds nothing";

    // The buffer itself stays with its holder, which can still let go of it.
    EXPECT_EQ(pixelsOf(held[0].buffer, 1), std::vector<float>{0.0f});
    PixelBuffer::release(held[0].buffer);
    // The buffer's record was already taken out, so its final release must not remove another one.
    EXPECT_EQ(one.recordCount(), 2u);
    // This record now sits in the first place instead of the third, so it has to be found by its
    // buffer and not by its load position.
    PixelBuffer::release(held[2].buffer);
    EXPECT_EQ(bucket, std::vector<ox::tovra::TextureCacheRecord*>{listed[1]});
}

TEST_F(TextureImageTest, ConcurrentLoadsAndReleasesNeverShareAFreedBuffer)
{
    const std::vector<float> values = ramp(4 * 4 * 3, 0.125f);
    const std::string image = writeImage("busy.exr", 4, 4, 3, values);
    constexpr int threads = 8;
    constexpr int rounds = 150;
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop changes it; everything else is
        // captured by reference and outlives the threads, which are joined below.
        workers.emplace_back([&, t] {
            PixelBuffer* mine = nullptr;
            PixelBuffer* copy = nullptr;
            for (int i = 0; i < rounds; ++i) {
                ox::i32 status = -1;
                if (!ox::tovra::loadTextureImage(cache, mine, nullptr, &status, image.c_str(), false) ||
                    (status != ox::tovra::TextureLoaded && status != ox::tovra::TextureFromCache)) {
                    // Workers only count failures; the main thread checks the total once they have
                    // all finished.
                    ++failures;
                    continue;
                }
                // The copy takes a reference of its own, so the pixels stay valid whichever of the
                // two is released first.
                PixelBuffer::share(copy, mine);
                const float* f = reinterpret_cast<const float*>(copy->pixels);
                // The image has 4 * 4 * 3 = 48 floats, so index 47 is the last one; a freed or
                // partly filled buffer would be likely to show there.
                if (copy->refCount.load() < 1 || f[5] != values[5] || f[47] != values[47])
                    ++failures;
                // Alternates by round and thread. After a release the next load starts from an
                // empty holder; otherwise it loads into one that still refers to the buffer. This
                // mixes last releases with new loads.
                if ((i + t) % 2 == 0)
                    PixelBuffer::release(mine);
                PixelBuffer::release(copy);
            }
            // In the last round, 149, threads with an even number keep their buffer and let go of
            // it here; for the others the pointer is already null.
            PixelBuffer::release(mine);
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(failures.load(), 0);
    // Any reference left over by a load, share or release would keep the record listed.
    EXPECT_EQ(cache.recordCount(), 0u);
}

TEST(PixelBufferTest, AllocateSizesByFormat)
{
    // Formats 0 to 4 have a pixel size; 5 and -1 lie just outside that range and must give size 0
    // and a failed allocation.
    const struct {
        ox::i32 format;
        ox::u64 bytes;
    } cases[] = {{0, 4}, {1, 3}, {2, 4}, {3, 12}, {4, 16}, {5, 0}, {-1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(PixelBuffer::bytesPerPixel(c.format), c.bytes);
        PixelBuffer buffer;
        const bool ok = buffer.allocate(PixelBuffer::packResolution(3, 2), c.format);
        EXPECT_EQ(ok, c.bytes != 0) << c.format;
        EXPECT_EQ(buffer.pixels != nullptr, c.bytes != 0) << c.format;
        // The size is recorded even when the format is refused and no pixels exist.
        EXPECT_EQ(buffer.width(), 3u);
        EXPECT_EQ(buffer.height(), 2u);
        // New pixels must be zeroed: 3 x 2 is 6 pixels, so format 4 has 96 bytes to check. The
        // loop is skipped when there is no memory.
        for (ox::u64 i = 0; buffer.pixels && i < 6 * c.bytes; ++i)
            ASSERT_EQ(buffer.pixels[i], 0);
    }
}

} // namespace
