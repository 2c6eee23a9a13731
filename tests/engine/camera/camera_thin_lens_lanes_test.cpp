// The thin lens's batch of camera rays answers, ray for ray and bit for bit,
// what its one-ray form answers: pinholes and apertures of both shapes, the
// orthographic mode, natural and optical vignetting, a shifted film, and
// batches of every size from one to a full batch.

#include <bit>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "camera_test_support.h"
#include "engine/camera/thin_lens.h"

namespace {

using namespace camera_test;
using ox::u32;
using ox::math::Vec2f;
using ox::math::Vec3f;
using ox::tovra::CameraRayBatch;
using ox::tovra::CameraThinLens;

// Each LaneCase sets up one CameraThinLens, which answers the same rays twice: as a batch through
// primaryRays and one at a time through primaryRay. One input batch is filled per case and copied
// for each batch size, with the outputs set to NaN first. The comparison covers all slots up to
// kMax, so it also catches writes beyond the requested count.
struct LaneCase {
    const char* name;
    bool pinhole;
    const char* projection;
    const char* shape;
    double natural;
    double optical;
    double shift[2];
};

// In perspective a natural value k, as a fraction, weights a ray by (1 - k) / c^4 + k, with c its
// cosine to the view axis. Rows with 100 therefore give weight 1, while 40, 0 and 70 give weights
// that vary over the image.
const LaneCase kCases[] = {
    {"pinhole", true, "perspective", "circular", 100, 0, {0, 0}},
    {"disc", false, "perspective", "circular", 100, 0, {0, 0}},
    {"blades", false, "perspective", "straight", 100, 0, {0, 0}},
    {"naturalVignetting", true, "perspective", "circular", 40, 0, {0, 0}},
    {"discNoVignetting", false, "perspective", "circular", 0, 0, {0, 0}},
    {"shiftedFilm", false, "perspective", "circular", 70, 0, {3.5, -2.0}},
    {"orthographic", false, "parallel", "circular", 100, 0, {0, 0}},
    {"orthographicNatural", true, "parallel", "circular", 30, 0, {0, 0}},
    {"vertical", false, "vertical", "circular", 100, 0, {0, 0}},
    {"opticalVignetting", false, "perspective", "circular", 100, 150, {1.0, 0.5}},
};

// Float equality would accept 0 for -0 and reject a NaN against the same NaN. Comparing bit
// patterns does the reverse, and the poisoned slots below rely on it.
u32 bits(float v)
{
    return std::bit_cast<u32>(v);
}

class ThinLensLanes : public ::testing::TestWithParam<LaneCase> {};

TEST_P(ThinLensLanes, BatchAnswersBitForBitLikeOneRayAtATime)
{
    const LaneCase& c = GetParam();
    CameraSettings s;
    s.pinhole = c.pinhole;
    s.projection = c.projection;
    s.shape = c.shape;
    s.natural = c.natural;
    s.optical = c.optical;
    s.shift[0] = c.shift[0];
    s.shift[1] = c.shift[1];
    s.fStop = 1.4;
    setTransform(s, 0.3, -0.7, 1.5, -2.0, 4.0);
    CameraScene scene(s);
    CameraThinLens cam;
    cam.update(scene.path, false, false);

    // Rasters over the image, on its edges and beyond it; lens samples at 0,
    // the centre, the quarter points and just below 1.
    const float below1 = std::nextafter(1.0f, 0.0f);
    const Vec2f rasters[] = {{0, 0},       {0.5f, 0.5f},  {320, 240},    {639.99f, 479.99f}, {640, 480},
                             {-3, 17.25f}, {700, -40},    {123.4f, 0},   {0, 321.9f},        {319.5f, 240.5f},
                             {1e-8f, 1e-8f}, {1e6f, 1e6f}};
    const Vec2f lensSamples[] = {{0, 0}, {0.5f, 0.5f}, {0.25f, 0.75f}, {below1, below1}, {0.5f, 0},
                                 {0, 0.5f}, {0.9f, 0.1f}, {0.33f, 0.66f}, {below1, 0}};
    const float wavelengths[8] = {400, 440, 480, 520, 560, 600, 640, 680};
    CameraRayBatch in{};
    for (u32 i = 0; i < CameraRayBatch::kMax; ++i) {
        in.raster[i] = rasters[i % std::size(rasters)];
        // Steps of 5 through nine samples visit each once in nine rays, and i / 9 shifts the next
        // round by one. Raster 0 thus meets sample 0 at ray 0 and sample (60 + 1) % 9 = 7 at ray
        // 12.
        in.lensSample[i] = lensSamples[(i * 5 + i / 9) % std::size(lensSamples)];
        in.wavelengths[i] = wavelengths;
        in.wavelengthIndex[i] = i % 8;
    }
    const float poison = std::numeric_limits<float>::quiet_NaN();
    // Sizes on and next to multiples of 8 cover whole groups of eight as well as leftovers, such
    // as 17 = 2 * 8 + 1.
    for (const u32 count : {1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 31u, 32u}) {
        CameraRayBatch batch = in;
        for (u32 i = 0; i < CameraRayBatch::kMax; ++i) {
            batch.origin[i] = batch.direction[i] = Vec3f(poison, poison, poison);
            for (float& w : batch.weights[i])
                w = poison;
            batch.density[i] = poison;
        }
        cam.primaryRays(batch, count);
        // The loop runs past count on purpose: there the expected values are all still poison, so
        // a batch that writes one slot too many fails.
        for (u32 i = 0; i < CameraRayBatch::kMax; ++i) {
            // Starting from the same poison means that an output one form leaves unwritten must be
            // left unwritten by the other too.
            Vec3f o(poison, poison, poison), d(poison, poison, poison);
            float w[8];
            for (float& x : w)
                x = poison;
            const float p = i < count ? cam.primaryRay(o, d, w, in.wavelengths[i], in.raster[i], in.lensSample[i],
                                                       in.wavelengthIndex[i])
                                      : poison;
            const auto at = [&] { return ::testing::Message() << "count " << count << " ray " << i; };
            EXPECT_EQ(bits(batch.density[i]), bits(p)) << at();
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(bits(batch.origin[i][k]), bits(o[k])) << at() << " origin " << k;
                EXPECT_EQ(bits(batch.direction[i][k]), bits(d[k])) << at() << " direction " << k;
            }
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ(bits(batch.weights[i][k]), bits(w[k])) << at() << " weight " << k;
        }
    }
}

// The case name becomes part of the test's name, so it has to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ThinLensLanes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LaneCase>& info) { return info.param.name; });

} // namespace
