// The tile solvers' tiled post-process: the tile grid and the band split,
// the hand-over of rows, the pixel stages (reconstruction, guides, the final
// filter and its local weighting), the lens-effect order, progress, abort and
// the size checks, and that the tiled result is the image of one whole-image
// pass on one and on sixteen threads, with and without lens effects and the
// denoiser (the stand-in library).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camera_test_support.h"
#include "log_capture_support.h"
#include "oidn_standin_support.h"

#include "engine/camera/camera_optics.h"
#include "engine/post/denoise_pipeline.h"
#include "engine/render_state/tile_render_state.h"
#include "engine/spectral/colour.h"

using namespace ox;
using namespace ox::tovra;
using namespace ox::tovra::DenoisePipeline;

namespace {

// Builds small accumulated images by hand, runs single stages or the whole post-process on them,
// and compares the pixels with values worked out from the inputs. Accumulation owns the buffers
// and a record that points into them, and the tests change that record before handing it to a
// stage. Data goes from counts, XYZ sums and sub-pixel intensities through optional lens planes
// into tile cells, two per pixel in each direction, then through a 4 x 4 filter into the output
// and the 8-bit display image. The early tests cover the tile grid and the row bands that the
// later stages work on. The last ones require tiled and threaded runs to match a whole-image pass
// bit for bit.
class Identity final : public Tonemapping {
public:
    Triple& apply(Triple& out, Triple& in) const override
    {
        out = in;
        return out;
    }
};

// Doubles every colour, so that values above 1 appear.
class Twice final : public Tonemapping {
public:
    Triple& apply(Triple& out, Triple& in) const override
    {
        // The product is a complete temporary before it is assigned, so out and in may be the same
        // object.
        out = Triple(2 * in.x, 2 * in.y, 2 * in.z);
        return out;
    }
};

// Half-float bit patterns of the few values the tests store.
u16 halfOf(float v)
{
    struct Pair {
        float value;
        u16 bits;
    };
    static const Pair table[] = {{0.0f, 0x0000}, {0.5f, 0x3800}, {1.0f, 0x3C00}, {2.0f, 0x4000},
                                 {3.0f, 0x4200}, {-1.0f, 0xBC00}, {0.25f, 0x3400}, {1.5f, 0x3E00}};
    // The comparison is exact, so only the values listed can be stored. A new guide value in a
    // test needs its own entry here.
    for (const Pair& p : table)
        if (p.value == v)
            return p.bits;
    // This marks the test as failed but lets it run on with 0, since an ASSERT macro cannot be
    // used in a function that returns a value.
    ADD_FAILURE() << "no half pattern for " << v;
    return 0;
}

// A render state of its own for W x H pixels, with the arrays the pipeline
// reads laid out as the record's are (the radiance one pixel wider and
// taller, the intensities one sub-pixel more, so row lengths matter).
struct Accumulation {
    // tileBuffers must hold twice the largest overlapped tile in each direction, or run refuses
    // the record. The record keeps pointers into this object, down to the kernel array, so an
    // Accumulation must not be copied or moved after construction; tests that hand one around keep
    // it in a unique_ptr.
    Accumulation(u32 w, u32 h, math::Vec2u tileBuffers, bool diffraction = false)
    {
        // These checks are EXPECT because the ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(radiance.create(w + 1, h + 1));
        EXPECT_TRUE(counts.create(w, h));
        EXPECT_TRUE(intensity.create(2 * w + 1, 2 * h + 1));
        radiance.zero();
        counts.zero();
        intensity.zero();
        // Three halves per sub-pixel for the albedo and four for the normal, matching the last
        // number in the record's albedoSums and normalSums. The cast makes the size a 64-bit
        // product.
        albedo.assign(u64(2 * w) * 2 * h * 3, 0);
        normal.assign(u64(2 * w) * 2 * h * 4, 0);
        // With diffraction the lens planes hold a value per sub-pixel, otherwise one per pixel.
        // This has to agree with the optics a test puts into the record.
        const u32 f = diffraction ? 2 : 1;
        for (ImageFloat& p : planes)
            EXPECT_TRUE(p.createZero(ImageSize(f * w, f * h)));
        for (ImageRgb& t : tiles) {
            EXPECT_TRUE(t.create(tileBuffers.x, tileBuffers.y));
            t.zero();
        }
        EXPECT_TRUE(output.create(w, h));
        output.zero();
        EXPECT_TRUE(rgba8.create(w, h));
        buildReconstructionKernel(kernel, 50);

        record.resolution = math::Vec2u(w, h);
        record.radianceXyz = &radiance;
        record.sampleCounts = &counts;
        record.subPixelIntensity = &intensity;
        record.albedoSums = {albedo.data(), 2 * w, 2 * h, 3};
        record.normalSums = {normal.data(), 2 * w, 2 * h, 4};
        for (int c = 0; c < 3; ++c)
            record.lensPlanes[c] = &planes[c];
        record.tileRgb = &tiles[0];
        record.hdrTileRgb = &tiles[1];
        record.clampedTileRgb = &tiles[2];
        record.outputRgb = &output;
        // The display image is left without storage here; the tests expect it to be empty again
        // after a conversion.
        record.displayRgb = &display;
        record.displayRgba8 = &rgba8;
        record.downsampleKernel = kernel;
        // Tests that work out colours by hand set this to 1 first; the others only compare runs
        // that share the same scale.
        record.exposureScale = 1.5f;
    }

    // A pixel's accumulation: count, XYZ sum, its four sub-pixel intensities
    // (rows first) and the albedo and normal halves of all four sub-pixels.
    void setPixel(u32 x, u32 y, u32 n, Rgb xyz, const float sub[4])
    {
        counts.at(x, y) = n;
        // This is the sum over the n samples, not their mean: a sum of 0.2 with n = 2 develops as
        // 0.1.
        radiance.at(x, y) = xyz;
        for (u32 j = 0; j < 2; ++j)
            for (u32 i = 0; i < 2; ++i)
                intensity.at(2 * x + i, 2 * y + j) = sub[2 * j + i];
    }
    // u and v count sub-pixels, so pixel (1, 0) owns the columns 2 and 3. The fourth half of a
    // normal is never written and stays 0.
    void setGuides(u32 u, u32 v, const float a[3], const float m[3])
    {
        // The row length is 2 x width, without the extra column that the intensities have.
        const u64 cell = u64(v) * (2 * output.width) + u;
        for (int c = 0; c < 3; ++c) {
            albedo[cell * 3 + c] = halfOf(a[c]);
            normal[cell * 4 + c] = halfOf(m[c]);
        }
    }

    // Varied content: empty pixels, dim and bright ones (above 1 after the
    // tonemapping), uneven sub-pixels and guides.
    void fillVaried()
    {
        // Limited to values that halfOf knows.
        const float halves[] = {0.0f, 0.5f, 1.0f, 2.0f, 0.25f, 1.5f};
        for (u32 y = 0; y < output.height; ++y)
            for (u32 x = 0; x < output.width; ++x) {
                // The content depends on the position alone, so two accumulations of the same size
                // start out identical and their results can be compared byte for byte.
                const u32 h = (x * 7919u + y * 104729u) % 997u;
                // When h is a multiple of 11 the pixel has no samples, and the factor n makes its
                // sums and intensities 0 as well.
                const u32 n = h % 11 == 0 ? 0 : 1 + h % 5;
                // The mean X stays at or below 1.04, except that one hash value in 37 adds 9 and
                // gives a highlight for the limiting steps to cut.
                const float base = 0.02f * float(h % 53) + (h % 37 == 0 ? 9.0f : 0.0f);
                const Rgb xyz(base * n, base * n * (0.8f + 0.004f * float(h % 50)), base * n * 0.6f);
                const float total = xyz.r + xyz.g + xyz.b;
                const float w[4] = {1.0f + float(h % 3), 1.0f, 0.5f + float(h % 2), 1.5f};
                const float sw = w[0] + w[1] + w[2] + w[3];
                // The four intensities add up to X + Y + Z, as the reconstruction expects. The
                // weights add up to at least 4, so the division is defined for empty pixels too.
                const float sub[4] = {total * w[0] / sw, total * w[1] / sw, total * w[2] / sw, total * w[3] / sw};
                setPixel(x, y, n, xyz, sub);
                for (u32 j = 0; j < 2; ++j)
                    for (u32 i = 0; i < 2; ++i) {
                        const float a[3] = {halves[(h + i) % 6], halves[(h + j) % 6], halves[(h + 3) % 6]};
                        const float m[3] = {halves[(h + 2 * i) % 6], halves[(h + j + 1) % 6], halves[h % 6]};
                        setGuides(2 * x + i, 2 * y + j, a, m);
                    }
            }
    }

    ImageRgb radiance;
    ImageU32 counts;
    ImageF32 intensity;
    std::vector<u16> albedo, normal;
    ImageFloat planes[3];
    ImageRgb tiles[3];
    ImageRgb output, display;
    ImageRgba8 rgba8;
    float kernel[16];
    Record record;
};

bool sameRgb(const ImageRgb& a, const ImageRgb& b)
{
    // The sizes come first, because memcmp would otherwise read past the smaller image. Comparing
    // bytes is stricter than comparing floats: 0 and -0 count as different.
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.pixels, b.pixels, a.pixelCount() * sizeof(Rgb)) == 0;
}

bool sameRgba8(const ImageRgba8& a, const ImageRgba8& b)
{
    return a.width == b.width && a.height == b.height && std::memcmp(a.pixels, b.pixels, a.pixelCount() * 4) == 0;
}

// A camera whose optics has the lens effects asked for.
struct LensScene {
    // The settings are built by a lambda called on the spot, because the scene member needs them
    // complete when it is constructed, before the constructor body runs.
    LensScene(bool diffraction, bool bloom)
        : scene([&] {
              camera_test::CameraSettings s;
              s.sensorExtra = std::string("  .bloom.apply = \"") + (bloom ? "atEnd" : "never") +
                              "\";\n  .bloom.uniform = 0.5;\n  .bloom.vertical = 0;\n";
              s.lensExtra = std::string("  .aperture.diffraction = \"") + (diffraction ? "atEnd" : "never") + "\";\n";
              return s;
          }())
    {
        optics.setScene(scene.scene);
    }
    // Declared before the optics, so it is constructed first and destroyed last.
    camera_test::CameraScene scene;
    CameraOptics optics;
};

// ---- tiles and bands -----------------------------------------------------------------------------------

TEST(DenoisePipelineTiles, GridOfTheRenderSize)
{
    struct Case {
        u32 w, h;
        u32 columns, rows, tw, th;
        u32 o, d;              // a tile to look at
        u32 x0, y0, ow, oh;    // its overlapped rectangle
    };
    // Columns are the width over 960 rounded up, and the tile width is the width over the columns
    // rounded up. 2000 gives 3 columns of 667. The overlap is 32 pixels per side, cut at the image
    // border: the middle tile starts at 667 - 32 = 635 and is 667 + 64 = 731 wide, while the last
    // one starts at 1302 and has only 698 left.
    const Case cases[] = {
        {1920, 1080, 2, 2, 960, 540, 1, 1, 928, 508, 992, 572},
        {1920, 1080, 2, 2, 960, 540, 0, 0, 0, 0, 992, 572},
        {960, 540, 1, 1, 960, 540, 0, 0, 0, 0, 960, 540},
        {2000, 1100, 3, 3, 667, 367, 1, 1, 635, 335, 731, 431},
        {2000, 1100, 3, 3, 667, 367, 2, 2, 1302, 702, 698, 398},
        {961, 1, 2, 1, 481, 1, 1, 0, 449, 0, 512, 1},
        {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        const TileGrid g = TileGrid::of(math::Vec2u(c.w, c.h));
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
        EXPECT_EQ(g.columns, c.columns) << what;
        EXPECT_EQ(g.rows, c.rows) << what;
        EXPECT_EQ(g.tileWidth, c.tw) << what;
        EXPECT_EQ(g.tileHeight, c.th) << what;
        const TileRect t = g.overlapped(c.o, c.d);
        EXPECT_EQ(t.origin, math::Vec2u(c.x0, c.y0)) << what;
        EXPECT_EQ(t.size, math::Vec2u(c.ow, c.oh)) << what;
        // The core tiles cover the image exactly once.
        u64 area = 0;
        for (u32 d = 0; d < g.rows; ++d)
            for (u32 o = 0; o < g.columns; ++o) {
                const TileRect core = g.core(o, d);
                area += u64(core.size.x) * core.size.y;
                const TileRect ov = g.overlapped(o, d);
                // The overlapped tile has to stay inside the image and still contain its core, or
                // the filter would lack the neighbours of the core's edge cells.
                EXPECT_LE(u64(ov.origin.x) + ov.size.x, c.w) << what;
                EXPECT_LE(ov.origin.x, core.origin.x) << what;
                EXPECT_GE(ov.origin.x + ov.size.x, core.origin.x + core.size.x) << what;
            }
        EXPECT_EQ(area, u64(c.w) * c.h) << what;
    }
    // The record's tile buffers (2048 x 1208) hold twice the largest tile.
    const math::Vec2u most = TileGrid::of(math::Vec2u(1920, 1080)).largestOverlapped();
    // The largest overlapped tile is 992 x 572, so 1984 x 1144 cells are needed.
    EXPECT_LE(2 * most.x, 2048u);
    EXPECT_LE(2 * most.y, 1208u);
}

TEST(DenoisePipelineTiles, RowsSplitIntoBandsTheFirstOnesLonger)
{
    struct Case {
        u32 threads, rows;
        std::vector<u32> bands;
    };
    // Ten rows on four threads give 10 / 4 = 2 each, and the two left over go to the first bands.
    // With fewer rows than threads there is one band per row, so no band is empty.
    const Case cases[] = {{8, 3, {1, 1, 1}}, {4, 10, {3, 3, 2, 2}}, {1, 7, {7}}, {16, 16, std::vector<u32>(16, 1)}};
    for (const Case& c : cases) {
        Queue q;
        // The second argument is the origin and the third the size, so the columns run from 5 to
        // 14, with the end exclusive.
        q.splitRows(c.threads, math::Vec2u(5, 20), math::Vec2u(9, c.rows));
        ASSERT_EQ(q.count, c.bands.size());
        EXPECT_EQ(q.pending.load(), i32(c.bands.size()));
        u32 y = 20;
        for (u32 i = 0; i < q.count; ++i) {
            const WorkItem& item = q.items[i];
            EXPECT_EQ(item.index, i);
            EXPECT_EQ(item.start, math::Vec2u(5, y));
            EXPECT_EQ(item.current, item.start);
            EXPECT_EQ(item.end, math::Vec2u(14, y + c.bands[i]));
            // -1 means that nobody asks for rows; otherwise the request holds the index of the
            // band that does.
            EXPECT_EQ(item.request.load(), -1);
            y += c.bands[i];
        }
    }
}

TEST(DenoisePipelineTiles, StagesRunEveryBandAndSignalTheirEnd)
{
    for (bool signal : {false, true}) {
        Queue q;
        q.splitRows(6, math::Vec2u(0, 0), math::Vec2u(4, 23));
        std::vector<int> rows(23, 0);
        // The bands write different elements of rows, so no lock is needed; a row belonging to two
        // bands would be counted twice.
        q.runStage(
            [&](WorkItem& item) {
                for (u32 y = item.start.y; y < item.end.y; ++y)
                    ++rows[y];
            },
            signal);
        for (int r : rows)
            EXPECT_EQ(r, 1);
        // With signal each finished band lowers the pending count and stores its own index as its
        // request. Without it both keep the values that splitRows gave them.
        EXPECT_EQ(q.pending.load(), signal ? 0 : 6);
        for (u32 i = 0; i < q.count; ++i) {
            // A std::thread that is still joinable when destroyed ends the program, so no stage
            // may leave one behind.
            EXPECT_FALSE(q.items[i].thread.joinable());
            EXPECT_EQ(q.items[i].request.load(), signal ? i32(i) : -1);
        }
    }
}

TEST(DenoisePipelineTiles, HandOverGivesTheSecondHalfOfTheRemainingRows)
{
    Queue q;
    q.splitRows(2, math::Vec2u(3, 0), math::Vec2u(8, 20));
    WorkItem& a = q.items[0];
    WorkItem& b = q.items[1];
    EXPECT_FALSE(a.handOver()); // nobody asked
    // Band 0 owns the rows 0 to 10 and has reached row 2, so 8 rows remain. It keeps 2 to 6 and
    // gives 6 to 10 to band 1, whose start, current and end are replaced while the columns stay 3
    // to 11.
    a.current.y = 2;
    a.request = 1;
    EXPECT_TRUE(a.handOver());
    EXPECT_EQ(a.end.y, 6u);
    EXPECT_EQ(b.start, math::Vec2u(3, 6));
    EXPECT_EQ(b.current, math::Vec2u(3, 6));
    EXPECT_EQ(b.end, math::Vec2u(11, 10));
    EXPECT_EQ(a.request.load(), -1);
    // One row left: nothing to give, the request is cleared.
    a.current.y = 5;
    a.request = 1;
    EXPECT_FALSE(a.handOver());
    EXPECT_EQ(a.end.y, 6u);
    EXPECT_EQ(a.request.load(), -1);
}

// ---- pixel stages ----------------------------------------------------------------------------------------

TEST(DenoisePipelinePixels, SubPixelsShareThePixelColourByIntensity)
{
    Accumulation acc(2, 1, math::Vec2u(8, 4));
    acc.record.exposureScale = 1;
    // The intensities add up to 3, the same as X + Y + Z.
    const float sub[4] = {1.5f, 0.5f, 0.5f, 0.5f};
    acc.setPixel(0, 0, 4, Rgb(1, 1, 1), sub);
    // Pixel (1, 0) has no samples but stale sums: it must stay black.
    const float stale[4] = {5, 5, 5, 5};
    acc.setPixel(1, 0, 0, Rgb(3, 3, 3), stale);
    Identity identity;
    // The 7 tells cells that were written from cells that were left alone, which matters for the
    // empty pixel and for tileRgb.
    for (ImageRgb& t : acc.tiles)
        for (u64 i = 0; i < t.pixelCount(); ++i)
            t.pixels[i] = Rgb(7.0f);
    Queue q;
    q.splitRows(1, math::Vec2u(0, 0), math::Vec2u(2, 1));
    // A sub-pixel gets X times 4 / (n (X + Y + Z)) times its intensity: 1 x 4/12 x 1.5 = 0.5 for
    // the first and 1/6 for the others. Their mean is 1/4, the mean of the pixel itself.
    const float want[4] = {0.5f, 1.0f / 6, 1.0f / 6, 1.0f / 6};
    // Without lens planes, with planes the lens effects left as they were
    // filled (no change to hand on), and with planes that doubled the pixel.
    for (int pass = 0; pass < 3; ++pass) {
    // Clearing the first plane pointer is enough to make the reconstruction work without lens
    // planes.
    acc.record.lensPlanes[0] = pass == 0 ? nullptr : &acc.planes[0];
    // The planes are filled anew in each pass, with the same scale that the reconstruction gets,
    // so the difference it finds is only what was changed in between.
    if (pass > 0)
        fillLensEffectPlanes(acc.record, q.items[0], 1.0f);
    if (pass == 2)
        for (ImageFloat& p : acc.planes)
            p.at(0, 0) *= 2;
    reconstructTileBand(acc.record, q.items[0], identity, 1.0f, math::Vec2u(0, 0), 2);
    for (u32 j = 0; j < 2; ++j)
        for (u32 i = 0; i < 2; ++i) {
            Triple rgb;
            // Doubling the pixel adds its mean, 1/4, to every sub-pixel.
            xyzToRgb(rgb, Triple(want[2 * j + i] + (pass == 2 ? 0.25f : 0.0f)));
            const Rgb got = acc.tiles[1].at(i, j);
            // Converting XYZ to RGB can give negative channels, and the tile buffers store those
            // as 0.
            EXPECT_NEAR(got.r, std::max(rgb.x, 0.0f), 1e-6);
            EXPECT_NEAR(got.g, std::max(rgb.y, 0.0f), 1e-6);
            EXPECT_NEAR(got.b, std::max(rgb.z, 0.0f), 1e-6);
            EXPECT_EQ(acc.tiles[1].at(2 + i, j).r, 0.0f);
            EXPECT_EQ(acc.tiles[2].at(2 + i, j).g, 0.0f);
        }
    }
    // The planes still hold the doubled pixel. Left connected, they would add a change to the
    // brighter pixel set below.
    acc.record.lensPlanes[0] = nullptr;
    EXPECT_EQ(acc.tiles[0].at(0, 0).r, 7.0f); // type 2 leaves tileRgb

    // Above 1 only the hdr buffer keeps the value; type 1 clamps into tileRgb.
    Twice twice;
    const float bright[4] = {30, 30, 30, 30};
    acc.setPixel(0, 0, 1, Rgb(10, 10, 10), bright);
    reconstructTileBand(acc.record, q.items[0], twice, 1.0f, math::Vec2u(0, 0), 2);
    EXPECT_GT(acc.tiles[1].at(0, 0).g, 1.0f);
    EXPECT_EQ(acc.tiles[2].at(0, 0).g, 1.0f);
    // The last argument is the type: 2 fills the hdr and the clamped buffer, 1 only tileRgb. The
    // empty pixel's cells there turn from 7 to 0.
    reconstructTileBand(acc.record, q.items[0], twice, 1.0f, math::Vec2u(0, 0), 1);
    EXPECT_EQ(acc.tiles[0].at(0, 0).g, 1.0f);
    EXPECT_EQ(acc.tiles[0].at(3, 1).g, 0.0f);
}

TEST(DenoisePipelinePixels, LensPlanesTakeTheSubPixelsOrThePixelMean)
{
    for (bool diffraction : {false, true}) {
        // One run has only diffraction on and the other only bloom, which decides whether a plane
        // holds sub-pixels or pixel means.
        LensScene lens(diffraction, !diffraction);
        Accumulation acc(2, 1, math::Vec2u(8, 4), diffraction);
        acc.record.optics = &lens.optics;
        const float sub[4] = {1.5f, 0.5f, 0.5f, 0.5f};
        acc.setPixel(0, 0, 4, Rgb(1, 2, 0), sub);
        Queue q;
        q.splitRows(1, math::Vec2u(0, 0), math::Vec2u(2, 1));
        // The scale is this argument, 2; the record's own 1.5 does not enter the expected values.
        fillLensEffectPlanes(acc.record, q.items[0], 2.0f);
        // D = 4 s / (n (X + Y + Z)) = 8 / 12.
        const float d = 8.0f / 12.0f;
        if (diffraction) {
            // 1 x 2/3 x 1.5 = 1 for this sub-pixel.
            EXPECT_FLOAT_EQ(acc.planes[0].at(0, 0), 1.0f * d * 1.5f);
            EXPECT_FLOAT_EQ(acc.planes[1].at(1, 1), 2.0f * d * 0.5f);
            EXPECT_EQ(acc.planes[2].at(0, 0), 0.0f);
            EXPECT_EQ(acc.planes[0].at(2, 0), 0.0f); // the empty pixel
        } else {
            // The four intensities add up to 3, so the pixel holds 2/3 x 3/4 = 0.5, which is X
            // times the scale over the count: 1 x 2/4.
            EXPECT_FLOAT_EQ(acc.planes[0].at(0, 0), 1.0f * d * 3.0f * 0.25f);
            EXPECT_FLOAT_EQ(acc.planes[1].at(0, 0), 2.0f * d * 3.0f * 0.25f);
            EXPECT_EQ(acc.planes[0].at(1, 0), 0.0f);
        }
    }
}

TEST(DenoisePipelinePixels, GuidesAreTheMeansOfTheHalfSums)
{
    Accumulation acc(2, 1, math::Vec2u(8, 4));
    const float sub[4] = {1, 1, 1, 1};
    acc.setPixel(0, 0, 2, Rgb(1, 1, 1), sub);
    const float a[3] = {1.0f, 3.0f, -1.0f};
    const float m[3] = {0.5f, -1.0f, 2.0f};
    // The sums are divided by the pixel's count, 2. The albedo becomes (0.5, 1.5, -0.5) before it
    // is limited, while the normal keeps its sign.
    acc.setGuides(1, 1, a, m);
    acc.setPixel(1, 0, 0, Rgb(1, 1, 1), sub);
    // Sub-pixel (2, 0) is the first one of the pixel without samples, so its sums must be ignored
    // and not divided by 0.
    acc.setGuides(2, 0, a, m);
    ImageRgb albedo, normal;
    ASSERT_TRUE(albedo.create(8, 4));
    ASSERT_TRUE(normal.create(8, 4));
    buildGuides(acc.record, math::Vec2u(0, 0), math::Vec2u(2, 1), albedo, normal);
    EXPECT_EQ(albedo.at(1, 1), Rgb(0.5f, 1.0f, 0.0f)); // limited to [0, 1]
    EXPECT_EQ(normal.at(1, 1), Rgb(0.25f, -0.5f, 1.0f));
    EXPECT_EQ(albedo.at(0, 0), Rgb(0.0f));
    EXPECT_EQ(albedo.at(2, 0), Rgb(0.0f)); // no samples: no guide
    EXPECT_EQ(normal.at(2, 0), Rgb(0.0f));
}

// The weight tells how far a cell is trusted beside its eight neighbours: 0 removes a lone bright
// cell, and 1 leaves the kernel as it is. A NaN or black centre gives 1, so that no NaN gets into
// the weights. In the last case f is 1 - 3.2/9 = 0.644, and the weight is 0.5 x 0.644 + 0.356 =
// 0.678.
TEST(DenoisePipelinePixels, CentreWeightOfTheNeighbours)
{
    struct Case {
        const char* name;
        float centre;
        std::vector<float> neighbours;
        float want;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"isolated bright cell", 1.0f, {0, 0, 0, 0, 0, 0, 0, 0}, 0.0f},
        {"all equal", 1.0f, {1, 1, 1, 1, 1, 1, 1, 1}, 1.0f},
        {"one brighter, seven black", 1.0f, {2, 0, 0, 0, 0, 0, 0, 0}, 0.4f},
        {"two brighter", 1.0f, {2, 2, 0, 0, 0, 0, 0, 0}, 1.0f},
        {"black centre", 0.0f, {1, 0, 0, 0, 0, 0, 0, 0}, 1.0f},
        {"NaN centre", nan, {0, 0, 0, 0, 0, 0, 0, 0}, 1.0f},
        // Every neighbour half the centre: f = 1 - 8 x 0.4 x (0.25/0.75)^2,
        // the neighbours' root mean square relative to the centre 0.5.
        {"neighbours at half", 1.0f, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
         0.5f * (1.0f - 3.2f / 9.0f) + 3.2f / 9.0f},
    };
    for (const Case& c : cases) {
        NeighbourMeans n;
        for (int i = 0; i < 8; ++i)
            n.m[i] = c.neighbours[i];
        EXPECT_NEAR(centreWeight(n, c.centre), c.want, 1e-6) << c.name;
    }
}

// The final filter at one output pixel by its definition: the 4 x 4 cells
// around it, borders repeated, each cell limited to 1, the measured cell's
// weight scaled by its centre weight.
Rgb referenceFilter(const ImageRgb& cells, u32 w2, u32 h2, const float kernel[16], u32 x, u32 y)
{
    auto cell = [&](int cx, int cy) {
        // At x = 0 the window covers the columns -1 to 2, which read the cells 0, 0, 1 and 2.
        cx = std::clamp(cx, 0, int(w2) - 1);
        cy = std::clamp(cy, 0, int(h2) - 1);
        const Rgb& c = cells.at(u32(cx), u32(cy));
        return Rgb(std::min(c.r, 1.0f), std::min(c.g, 1.0f), std::min(c.b, 1.0f));
    };
    auto mean = [](const Rgb& c) { return (c.r + c.g + c.b) / 3.0f; };
    // The window starts one cell before the pixel's own two, so they sit at index 1 and 2 in each
    // direction. The measured cell is at row 1, column 1, which is kernel entry 5.
    const int bx = 2 * int(x) - 1, by = 2 * int(y) - 1;
    NeighbourMeans n;
    // The eight cells around window position (1, 1), row by row with the centre left out. They all
    // lie inside the 4 x 4 window.
    const int offsets[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    for (int i = 0; i < 8; ++i)
        n.m[i] = mean(cell(bx + offsets[i][0], by + offsets[i][1]));
    float weights[16];
    std::copy(kernel, kernel + 16, weights);
    // The other weights are not raised to make up for a lower centre weight, so a rejected cell
    // darkens the pixel.
    weights[5] *= centreWeight(n, mean(cell(bx + 1, by + 1)));
    Rgb sum(0.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const Rgb v = cell(bx + c, by + r);
            sum.r += weights[4 * r + c] * v.r;
            sum.g += weights[4 * r + c] * v.g;
            sum.b += weights[4 * r + c] * v.b;
        }
    return sum;
}

TEST(DenoisePipelinePixels, FinalFilterRepeatsTheImageBordersAndLimitsCells)
{
    const u32 w = 5, h = 3;
    Accumulation acc(w, h, math::Vec2u(12, 8));
    ImageRgb& cells = acc.tiles[0];
    for (u32 y = 0; y < 2 * h; ++y)
        for (u32 x = 0; x < 2 * w; ++x) {
            // Red goes up to 1.2 and some blue cells are 6, so limiting the cells before filtering
            // makes a visible difference.
            const u32 s = (x * 31 + y * 17) % 13;
            cells.at(x, y) = Rgb(0.1f * float(s), 0.05f * float(x), s == 4 ? 6.0f : 0.3f);
        }
    // Bands of one, two and all rows, at the left border and inside.
    struct Band {
        math::Vec2u start, end;
    };
    const Band bands[] = {{{0, 0}, {5, 3}}, {{0, 0}, {2, 1}}, {{2, 1}, {5, 3}}, {{1, 2}, {4, 3}}};
    for (const Band& b : bands) {
        acc.output.zero();
        filterTileBand(acc.record, acc.kernel, math::Vec2u(0, 0), b.start, b.end);
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                // The band's end is exclusive. Pixels outside must stay 0, since in a threaded run
                // they belong to another band.
                const bool inside = x >= b.start.x && x < b.end.x && y >= b.start.y && y < b.end.y;
                const Rgb want = inside ? referenceFilter(cells, 2 * w, 2 * h, acc.kernel, x, y) : Rgb(0.0f);
                const Rgb got = acc.output.at(x, y);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(got[c], want[c], 1e-6) << x << "," << y << " channel " << c;
            }
    }
    // An empty band writes nothing.
    acc.output.zero();
    // Start and end have the same row, 2, so there is nothing to filter.
    filterTileBand(acc.record, acc.kernel, math::Vec2u(0, 0), math::Vec2u(0, 2), math::Vec2u(5, 2));
    EXPECT_EQ(acc.output.at(0, 2), Rgb(0.0f));
}

TEST(DenoisePipelinePixels, KfiFilterRowUsesTheSameLocalWeighting)
{
    // An isolated bright cell at row 1, entry 1: the adaptive form gives it
    // no weight, the plain form its kernel weight.
    std::vector<Rgb> rows[4];
    for (auto& r : rows)
        r.assign(4, Rgb(0.0f));
    rows[1][1] = Rgb(1.0f);
    float k[16];
    buildReconstructionKernel(k, 50);
    KernelRowContext context;
    // The context only points at the rows, so they have to outlive both filter calls.
    for (int r = 0; r < 4; ++r)
        context.rows[r] = rows[r].data();
    context.count = 1;
    Rgb plain, adaptive;
    filterKernelRow(context, &plain, k, false);
    filterKernelRow(context, &adaptive, k, true);
    // Row 1, entry 1 is kernel index 4 x 1 + 1 = 5, and as its value is 1 the sum is that weight
    // itself.
    EXPECT_FLOAT_EQ(plain.r, k[5]);
    EXPECT_EQ(adaptive.r, 0.0f);
}

// ---- the pipeline ------------------------------------------------------------------------------------------

TEST(DenoisePipelineRun, LensEffectsRunInOrderWithTheirSteps)
{
    LensScene lens(true, true);
    Accumulation acc(6, 4, math::Vec2u(16, 12), true);
    acc.fillVaried();
    acc.record.optics = &lens.optics;
    std::vector<std::string> calls;
    acc.record.lensEffects.diffraction = [&](ImageFloat& x, ImageFloat&, ImageFloat&, u32 t, int step, int steps) {
        // The callback must get the record's own plane and not a copy, as the reconstruction later
        // reads the change from there.
        EXPECT_EQ(&x, &acc.planes[0]);
        calls.push_back("diffraction " + std::to_string(t) + " " + std::to_string(step) + "/" + std::to_string(steps));
    };
    acc.record.lensEffects.bloom = [&](ImageFloat&, ImageFloat&, ImageFloat& z, const Tonemapping&, u32 t, int step,
                                       int steps) {
        EXPECT_EQ(&z, &acc.planes[2]);
        calls.push_back("bloom " + std::to_string(t) + " " + std::to_string(step) + "/" + std::to_string(steps));
    };
    acc.record.lensEffects.sensorDirt = [&](ImageFloat&, ImageFloat&, ImageFloat&) { calls.push_back("dirt"); };
    acc.record.threads = 3;
    // The steps here are the tiles, diffraction and bloom, plus one more for the denoiser when the
    // second argument is true. They are counted from 0, so bloom reports 2 of 3.
    EXPECT_EQ(postProcessSteps(acc.record, true), 4);
    EXPECT_EQ(postProcessSteps(acc.record, false), 3);
    Identity identity;
    ASSERT_TRUE(run(acc.record, false, String("linear"), identity, true, false));
    // Sensor dirt is never on (the sensor has no dirt input).
    EXPECT_EQ(calls, (std::vector<std::string>{"diffraction 3 1/3", "bloom 3 2/3"}));
    calls.clear();
    ASSERT_TRUE(run(acc.record, false, String("linear"), identity, false, false));
    EXPECT_TRUE(calls.empty()); // no lens effects asked for

    // Without sample counts: one step, and no effect runs.
    ImageU32 none;
    acc.record.sampleCounts = &none;
    EXPECT_EQ(postProcessSteps(acc.record, true), 1);
    applyLensEffects(acc.record, acc.planes[0], acc.planes[1], acc.planes[2], identity, 1, 3);
    EXPECT_TRUE(calls.empty());
}

TEST(DenoisePipelineRun, ProgressPerTileOnlyWithLensEffectsAndAnOwner)
{
    Accumulation acc(10, 6, math::Vec2u(32, 32));
    acc.fillVaried();
    // The 32-pixel overlap makes each of these tiles cover the whole 10 x 6 image, so the buffers
    // must hold 20 x 12 cells.
    acc.record.tileLimit = math::Vec2u(4, 4); // 3 x 2 tiles
    acc.record.hasOwner = true;
    std::vector<std::pair<float, int>> posted;
    int finished = 0;
    acc.record.postProcessProgress = [&](float f, int step, int steps) {
        EXPECT_EQ(step, 0);
        EXPECT_EQ(steps, 1);
        posted.emplace_back(f, step);
    };
    acc.record.progress = [&] { ++finished; };
    Identity identity;
    ASSERT_TRUE(run(acc.record, false, String("linear"), identity, true, false));
    ASSERT_EQ(posted.size(), 6u);
    // The fraction is posted at the start of a tile and counts the tiles already finished: it
    // begins at 0 and ends at 5/6, not at 1.
    for (size_t i = 0; i < posted.size(); ++i)
        EXPECT_FLOAT_EQ(posted[i].first, float(i) / 6.0f);
    // The final progress call comes once per run, not once per tile, and the run without lens
    // effects adds none.
    EXPECT_EQ(finished, 1);
    posted.clear();
    ASSERT_TRUE(run(acc.record, false, String("linear"), identity, false, false));
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(finished, 1);
    acc.record.hasOwner = false;
    ASSERT_TRUE(run(acc.record, false, String("linear"), identity, true, false));
    EXPECT_TRUE(posted.empty());
}

TEST(DenoisePipelineRun, AnAbortStopsTheReconstructionButTheRunGoesOn)
{
    Accumulation acc(6, 4, math::Vec2u(16, 12));
    acc.fillVaried();
    acc.tiles[0].zero();
    for (u64 i = 0; i < acc.tiles[0].pixelCount(); ++i)
        acc.tiles[0].pixels[i] = Rgb(0.25f);
    // Reporting an abort from the first question on keeps the bands from writing any cell.
    acc.record.aborted = [] { return true; };
    Identity identity;
    ASSERT_TRUE(run(acc.record, false, String("linear"), identity, false, false));
    // The final filter worked on what the stopped bands left: the old cells.
    for (u64 i = 0; i < acc.output.pixelCount(); ++i)
        EXPECT_NEAR(acc.output.pixels[i].g, 0.25f, 1e-6);
    EXPECT_TRUE(acc.display.empty()); // released after the display conversion
}

TEST(DenoisePipelineRun, BuffersThatDoNotFitAreRefused)
{
    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures, which is why the two small
        // images below are static.
        void (*spoil)(Accumulation&);
    };
    static ImageRgb small;
    static ImageU32 fewCounts;
    ASSERT_TRUE(small.create(4, 4));
    // One column short of the 6 x 4 image.
    ASSERT_TRUE(fewCounts.create(5, 4));
    const Case cases[] = {
        {"tile buffer too small", [](Accumulation& a) { a.record.hdrTileRgb = &small; }},
        {"radiance too small", [](Accumulation& a) { a.record.radianceXyz = &small; }},
        {"sample counts too small", [](Accumulation& a) { a.record.sampleCounts = &fewCounts; }},
        {"no intensities", [](Accumulation& a) { a.record.subPixelIntensity = nullptr; }},
        {"output of another size", [](Accumulation& a) { a.record.outputRgb = &small; }},
        {"no kernel", [](Accumulation& a) { a.record.downsampleKernel = nullptr; }},
        {"zero size", [](Accumulation& a) { a.record.resolution = math::Vec2u(0, 4); }},
    };
    Identity identity;
    for (const Case& c : cases) {
        Accumulation acc(6, 4, math::Vec2u(16, 12));
        acc.fillVaried();
        // A refused run must leave the output untouched, and 0.5 makes a cleared or developed
        // pixel show.
        for (u64 i = 0; i < acc.output.pixelCount(); ++i)
            acc.output.pixels[i] = Rgb(0.5f);
        c.spoil(acc);
        log_capture::LogCapture captured;
        EXPECT_FALSE(run(acc.record, false, String("linear"), identity, false, false)) << c.name;
        // Exactly one message per refusal, so a record with a single bad buffer is not reported
        // twice.
        EXPECT_EQ(captured.count("Cannot post-process the image"), 1) << c.name;
        EXPECT_EQ(acc.output.at(2, 2), Rgb(0.5f)) << c.name;
    }
}

TEST(DenoisePipelineRun, OnePixelOneRowAndOneColumnImages)
{
    // In these sizes most of the 4 x 4 filter window lies outside the image, so the result depends
    // on the repeated borders.
    const math::Vec2u sizes[] = {{1, 1}, {9, 1}, {1, 7}, {2, 2}};
    Identity identity;
    for (math::Vec2u size : sizes) {
        for (bool lens : {false, true}) {
            Accumulation acc(size.x, size.y, math::Vec2u(2 * size.x + 2, 2 * size.y + 2));
            acc.record.exposureScale = 1;
            // 4 x 0.15 = 0.6 = 0.2 + 0.3 + 0.1, so each sub-pixel gets exactly the pixel's mean
            // and the filtered image is flat.
            const float sub[4] = {0.15f, 0.15f, 0.15f, 0.15f};
            for (u32 y = 0; y < size.y; ++y)
                for (u32 x = 0; x < size.x; ++x)
                    acc.setPixel(x, y, 2, Rgb(0.2f, 0.3f, 0.1f), sub);
            // With lens effects asked for but no callbacks set, the planes come back unchanged, so
            // both runs must give the same colour.
            ASSERT_TRUE(run(acc.record, false, String("linear"), identity, lens, false));
            Triple rgb;
            xyzToRgb(rgb, Triple(0.1f, 0.15f, 0.05f));
            for (u64 i = 0; i < acc.output.pixelCount(); ++i) {
                EXPECT_NEAR(acc.output.pixels[i].r, std::max(rgb.x, 0.0f), 1e-6) << size.x << "x" << size.y;
                EXPECT_NEAR(acc.output.pixels[i].g, std::max(rgb.y, 0.0f), 1e-6) << size.x << "x" << size.y;
                EXPECT_EQ(acc.rgba8.pixels[i].a, 255);
            }
        }
    }
}

// For a file of float pixels the output keeps what lies above 1, with and
// without lens effects; the display image stays the limited one.
TEST(DenoisePipelineRun, AnUnlimitedRunKeepsValuesAboveOneAndLeavesTheDisplayAlone)
{
    Identity identity;
    for (bool lens : {false, true}) {
        SCOPED_TRACE(lens);
        Accumulation acc(6, 4, math::Vec2u(14, 10));
        acc.record.exposureScale = 1;
        const float sub[4] = {15.0f, 15.0f, 15.0f, 15.0f};
        for (u32 y = 0; y < 4; ++y)
            for (u32 x = 0; x < 6; ++x)
                acc.setPixel(x, y, 2, Rgb(20.0f, 30.0f, 10.0f), sub);
        ASSERT_TRUE(run(acc.record, false, String("linear"), identity, lens, false));
        // A copy, because the second run writes to the same record.
        std::vector<math::RgbaT<unsigned char>> display(acc.rgba8.pixels, acc.rgba8.pixels + acc.rgba8.pixelCount());
        for (u64 i = 0; i < acc.output.pixelCount(); ++i)
            EXPECT_LE(acc.output.pixels[i].g, 1.0f);

        acc.record.unlimited = true;
        ASSERT_TRUE(run(acc.record, false, String("linear"), identity, lens, false));
        Triple rgb;
        xyzToRgb(rgb, Triple(10.0f, 15.0f, 5.0f));
        for (u64 i = 0; i < acc.output.pixelCount(); ++i) {
            // The tolerance is wider than elsewhere because values of about 10 have fewer digits
            // left after the point.
            EXPECT_NEAR(acc.output.pixels[i].r, std::max(rgb.x, 0.0f), 1e-4);
            EXPECT_NEAR(acc.output.pixels[i].g, std::max(rgb.y, 0.0f), 1e-4);
        }
        // Makes sure that the expected colour really lies far above the limit, or the comparison
        // would prove nothing.
        EXPECT_GT(rgb.y, 10.0f);
        EXPECT_TRUE(std::equal(display.begin(), display.end(), acc.rgba8.pixels));
    }
}

TEST(DenoisePipelineRun, DisplayImageIsLinearWithoutTheDisplayTransform)
{
    Accumulation acc(7, 3, math::Vec2u(16, 8));
    ImageRgb grey;
    ASSERT_TRUE(grey.create(7, 3));
    for (u64 i = 0; i < grey.pixelCount(); ++i)
        grey.pixels[i] = Rgb(0.5f);
    writeDisplayImage(acc.record, String("sRGB"), grey, true);
    for (u64 i = 0; i < acc.rgba8.pixelCount(); ++i) {
        const auto p = acc.rgba8.pixels[i];
        // 0.5 x 255 is 127.5, so either neighbour is accepted. With the sRGB curve applied the
        // value would be about 188.
        EXPECT_TRUE(p.r == 127 || p.r == 128) << i;
        EXPECT_EQ(p.a, 255);
    }
    EXPECT_TRUE(acc.display.empty());
}

// The tiled run against one whole-image pass of the same record.
class TiledAgainstWhole : public oidn_standin::OidnStandinTest {};

TEST_F(TiledAgainstWhole, SameImageOnOneAndSixteenThreads)
{
    struct Case {
        const char* name;
        bool lensEffects, diffraction, bloom, denoise;
    };
    const Case cases[] = {
        {"plain", false, false, false, false},
        {"denoised", false, false, false, true},
        {"bloom planes, highlights, denoised", true, false, true, true},
        {"diffraction planes, highlights", true, true, false, false},
    };
    // Neither side divides evenly: the 4 columns are 35, 35, 35 and 32 wide, so the last tile is
    // smaller than the rest.
    const u32 w = 137, h = 83;
    for (const Case& c : cases) {
        LensScene lens(c.diffraction, c.bloom);
        auto make = [&](math::Vec2u limit, u32 threads) {
            // The tile buffers hold the whole image at two cells per pixel, so the same size
            // serves the tiled and the whole run.
            auto acc = std::make_unique<Accumulation>(w, h, math::Vec2u(2 * w + 8, 2 * h + 8), c.diffraction);
            acc->fillVaried();
            acc->record.optics = &lens.optics;
            acc->record.tileLimit = limit;
            acc->record.threads = threads;
            // A lens effect of the whole image: each plane value gains a share
            // of its right neighbour, so tiles that ignored their neighbours
            // would show.
            auto spread = [](ImageFloat& p) {
                // Going left to right, each value adds a neighbour that has not been changed yet:
                // 1, 2, 4 becomes 2, 4, 4. The result does not depend on the tiles, as it runs
                // over the full plane.
                for (u32 y = 0; y < p.height; ++y)
                    for (u32 x = 0; x + 1 < p.width; ++x)
                        p.at(x, y) += 0.5f * p.at(x + 1, y);
            };
            // The callbacks capture spread by value, because they are called after make has
            // returned and its local is gone.
            acc->record.lensEffects.diffraction = [spread](ImageFloat& x, ImageFloat& y, ImageFloat& z, u32, int,
                                                           int) {
                spread(x);
                spread(y);
                spread(z);
            };
            acc->record.lensEffects.bloom = [spread](ImageFloat& x, ImageFloat& y, ImageFloat& z, const Tonemapping&,
                                                     u32, int, int) {
                spread(x);
                spread(y);
                spread(z);
            };
            return acc;
        };
        Twice tonemapper;
        auto whole = make(math::Vec2u(1000, 1000), 1);
        ASSERT_TRUE(run(whole->record, false, String("linear"), tonemapper, c.lensEffects, c.denoise)) << c.name;
        // Confirms that the reference really is a single tile; otherwise two tiled runs would be
        // compared with each other.
        ASSERT_EQ(TileGrid::of(math::Vec2u(w, h), whole->record.tileLimit).columns, 1u);
        // Something was developed: not all black, some values limited.
        double total = 0;
        for (u64 i = 0; i < whole->output.pixelCount(); ++i)
            total += whole->output.pixels[i].g;
        EXPECT_GT(total, 0.0) << c.name;
        for (u32 threads : {1u, 16u}) {
            // 40 x 30 tiles: 4 x 3 of them, with middle ones in both directions.
            auto tiled = make(math::Vec2u(40, 30), threads);
            ASSERT_EQ(TileGrid::of(math::Vec2u(w, h), tiled->record.tileLimit).columns, 4u);
            ASSERT_TRUE(run(tiled->record, false, String("linear"), tonemapper, c.lensEffects, c.denoise)) << c.name;
            // The whole pass ran on one thread, so this covers the tile borders and the thread
            // count at once.
            EXPECT_TRUE(sameRgb(tiled->output, whole->output)) << c.name << " on " << threads << " threads";
            // The dithering seeds each band from the two rows above it, so
            // the 8-bit image is compared with a whole pass on as many bands.
            auto wholeHere = make(math::Vec2u(1000, 1000), threads);
            ASSERT_TRUE(run(wholeHere->record, false, String("linear"), tonemapper, c.lensEffects, c.denoise));
            // Separates the two causes: if this fails, the thread count changes the image even
            // without tiles.
            EXPECT_TRUE(sameRgb(wholeHere->output, whole->output)) << c.name << " on " << threads << " threads";
            EXPECT_TRUE(sameRgba8(tiled->rgba8, wholeHere->rgba8)) << c.name << " on " << threads << " threads";
        }
        EXPECT_EQ(liveObjects(), 0) << c.name;
    }
}

TEST_F(TiledAgainstWhole, ADenoiserFailureLeavesTheTileUndenoised)
{
    const u32 w = 20, h = 10;
    Identity identity;
    // The failing run goes through the same check as the plain one, so run must return true even
    // when the denoiser fails.
    auto develop = [&](bool denoise) {
        auto acc = std::make_unique<Accumulation>(w, h, math::Vec2u(64, 32));
        acc->fillVaried();
        EXPECT_TRUE(run(acc->record, false, String("linear"), identity, false, denoise));
        return acc;
    };
    const auto plain = develop(false);
    reset();
    failAt("oidnExecuteFilter", 4, "out of memory in the stand-in");
    log_capture::LogCapture captured;
    // The image fits in one tile, so a single failure message is expected.
    const auto failed = develop(true);
    EXPECT_EQ(captured.count("Denoiser failed."), 1);
    EXPECT_TRUE(sameRgb(failed->output, plain->output));
    // The objects must be released on the failure path too.
    EXPECT_EQ(liveObjects(), 0);
}

} // namespace
