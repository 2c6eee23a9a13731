// Film fit modes and their text, fitted film sizes, and render-region
// clipping in integers and reals.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include <tovra_sdk/film_fit.h>

namespace {

using namespace ox::tovra_sdk;
using ox::String;
namespace math = ox::math;
using Vec2 = math::VecT<2, double>;
using Region = math::RegionT<int>;

// Matching ignores case and outer blanks but needs the whole word: the prefix "vert" and the
// longer "fill in" are unknown texts, and these give Horizontal, as the empty one does.
TEST(FilmFitTest, TextRoundTrip)
{
    struct Case {
        const char* text;
        FilmFit expected;
    };
    const Case cases[] = {
        {"horizontal", FilmFit::Horizontal}, {"vertical", FilmFit::Vertical}, {"fill", FilmFit::Fill},
        {"overscan", FilmFit::Overscan},     {"  FILL \t", FilmFit::Fill},   {"OverScan", FilmFit::Overscan},
        {"", FilmFit::Horizontal},           {"stretch", FilmFit::Horizontal}, {"vert", FilmFit::Horizontal},
        {"fill in", FilmFit::Horizontal},
    };
    for (const Case& c : cases) {
        // The rows share the same assertion lines, so the trace is what names the failing row.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(filmFitFromString(String(c.text)), c.expected);
    }
    for (FilmFit f : {FilmFit::Horizontal, FilmFit::Vertical, FilmFit::Fill, FilmFit::Overscan})
        EXPECT_EQ(filmFitFromString(filmFitToString(f)), f);
    // Values outside the enumeration, above and below, get the text of the default mode.
    EXPECT_EQ(filmFitToString(static_cast<FilmFit>(7)), String("horizontal"));
    EXPECT_EQ(filmFitToString(static_cast<FilmFit>(-1)), String("horizontal"));
}

// Horizontal keeps the sensor's width and divides it by the image aspect, vertical keeps the
// height and multiplies: at 1920 by 1080, 36 / (16/9) = 20.25 and 24 * 16/9 = 128/3. The pixel
// aspect multiplies the image aspect, so 2 halves the first height to 10.125. Zero and negative
// ones count as 0.001, which gives 36 / (0.001 * 16/9) = 20250.
TEST(FilmFitTest, FittedFilmSizes)
{
    // This is the fitted height, about 20.25; multiplying it by the aspect again at the end of the
    // test gives the width to compare with.
    const double wide = 36.0 / (1920.0 / 1080.0); // the round trip of the width
    struct Case {
        const char* label;
        FilmFit fit;
        Vec2 sensor, resolution;
        double pixelAspect;
        Vec2 expected;
        // Tells which sensor side was kept. Fill and overscan choose by area: in the landscape
        // case 36 * 20.25 = 729 against 128/3 * 24 = 1024, so fill is horizontal and overscan
        // vertical. For the portrait image the areas are 36 * 64 = 2304 and 13.5 * 24 = 324, and
        // both choices flip.
        bool horizontal;
    };
    const Case cases[] = {
        {"horizontal", FilmFit::Horizontal, {36, 24}, {1920, 1080}, 1, {36, 20.25}, true},
        {"vertical", FilmFit::Vertical, {36, 24}, {1920, 1080}, 1, {128.0 / 3, 24}, false},
        {"fill keeps the smaller area", FilmFit::Fill, {36, 24}, {1920, 1080}, 1, {36, 20.25}, true},
        {"overscan keeps the larger area", FilmFit::Overscan, {36, 24}, {1920, 1080}, 1, {128.0 / 3, 24}, false},
        {"fill of a portrait image", FilmFit::Fill, {36, 24}, {1080, 1920}, 1, {13.5, 24}, false},
        {"overscan of a portrait image", FilmFit::Overscan, {36, 24}, {1080, 1920}, 1, {36, 64}, true},
        {"pixel aspect 2", FilmFit::Horizontal, {36, 24}, {1920, 1080}, 2, {36, 10.125}, true},
        {"pixel aspect 2, vertical", FilmFit::Vertical, {36, 24}, {1920, 1080}, 2, {256.0 / 3, 24}, false},
        {"pixel aspect 0 is 0.001", FilmFit::Horizontal, {36, 24}, {1920, 1080}, 0, {36, 20250}, true},
        {"negative pixel aspect", FilmFit::Vertical, {36, 24}, {1920, 1080}, -3, {0.128 / 3, 24}, false},
        {"very tall image", FilmFit::Horizontal, {36, 24}, {1, 10000}, 1, {36, 36000}, true},
        {"very tall image, vertical", FilmFit::Vertical, {36, 24}, {1, 10000}, 1, {0.024, 24}, false},
        {"unknown mode", static_cast<FilmFit>(9), {36, 24}, {1920, 1080}, 1, {36, 20.25}, true},
        // Equal areas: fill takes the horizontal film, overscan the vertical.
        {"tie, fill", FilmFit::Fill, {10, 10}, {500, 500}, 1, {10, 10}, true},
        {"tie, overscan", FilmFit::Overscan, {10, 10}, {500, 500}, 1, {10, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Vec2 film = fitFilmToResolution(c.fit, c.sensor, c.resolution, c.pixelAspect);
        // The tolerance is relative because the expected sizes run from 0.024 to 36000; one
        // absolute bound would be too loose for the first or too tight for the last.
        EXPECT_NEAR(film.x, c.expected.x, 1e-9 * std::abs(c.expected.x));
        EXPECT_NEAR(film.y, c.expected.y, 1e-9 * std::abs(c.expected.y));
        EXPECT_EQ(isFilmFitHorizontal(c.fit, c.sensor, c.resolution, c.pixelAspect), c.horizontal);
    }
    // The width's round trip through the aspect is kept as computed.
    const Vec2 h = fitFilmToResolution(FilmFit::Horizontal, {36, 24}, {1920, 1080}, 1);
    // Compared exactly with the same computation, not with 36: dividing by the aspect and
    // multiplying by it again may differ from 36 in the last bit.
    EXPECT_EQ(h.x, wide * (1920.0 / 1080.0));
}

TEST(FilmFitTest, IntegerRegionsAreClippedToTheImage)
{
    using UVec = math::VecT<2, unsigned int>;
    using IVec = math::VecT<2, int>;
    // A region is cut to the part inside the image. Width 100 at offset -20 spans -20 to 80, which
    // leaves 0 to 50; height 100 at offset 10 leaves 10 to 50, so 40. When nothing is left on one
    // axis, both sizes become 0, while the position is still brought within 0 and the resolution:
    // offset 60 gives x = 50.
    struct Case {
        const char* label;
        UVec size;
        IVec offset;
        UVec resolution;
        Region expected; // width, height, x, y
    };
    // In the huge width row, 10 + INT_MAX does not fit in 32 bits; a wrapped, negative right edge
    // would make the region empty, where 50 - 10 = 40 columns are expected.
    const Case cases[] = {
        {"inside", {10, 20}, {5, 5}, {50, 50}, {10, 20, 5, 5}},
        {"whole image", {50, 50}, {0, 0}, {50, 50}, {50, 50, 0, 0}},
        {"left overhang and too large", {100, 100}, {-20, 10}, {50, 50}, {50, 40, 0, 10}},
        {"top overhang", {10, 10}, {5, -4}, {50, 50}, {10, 6, 5, 0}},
        {"right of the image", {10, 10}, {60, 5}, {50, 50}, {0, 0, 50, 5}},
        {"below the image", {10, 10}, {5, 80}, {50, 50}, {0, 0, 5, 50}},
        {"at the right edge", {10, 10}, {50, 0}, {50, 50}, {0, 0, 50, 0}},
        {"left of the image", {10, 10}, {-30, 0}, {50, 50}, {0, 0, 0, 0}},
        {"just touching the left edge", {10, 10}, {-10, 0}, {50, 50}, {0, 0, 0, 0}},
        {"zero width", {0, 10}, {5, 5}, {50, 50}, {0, 0, 5, 5}},
        {"empty image", {10, 10}, {0, 0}, {0, 0}, {0, 0, 0, 0}},
        // Sizes read as signed values: the largest unsigned one is -1.
        {"size reads negative", {UINT_MAX, 10}, {5, 5}, {50, 50}, {0, 0, 5, 5}},
        // Sums that overflow 32 bits still clip.
        {"huge width", {INT_MAX, 10}, {10, 0}, {50, 50}, {40, 10, 10, 0}},
        {"most negative offset", {10, 10}, {INT_MIN, 0}, {50, 50}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Region r = constrainRegion(c.size, c.offset, c.resolution);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
    }
}

// Size, offset and resolution are each rounded before clipping. In the "halves" row, x spans -1 to
// 99 in an image 51 wide, leaving 51 columns at 0, and y spans 3 to 13 in 50 rows, leaving 10 rows
// at 3.
TEST(FilmFitTest, RealRegionsAreRoundedThenClipped)
{
    // NaN compares false with everything, so it passes range checks written the usual way, and
    // converting it to an integer is undefined. As a size it must count as nothing: an empty
    // region at the given offset.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* label;
        Vec2 size, offset, resolution;
        Region expected;
    };
    // In the "just below a half" row the height 10.5 becomes 11 and the offset -1.49 becomes -1,
    // so the rows span -1 to 10 and 10 of them remain. The 1e12 rows lie outside the range of int,
    // where a plain conversion would be undefined.
    const Case cases[] = {
        {"already whole", {10, 20}, {5, 5}, {50, 50}, {10, 20, 5, 5}},
        // Halves round away from zero: -0.5 is -1, 2.5 is 3, 99.5 is 100.
        {"halves", {99.5, 10.4}, {-0.5, 2.5}, {50.5, 50.4}, {51, 10, 0, 3}},
        {"just below a half", {10.49, 10.5}, {1.49, -1.49}, {50, 50}, {10, 10, 1, 0}},
        {"negative size", {-5, 10}, {5, 5}, {50, 50}, {0, 0, 5, 5}},
        {"negative resolution", {5, 5}, {0, 0}, {-50, 50}, {0, 0, 0, 0}},
        {"NaN size", {nan, 10}, {5, 5}, {50, 50}, {0, 0, 5, 5}},
        // A size beyond 32 bits still covers the image.
        {"huge size", {1e12, 1e12}, {-3, 4}, {50, 50}, {50, 46, 0, 4}},
        {"huge negative offset", {10, 10}, {-1e12, 0}, {50, 50}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Region r = constrainRegion(c.size, c.offset, c.resolution);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
    }
}

} // namespace
