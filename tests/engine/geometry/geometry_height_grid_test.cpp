// Height grids: images and generated terrain turned into triangle-mesh
// buffers (positions over the unit square, central-difference normals,
// tangents on every point, UVs and two triangles per cell), min-max scaling,
// refused images and repeatable terrain.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>

#include "engine/geometry/height_grid.h"
#include "tests/engine/geometry_meshgeo_support.h"
#include "tests/engine/log_capture_support.h"
#include "tests/sdk/fifo_files.h"
#include "tests/sdk/hostile_image_files.h"

namespace meshgeo_test {
namespace {

using ox::tovra::heightGridToBuffers;
using ox::tovra::HeightGridBuffers;
using ox::tovra::ImageFloat;
using ox::tovra::ImageSize;
using ox::tovra::loadHeightGrid;
using ox::tovra::spectralNoiseHeights;

// Heights are given row by row: the value for column x of row y is at y * w + x. The list must not
// be longer than w * h, as the copy follows the list's size. A failed create is reported with
// EXPECT because ASSERT cannot be used in a function that returns a value.
ImageFloat gridOf(ox::u32 w, ox::u32 h, const std::vector<float>& heights)
{
    ImageFloat grid;
    EXPECT_TRUE(grid.create(ImageSize(w, h)));
    for (size_t i = 0; i < heights.size(); ++i)
        grid.pixels[i] = heights[i];
    return grid;
}

// Writes a float image of the given channels to a temporary file.
std::string writeImage(const char* name, int w, int h, int channels, const std::vector<float>& pixels)
{
    const std::string path = ::testing::TempDir() + name;
    // The library picks the file format from the extension of the path, so the name passed in
    // decides what is written.
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
    EXPECT_TRUE(out);
    // EXPECT does not stop the function, so this return keeps a null writer from being used below.
    // The path comes back either way, and the caller removes the file.
    if (!out)
        return path;
    OIIO::ImageSpec spec(w, h, channels, OIIO::TypeDesc::FLOAT);
    EXPECT_TRUE(out->open(path, spec));
    EXPECT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()));
    // Closing finishes the file before the caller reads it back.
    out->close();
    return path;
}

TEST(HeightGrid, GridBecomesPositionsNormalsTangentsUvsAndTriangles)
{
    // 3 x 2 heights, row 0 first.
    const ImageFloat grid = gridOf(3, 2, {0.0f, 1.0f, 4.0f, 2.0f, 2.0f, 2.0f});
    HeightGridBuffers b;
    ASSERT_TRUE(heightGridToBuffers(grid, b));
    ASSERT_EQ(b.positions.size(), 6u);
    ASSERT_EQ(b.triangles.size(), 4u); // (2W - 2)(H - 1)
    // Columns run from x = -0.5 to 0.5 and rows from y = 0.5 down to -0.5, with the height as z
    // unchanged. Point 4 is column 1 of row 1, so it lies at (0, -0.5).
    EXPECT_TRUE(same(b.positions[0], Vec3f(-0.5f, 0.5f, 0.0f)));
    EXPECT_TRUE(same(b.positions[2], Vec3f(0.5f, 0.5f, 4.0f)));
    EXPECT_TRUE(same(b.positions[4], Vec3f(0.0f, -0.5f, 2.0f)));
    EXPECT_EQ(b.uvs[0].x, 0.0f);
    // Row 0 has v = 1 and the last row v = 0, so v grows with y and a UV is the position plus 0.5.
    EXPECT_EQ(b.uvs[0].y, 1.0f);
    EXPECT_EQ(b.uvs[5].x, 1.0f);
    EXPECT_EQ(b.uvs[5].y, 0.0f);
    // A cell whose first point is a gives (a, a + 1, a + W) and (a + 1, a + W + 1, a + W), sharing
    // the diagonal from a + 1 to a + W. For the second cell a = 1 and W = 3: (1, 2, 4) and (2, 5,
    // 4).
    const ox::math::Vec3u expectedTriangles[4] = {{0, 1, 3}, {1, 4, 3}, {1, 2, 4}, {2, 5, 4}};
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(b.triangles[t][k], expectedTriangles[t][k]);
    // Point 1 (x = 1, y = 0): gx = (h(0,0) - h(2,0)) (W - 1) / 2 = -4,
    // gy = (h(1,1) - h(1,0)) (H - 1) / 2 = 0.5 (neighbours clamped).
    const Vec3f n(-4.0f, 0.5f, 1.0f);
    // The expected vector has the length √17.25, about 4.153, so the unit normal is about (-0.963,
    // 0.120, 0.241).
    EXPECT_TRUE(near(b.normals[1], n / std::sqrt(ox::math::dot(n, n)), 1e-6f));
    // Tangents on every point, the last column and row included: slope to
    // the right neighbour, the last column to the left one.
    const float slopes[6] = {2.0f, 6.0f, 6.0f, 0.0f, 0.0f, 0.0f};
    // A slope is the height difference times W - 1 = 2: (1 - 0) * 2 = 2 at point 0 and (4 - 1) * 2
    // = 6 at point 1. Point 2 has no right neighbour and repeats the 6. Row 1 is level and gives
    // zeros.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(b.tangents[i].x, 1.0f) << i;
        EXPECT_EQ(b.tangents[i].y, 0.0f) << i;
        EXPECT_EQ(b.tangents[i].z, slopes[i]) << i;
        EXPECT_EQ(b.tangents[i].w, 0.0f) << i;
    }
}

TEST(HeightGrid, GridsBelowTwoPointsPerSideAreRefused)
{
    HeightGridBuffers b;
    // A side of one point spans no cell, whatever the other side is; the third call covers a grid
    // with no points at all. The same buffers serve all three calls, so a partial write by one of
    // them would show in the checks at the end.
    EXPECT_FALSE(heightGridToBuffers(gridOf(1, 4, {0, 0, 0, 0}), b));
    EXPECT_FALSE(heightGridToBuffers(gridOf(4, 1, {0, 0, 0, 0}), b));
    EXPECT_FALSE(heightGridToBuffers(ImageFloat(), b));
    EXPECT_TRUE(b.positions.empty());
    EXPECT_TRUE(b.triangles.empty());
}

TEST(HeightGrid, TwoByTwoImageGivesOneCellOverTheUnitSquare)
{
    const std::string path = writeImage("tovra_height_2x2.exr", 2, 2, 1, {0.1f, 0.2f, 0.3f, 0.4f});
    ImageFloat grid;
    // Without min-max scaling the stored heights must arrive as written, although a range is
    // passed as well.
    ASSERT_TRUE(loadHeightGrid(grid, ox::String(path.c_str()), false, 1.0f, 0.0f));
    HeightGridBuffers b;
    ASSERT_TRUE(heightGridToBuffers(grid, b));
    ASSERT_EQ(b.triangles.size(), 2u);
    EXPECT_TRUE(same(b.positions[0], Vec3f(-0.5f, 0.5f, 0.1f)));
    EXPECT_TRUE(same(b.positions[1], Vec3f(0.5f, 0.5f, 0.2f)));
    EXPECT_TRUE(same(b.positions[2], Vec3f(-0.5f, -0.5f, 0.3f)));
    EXPECT_TRUE(same(b.positions[3], Vec3f(0.5f, -0.5f, 0.4f)));
    std::remove(path.c_str());
}

TEST(HeightGrid, MinMaxModeScalesTheClampedChannelMean)
{
    // Three channels per pixel; the fourth (alpha) takes no part.
    const std::vector<float> pixels = {1.5f, 1.5f, 1.5f, 9.0f,   -0.2f, -0.2f, -0.2f, 9.0f,
                                       0.0f, 0.5f, 1.0f, 9.0f,   0.25f, 0.25f, 0.25f, 9.0f};
    const std::string path = writeImage("tovra_height_minmax.exr", 2, 2, 4, pixels);
    // The range arguments are the maximum 10, then the minimum 2. With scaling, the means 1.5,
    // -0.2, 0.5 and 0.25 are limited to 0..1 and become 2 + 8 * mean: 10, 2, 6 and 4. Without it
    // the means pass through, even those outside 0..1. An alpha of 9 counted in the mean would
    // spoil both rows.
    struct Case {
        bool minMax;
        float expected[4];
    } cases[] = {{true, {10.0f, 2.0f, 6.0f, 4.0f}}, {false, {1.5f, -0.2f, 0.5f, 0.25f}}};
    for (const Case& c : cases) {
        ImageFloat grid;
        ASSERT_TRUE(loadHeightGrid(grid, ox::String(path.c_str()), c.minMax, 10.0f, 2.0f));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(grid.pixels[i], c.expected[i], 1e-6f) << c.minMax << " " << i;
    }
    std::remove(path.c_str());
}

TEST(HeightGrid, UnusableImagesAreRefused)
{
    const std::string narrow = writeImage("tovra_height_narrow.exr", 1, 3, 1, {0, 0, 0});
    // One case for each reason: a side of a single point, five channels, and a file that does not
    // exist.
    const std::string wide = writeImage("tovra_height_5ch.exr", 2, 2, 5, std::vector<float>(20, 0.5f));
    for (const std::string& path : {narrow, wide, ::testing::TempDir() + "tovra_height_missing.exr"}) {
        ImageFloat grid;
        EXPECT_FALSE(loadHeightGrid(grid, ox::String(path.c_str()), false, 1, 0)) << path;
        EXPECT_TRUE(grid.empty());
    }
    std::remove(narrow.c_str());
    std::remove(wide.c_str());
}

TEST(HeightGrid, AFifoIsRefusedUnopened)
{
    // The process id in the name keeps test runs going on at the same time from sharing one pipe.
    fifo_files::WatchedFifo fifo(::testing::TempDir() + "tovra_height_pipe_" + std::to_string(::getpid()) + ".exr");
    ASSERT_TRUE(fifo.made());
    log_capture::LogCapture log;
    ImageFloat grid;
    EXPECT_FALSE(loadHeightGrid(grid, ox::String(fifo.path().c_str()), false, 1, 0));
    EXPECT_TRUE(grid.empty());
    EXPECT_EQ(log.count("Height grid image not loaded: '" + fifo.path() +
                        "' is not a regular file but a FIFO; it is not read."),
              1);
    // Opening a FIFO for reading normally blocks until a writer appears, so a refusal that came
    // after opening could hang. The file's type has to be checked first.
    EXPECT_EQ(fifo.opens(), 0);
}

// Headers claiming more than the mesh of the grid can be given (the decode
// limit counts each point's mesh data too) are refused before anything is
// allocated, with an error naming the file and the claim: 100000 x 100000
// in any format, and 6000 x 6000, whose pixels alone would fit the limit.
TEST(HeightGrid, ImagesOverTheDecodeLimitAreRefusedOnTheirHeader)
{
    struct Case {
        std::string name;
        hostile_images::Bytes bytes;
        const char* claim;
    };
    // 6000 x 6000 is 36 million points: about 0.13 GiB as single floats, but 2.7 GiB once each
    // point is counted with some 80 bytes for its pixel and mesh data. The other claims, 10^10
    // pixels each, also exceed what 32 bits can count.
    const Case cases[] = {
        {"tovra_height_bomb.png", hostile_images::png(100000, 100000), "100000 x 100000 pixels"},
        {"tovra_height_bomb.hdr", hostile_images::hdr(100000, 100000), "100000 x 100000 pixels"},
        {"tovra_height_bomb.tif", hostile_images::tiff(100000, 100000), "100000 x 100000 pixels"},
        {"tovra_height_6000.tif", hostile_images::tiff(6000, 6000), "6000 x 6000 pixels of 1 channels, 2.7 GiB"},
    };
    for (const Case& c : cases) {
        const std::string path = ::testing::TempDir() + c.name;
        ASSERT_TRUE(hostile_images::write(path, c.bytes));
        log_capture::LogCapture log;
        ImageFloat grid;
        EXPECT_FALSE(loadHeightGrid(grid, ox::String(path.c_str()), false, 1, 0)) << c.name;
        EXPECT_TRUE(grid.empty());
        // The message must appear exactly once and quote the size claimed by the header; the next
        // check does the same for the path.
        EXPECT_EQ(log.count(std::string("Height grid image not loaded: The image claims ") + c.claim), 1) << c.name;
        EXPECT_EQ(log.count(path), 1) << c.name;
        std::remove(path.c_str());
    }
}

TEST(HeightGrid, GeneratedTerrainRepeatsPerSeed)
{
    ImageFloat a, b, c;
    // a and b share the seed 7 and must agree bit for bit; c differs from them in its seed alone.
    ASSERT_TRUE(spectralNoiseHeights(a, 64, 32, 7, 0.0f, 0.01f, 4.0f, 1.5f));
    ASSERT_TRUE(spectralNoiseHeights(b, 64, 32, 7, 0.0f, 0.01f, 4.0f, 1.5f));
    ASSERT_TRUE(spectralNoiseHeights(c, 64, 32, 8, 0.0f, 0.01f, 4.0f, 1.5f));
    ASSERT_EQ(a.width, 64u);
    ASSERT_EQ(a.height, 32u);
    int differences = 0;
    for (u64 i = 0; i < 64 * 32; ++i) {
        EXPECT_EQ(a.pixels[i], b.pixels[i]);
        // A modulus is never negative, so with a minimum of 0 no height can fall below 0.
        EXPECT_GE(a.pixels[i], 0.0f); // minimum + (maximum - minimum) x modulus
        // The comparison adds 0 or 1. Of 2048 points more than 1000 must differ, which leaves room
        // for points where two seeds happen to agree.
        differences += a.pixels[i] != c.pixels[i];
    }
    EXPECT_GT(differences, 1000);
    // The transform needs powers of two.
    ImageFloat bad;
    // Only the width breaks the rule: 48 is not a power of two, 32 is.
    EXPECT_FALSE(spectralNoiseHeights(bad, 48, 32, 7, 0.0f, 1.0f, 4.0f, 1.0f));
    EXPECT_TRUE(bad.empty());
}

TEST(HeightGrid, ANodeWithoutAFileGetsTheDefaultTerrain)
{
    Mesh mesh;
    // Cleared first, so that the later check proves the build itself sets the flag.
    mesh.valid = false;
    ASSERT_TRUE(ox::tovra::buildGridSurfaceMesh(mesh, ox::tovra_sdk::Node()));
    EXPECT_TRUE(mesh.valid);
    EXPECT_EQ(mesh._vVertices.size(), 1024u * 1024u);
    EXPECT_EQ(mesh._vTangents.size(), 1024u * 1024u);
    // 1024 points per side make 1023 cells, with two triangles in each.
    EXPECT_EQ(mesh._vTriangles.size(), 2u * 1023u * 1023u);
    EXPECT_TRUE(mesh._vQuads.empty());
    Mesh again;
    ASSERT_TRUE(ox::tovra::buildGridSurfaceMesh(again, ox::tovra_sdk::Node()));
    // A step of 4099 is four rows and three columns, so the 256 samples spread over many columns
    // and do not stay in one, as a multiple of 1024 would.
    for (u64 i = 0; i < mesh._vVertices.size(); i += 4099)
        EXPECT_TRUE(same(mesh._vVertices[i], again._vVertices[i]));
}

} // namespace
} // namespace meshgeo_test
