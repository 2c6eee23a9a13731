// The built-in false-colour maps: their published rows decoded to linear, the
// repeated low entries, the names that select them, and a display drawn
// through one.

#include <cmath>

#include <gtest/gtest.h>

#include "engine/data/false_colour_maps.h"
#include "engine/post/convergence_display.h"

namespace {

using ox::math::Rgbf;
namespace tv = ox::tovra;

// The sRGB decoding the maps are stored with, in single precision.
float decode(float c)
{
    // Above the 0.04045 threshold the power curve applies, below it a plain scale. The constants
    // are 1/1.055, 0.055/1.055 and 1/12.92 worked out beforehand. Encoded 0.001462 takes the
    // linear branch: 0.001462 * 0.0773993805 = 0.000113158.
    return c > 0.04045f ? std::pow(c * 0.947867334f + 0.0521327034f, 2.4f) : c * 0.0773993805f;
}

// Ties a selectable name to the address of its map. NamesSelectMaps compares these addresses, so
// each entry must point at the global map itself and not at a copy.
struct MapRef {
    const char* name;
    const tv::Vector<Rgbf>* map;
};

const MapRef maps[] = {
    {"inferno", &tv::colorMapInferno},
    {"magma", &tv::colorMapMagma},
    {"turbo", &tv::colorMapTurbo},
    {"viridis", &tv::colorMapViridis},
};

// Published (encoded) rows: entries 0, 10, 128 and 255.
struct Row {
    const tv::Vector<Rgbf>* map;
    unsigned entry;
    float r, g, b;
};

// Values are still encoded here and go through decode() before they are compared. Row 10 is the
// one whose colour entries 1 to 9 repeat.
const Row publishedRows[] = {
    {&tv::colorMapInferno, 0, 0.001462f, 0.000466f, 0.013866f},
    {&tv::colorMapInferno, 10, 0.019373f, 0.015133f, 0.088767f},
    {&tv::colorMapInferno, 128, 0.735683f, 0.215906f, 0.330245f},
    {&tv::colorMapInferno, 255, 0.988362f, 0.998364f, 0.644924f},
    {&tv::colorMapMagma, 0, 0.001462f, 0.000466f, 0.013866f},
    {&tv::colorMapMagma, 10, 0.018815f, 0.016026f, 0.084584f},
    {&tv::colorMapMagma, 128, 0.716387f, 0.214982f, 0.475290f},
    {&tv::colorMapMagma, 255, 0.987053f, 0.991438f, 0.749504f},
    {&tv::colorMapTurbo, 0, 0.18995f, 0.07176f, 0.23217f},
    {&tv::colorMapTurbo, 10, 0.23236f, 0.18603f, 0.50004f},
    {&tv::colorMapTurbo, 128, 0.64362f, 0.98999f, 0.23356f},
    {&tv::colorMapTurbo, 255, 0.47960f, 0.01583f, 0.01055f},
    {&tv::colorMapViridis, 0, 0.267004f, 0.004874f, 0.329415f},
    {&tv::colorMapViridis, 10, 0.278791f, 0.062145f, 0.386592f},
    {&tv::colorMapViridis, 128, 0.127568f, 0.566949f, 0.550556f},
    {&tv::colorMapViridis, 255, 0.993248f, 0.906157f, 0.143936f},
};

TEST(FalseColourMaps, PublishedRowsDecodeToLinear)
{
    for (const Row& row : publishedRows) {
        // Fatal on purpose: a shorter map would make the index 255 below read past its end.
        ASSERT_EQ(row.map->size(), 256u);
        const Rgbf& got = (*row.map)[row.entry];
        SCOPED_TRACE(row.entry);
        // Exact equality, not a tolerance: the stored values must come from the same formula in
        // single precision. Changing a constant, or computing in double on one side only, can fail
        // this by a last bit.
        EXPECT_EQ(got.r, decode(row.r));
        EXPECT_EQ(got.g, decode(row.g));
        EXPECT_EQ(got.b, decode(row.b));
    }
}

TEST(FalseColourMaps, DecodedValuesOfTellingEntries)
{
    // Linear values written out as literals, independent of decode(). A mistake shared by decode()
    // and the stored maps would pass the test above but fail here.
    struct Linear {
        const tv::Vector<Rgbf>* map;
        unsigned entry;
        Rgbf want;
    };
    const Linear cases[] = {
        {&tv::colorMapInferno, 0, Rgbf(0.000113158f, 0.0000360681f, 0.00107322f)},
        {&tv::colorMapInferno, 10, Rgbf(0.00149946f, 0.00117128f, 0.00836712f)},
        {&tv::colorMapInferno, 255, Rgbf(0.973729f, 0.996282f, 0.373522f)},
        {&tv::colorMapTurbo, 255, Rgbf(0.195643f, 0.00122523f, 0.000816563f)},
        {&tv::colorMapViridis, 0, Rgbf(0.057951f, 0.000377245f, 0.0886574f)},
    };
    for (const Linear& c : cases) {
        ASSERT_EQ(c.map->size(), 256u);
        const Rgbf& got = (*c.map)[c.entry];
        SCOPED_TRACE(c.entry);
        // The tolerance is relative. Rounding to six significant digits is off by at most 5e-6 of
        // the value, so 1e-5 covers it, and an entry as small as 0.0000360681 still gets a strict
        // check.
        EXPECT_NEAR(got.r, c.want.r, 1e-5 * c.want.r);
        EXPECT_NEAR(got.g, c.want.g, 1e-5 * c.want.g);
        EXPECT_NEAR(got.b, c.want.b, 1e-5 * c.want.b);
    }
    // (The quoted values keep six significant digits.)
    // inferno and magma start from the same colour.
    EXPECT_EQ(tv::colorMapInferno[0].r, tv::colorMapMagma[0].r);
    EXPECT_EQ(tv::colorMapInferno[0].g, tv::colorMapMagma[0].g);
    EXPECT_EQ(tv::colorMapInferno[0].b, tv::colorMapMagma[0].b);
}

TEST(FalseColourMaps, LowEntriesRepeatEntryTen)
{
    for (const MapRef& m : maps) {
        SCOPED_TRACE(m.name);
        const tv::Vector<Rgbf>& map = *m.map;
        ASSERT_EQ(map.size(), 256u);
        for (unsigned i = 1; i <= 9; ++i) {
            EXPECT_EQ(map[i].r, map[10].r) << i;
            EXPECT_EQ(map[i].g, map[10].g) << i;
            EXPECT_EQ(map[i].b, map[10].b) << i;
        }
        // All three channels must differ, so entry 0 cannot have been overwritten by the repeated
        // colour, not even in one channel.
        EXPECT_TRUE(map[0].r != map[10].r && map[0].g != map[10].g && map[0].b != map[10].b);
        // Entry 11 onwards keeps the published table's own values.
        EXPECT_NE(map[11].r, map[10].r);
        // Linear values of a colour map stay within [0, 1].
        for (const Rgbf& c : map) {
            // A NaN fails this too, since every comparison with it is false.
            EXPECT_TRUE(c.r >= 0 && c.r <= 1 && c.g >= 0 && c.g <= 1 && c.b >= 0 && c.b <= 1);
        }
    }
}

TEST(FalseColourMaps, NamesSelectMaps)
{
    for (const MapRef& m : maps)
        EXPECT_EQ(tv::colorMapNamed(ox::String(m.name)), m.map) << m.name;
    // Matching is exact: a capital letter or a trailing space is enough to miss. Unknown names
    // give null and no default map.
    for (const char* other : {"", "Inferno", "jet", "plasma", "viridis ", "render"})
        EXPECT_EQ(tv::colorMapNamed(ox::String(other)), nullptr) << '"' << other << '"';
}

TEST(FalseColourMaps, SampleCountDisplayRunsThroughAMap)
{
    tv::ThreadPool<tv::ThreadRegion> pool;
    ASSERT_TRUE(pool.start(2, false));
    tv::ImageU32 counts;
    ASSERT_TRUE(counts.create(4, 2));
    counts.zero();
    // A 4 by 2 image has pixels 0 to 7, so this is the last one. With the rest at zero, 100 is the
    // maximum that the display scales to.
    counts.pixels[7] = 100;
    tv::ImageRgb out;
    ASSERT_TRUE(out.create(4, 2));
    const tv::ColourMap* map = tv::colorMapNamed(ox::String("viridis"));
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(tv::showSampleCounts(pool, out, counts, map, 0));
    // No samples show the low end, the most samples the high end.
    EXPECT_EQ(out.pixels[0].g, tv::colorMapViridis[0].g);
    // Green alone tells the ends apart: encoded, viridis goes from 0.004874 at entry 0 to 0.906157
    // at entry 255.
    EXPECT_EQ(out.pixels[7].g, tv::colorMapViridis[255].g);
}

} // namespace
