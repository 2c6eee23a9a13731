// Built-in spectra: the named complex-IOR tables and the named lamp tables,
// their shapes and telling values, name matching, copies and first use from
// several threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include <tovra_sdk/builtin_spectra.h>

namespace {

using ox::String;
using ox::tovra::namedIorK;
using ox::tovra::namedIorN;
using ox::tovra::namedLampSpectrum;
using ox::tovra::namedLampUnit;
using Sample = ox::math::VecT<2, double>;
using Table = ox::ds::Vector<Sample>;

// Compares with exact double equality, so tables that differ only in the last bit count as
// different. Two empty tables count as the same.
bool sameTable(const Table& a, const Table& b)
{
    // Sizes must match before the loop, since it indexes b up to the size of a.
    if (a.size() != b.size())
        return false;
    for (ox::u64 i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

// Looks at the wavelengths (x) only; the values in y may differ freely. As in sameTable, two empty
// tables pass, so a caller that needs real data has to check the size elsewhere.
bool sameGrid(const Table& a, const Table& b)
{
    if (a.size() != b.size())
        return false;
    for (ox::u64 i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x)
            return false;
    return true;
}

// Stricter than a size check: the table must own no storage at all. A table that was filled and
// then cleared could still have capacity and would fail here.
void expectEmpty(const Table& t)
{
    EXPECT_EQ(t.size(), 0u);
    EXPECT_EQ(t.capacity(), 0u);
    EXPECT_EQ(t.data(), nullptr);
}

// The lamp tests walk this list and also check the list itself: strict strcmp order, no two names
// equal when case is folded, and 70 entries. A new name has to go in at its sorted place, and the
// count has to follow.
const char* const kLampNames[] = {
    "Arri_1000Plus_TU_L1_Flood", "Arri_1000Plus_TU_L1_Spot", "Arri_1000Plus_TU_L2_Flood", "Arri_1000Plus_TU_L2_Spot",
    "Arri_2000Plus_TU_L1_Flood", "Arri_2000Plus_TU_L1_Spot", "Arri_2000Plus_TU_L2_Flood", "Arri_2000Plus_TU_L2_Spot",
    "Arri_650Plus_TU_L1_Flood", "Arri_650Plus_TU_L1_Spot", "Arri_650Plus_TU_L2_Flood", "Arri_650Plus_TU_L2_Spot",
    "Arri_650Plus_TU_L3_Flood", "Arri_650Plus_TU_L3_Spot", "Arri_650Plus_TU_L4_Flood", "Arri_650Plus_TU_L4_Spot",
    "Arri_Compact125W_HMI_Flood", "Arri_Compact125W_HMI_Spot", "Arri_D5_1_1200W_HMI_Flood",
    "Arri_D5_1_1200W_HMI_Spot", "Arri_Daylight_Compact_1200W_HMI_Flood", "Arri_Daylight_Compact_1200W_HMI_Spot",
    "Arri_Daylight_Compact_2500W_HMI_Flood_EVG_Max", "Arri_Daylight_Compact_2500W_HMI_Flood_EVG_Min",
    "Arri_Daylight_Compact_2500W_HMI_Spot_EVG_Max", "Arri_Daylight_Compact_2500W_HMI_Spot_EVG_Min",
    "Arri_L5_C_LED_3200K_100PC_Spot", "Arri_L5_C_LED_6500K_100PC_Spot", "Arri_L7_C_LED_3200K_100PC_Spot",
    "Arri_L7_C_LED_6500K_100PC_Spot", "Arri_LoCaster_3200K_100PC_Power", "Arri_LoCaster_3200K_50PC_Power",
    "Arri_LoCaster_6500K_100PC_Power", "Arri_LoCaster_6500K_50PC_Power", "Arri_M40_2500W_HMI_18Degrees_EVG_Max",
    "Arri_M40_2500W_HMI_18Degrees_EVG_Min", "Arri_M40_2500W_HMI_52Degrees_EVG_Max",
    "Arri_M40_2500W_HMI_52Degrees_EVG_Min", "Bron_Kobold_Lumax_4x40W_L1_EVG_Max35W_Eggcrate",
    "Bron_Kobold_Lumax_4x40W_L1_EVG_Max35W_no_Eggcrate", "Bron_Kobold_Lumax_4x40W_L1_EVG_Max55W_Eggcrate",
    "Bron_Kobold_Lumax_4x40W_L1_EVG_Max55W_no_Eggcrate", "Bron_Kobold_Lumax_4x40W_L2_EVG_Max35W_Eggcrate",
    "Bron_Kobold_Lumax_4x40W_L2_EVG_Max35W_no_Eggcrate", "Bron_Kobold_Lumax_4x40W_L2_EVG_Max55W_Eggcrate",
    "Bron_Kobold_Lumax_4x40W_L2_EVG_Max55W_no_Eggcrate", "CMT_Kinoflo_4feet4bank_L1_KF55_FL_EVG_2feet_Eggcrate",
    "CMT_Kinoflo_4feet4bank_L1_KF55_FL_EVG_2feet_no_Eggcrate", "CMT_Kinoflo_4feet4bank_L1_KF55_FL_EVG_4feet_Eggcrate",
    "CMT_Kinoflo_4feet4bank_L1_KF55_FL_EVG_4feet_no_Eggcrate", "CMT_Kinoflo_4feet4bank_L2_KF32_FL_EVG_2feet_Eggcrate",
    "CMT_Kinoflo_4feet4bank_L2_KF32_FL_EVG_2feet_no_Eggcrate", "CMT_Kinoflo_4feet4bank_L2_KF32_FL_EVG_4feet_Eggcrate",
    "CMT_Kinoflo_4feet4bank_L2_KF32_FL_EVG_4feet_no_Eggcrate", "Dedolight_Aspheric2_TU_L1_3200K_Flood",
    "Dedolight_Aspheric2_TU_L1_3200K_Spot", "Dedolight_Aspheric2_TU_L1_3400K_Flood",
    "Dedolight_Aspheric2_TU_L1_3400K_Spot", "Dedolight_Aspheric2_TU_L2_3200K_Flood",
    "Dedolight_Aspheric2_TU_L2_3200K_Spot", "Dedolight_Aspheric2_TU_L2_3400K_Flood",
    "Dedolight_Aspheric2_TU_L2_3400K_Spot", "Dedolight_Aspheric2_TU_L3_3200K_Flood",
    "Dedolight_Aspheric2_TU_L3_3200K_Spot", "Dedolight_Aspheric2_TU_L3_3400K_Flood",
    "Dedolight_Aspheric2_TU_L3_3400K_Spot", "Kobold_Dlf_575_HMI_Flood_EVG_Max", "Kobold_Dlf_575_HMI_Flood_EVG_Min",
    "Kobold_Dlf_575_HMI_Spot_EVG_Max", "Kobold_Dlf_575_HMI_Spot_EVG_Min",
};

// ---- first use from several threads -----------------------------------------------------------
// These come first in the file so that, in a run of this suite, their calls are
// the first calls of the functions: the tables are built while racing.

template <class Lookup>
void expectConcurrentFirstCalls(Lookup lookup, const char* name, ox::u64 count)
{
    constexpr int kThreads = 8;
    // Sized before any thread starts, so each thread assigns its own element and the vector never
    // reallocates under them. That is why no lock is needed around the results.
    std::vector<Table> results(kThreads);
    std::vector<std::thread> threads;
    // The loop counter t is captured by value because it moves on while the threads run. The
    // references to results and lookup stay valid because every thread is joined before this
    // function returns.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&results, &lookup, name, t] { results[t] = lookup(String(name)); });
    // Joining must come before the checks below: it makes the writes of the threads visible here
    // and ends their use of the locals.
    for (auto& th : threads)
        th.join();
    // Comparing results[0] with itself proves nothing about its contents; for that element the
    // size check does the work. The others must match it sample for sample, which would expose a
    // table copied while still half built.
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(results[t].size(), count) << t;
        EXPECT_TRUE(sameTable(results[t], results[0])) << t;
    }
    // The eight tables are alive at the same time, so separate allocations must have different
    // addresses. Each is compared with the first one only, not with every other.
    for (int t = 1; t < kThreads; ++t)
        EXPECT_NE(results[t].data(), results[0].data()) << "copies share storage";
}

// The three functions are raced one after another, with eight threads on one name each time. The
// sizes 486 and 611 repeat the ice and brass rows of kIorShapes; 101 is the common lamp table
// size.
TEST(BuiltinSpectraTest, ConcurrentFirstCallsBuildCompleteTables)
{
    expectConcurrentFirstCalls(namedIorN, "ice", 486);
    expectConcurrentFirstCalls(namedIorK, "brass", 611);
    expectConcurrentFirstCalls(namedLampSpectrum, "Arri_Compact125W_HMI_Spot", 101);
}

// ---- named complex-IOR tables -------------------------------------------------------------------

struct IorShape {
    const char* name;
    ox::u64 nCount;
    // Wavelengths of the first and last sample, not index values. They are compared exactly.
    double nFirst, nLast;
    ox::u64 kCount; // 0: no k table
    double kFirst, kLast;
};

// The totals in IorTablesHaveTheirShapesAndTotals are sums over these rows: 37 names give 5112 n
// samples, and the 25 names with a k table give 3686. Adding or resizing a row means changing
// those totals too.
const IorShape kIorShapes[] = {
    {"aluminum", 200, 61.992, 247970, 200, 61.992, 247970},
    {"brass", 611, 210, 55555.6, 611, 210, 55555.6},
    {"copper", 200, 206.64, 12398, 200, 206.64, 12398},
    {"gold", 200, 247.97, 6199.2, 200, 247.97, 6199.2},
    {"iron", 49, 188, 1937, 49, 188, 1937},
    {"lead", 72, 450, 12000, 72, 450, 12000},
    {"mercury", 76, 63.58, 6199.21, 76, 63.58, 6199.21},
    {"platinum", 200, 247.97, 12398, 200, 247.97, 12398},
    {"silver", 200, 247.97, 12398, 200, 247.97, 12398},
    {"titanium", 49, 188, 1937, 49, 188, 1937},
    {"bk7", 101, 300, 2500, 25, 300, 2500},
    {"baf10", 101, 350, 2500, 21, 350, 2500},
    {"soda_lime_green", 101, 320, 4600, 105, 320, 4600},
    {"soda_lime_clear", 101, 310, 4600, 106, 310, 4600},
    {"soda_lime_grey", 101, 320, 4600, 105, 320, 4600},
    {"soda_lime_bronze", 101, 320, 4600, 105, 320, 4600},
    {"water", 169, 200, 200000, 169, 200, 200000},
    {"acetone", 101, 476.5, 830, 0, 0, 0},
    {"benzene", 101, 450, 1551, 0, 0, 0},
    {"cellulose", 101, 436.8, 1052, 0, 0, 0},
    {"nas21", 101, 436.8, 1052, 0, 0, 0},
    {"optorez1330", 101, 436.8, 1052, 0, 0, 0},
    {"pmma", 101, 436.8, 1052, 0, 0, 0},
    {"polycarbonate", 101, 436.8, 1052, 0, 0, 0},
    {"polystyrene", 101, 436.8, 1052, 0, 0, 0},
    {"pvp", 101, 375, 1000, 26, 375, 1000},
    {"zeonexE48R", 101, 436.8, 1052, 0, 0, 0},
    {"diamond", 176, 35.424054, 10000, 176, 35.424054, 10000},
    {"germanium", 46, 206.6, 826.6, 46, 206.6, 826.6},
    {"ice", 486, 44.3, 2000000000, 486, 44.3, 2000000000},
    {"quartz", 101, 210, 6700, 0, 0, 0},
    {"salt", 101, 200, 30000, 0, 0, 0},
    {"sapphire", 101, 200, 5000, 0, 0, 0},
    {"silicon", 129, 263.8, 826.6, 129, 263.8, 826.6},
    {"acetylene", 13, 435.8, 10000, 13, 435.8, 10000},
    {"diesel", 304, 260, 55555.6, 304, 260, 55555.6},
    {"propane", 13, 435.8, 10000, 13, 435.8, 10000},
};

void expectWellFormed(const Table& t, const char* what)
{
    // No spare capacity is allowed: a returned table is allocated to its exact size.
    EXPECT_EQ(t.capacity(), t.size()) << what;
    for (ox::u64 i = 0; i < t.size(); ++i) {
        // Zero is accepted because k is 0 where a material does not absorb, as in the upper part
        // of the diamond table.
        EXPECT_GE(t[i].y, 0.0) << what << " #" << i;
        // The first sample has no predecessor, and i is unsigned, so i - 1 would wrap around.
        // Strictly greater also rules out duplicate wavelengths.
        if (i > 0) {
            EXPECT_GT(t[i].x, t[i - 1].x) << what << " #" << i;
        }
    }
}

TEST(BuiltinSpectraTest, IorTablesHaveTheirShapesAndTotals)
{
    ox::u64 nTotal = 0, kTotal = 0, kTables = 0;
    // The minima start far above any table value and the maxima at 0, so the first sample replaces
    // the minimum and any positive value replaces the maximum.
    double nMin = 1e300, nMax = 0, kMin = 1e300, kMax = 0;
    Sample nMinAt, nMaxAt, kMaxAt;
    for (const IorShape& s : kIorShapes) {
        SCOPED_TRACE(s.name);
        const Table n = namedIorN(String(s.name));
        // Has to be an ASSERT: front() and back() below need a table with samples.
        ASSERT_EQ(n.size(), s.nCount);
        EXPECT_EQ(n.front().x, s.nFirst);
        EXPECT_EQ(n.back().x, s.nLast);
        expectWellFormed(n, "n");
        nTotal += n.size();
        for (const Sample& v : n) {
            // Strict comparisons keep the first sample found when values tie, in the order of
            // kIorShapes. The comma joins both assignments under the one if, so value and
            // wavelength stay in step.
            if (v.y < nMin)
                nMin = v.y, nMinAt = v;
            if (v.y > nMax)
                nMax = v.y, nMaxAt = v;
        }
        const Table k = namedIorK(String(s.name));
        ASSERT_EQ(k.size(), s.kCount);
        // For a name without a k table the lookup must give a table without storage. The continue
        // keeps such names out of kTables and away from front() on an empty table.
        if (s.kCount == 0) {
            expectEmpty(k);
            continue;
        }
        ++kTables;
        EXPECT_EQ(k.front().x, s.kFirst);
        EXPECT_EQ(k.back().x, s.kLast);
        expectWellFormed(k, "k");
        kTotal += k.size();
        for (const Sample& v : k) {
            // No wavelength is kept for the minimum because it is not unique: diamond alone has 29
            // samples with k equal to 0.
            kMin = std::min(kMin, v.y);
            if (v.y > kMax)
                kMax = v.y, kMaxAt = v;
        }
    }
    // These figures cover the whole data set, so they also catch changes in samples that no other
    // test looks at, provided they move a count or an extreme.
    EXPECT_EQ(nTotal, 5112u);
    EXPECT_EQ(kTables, 25u);
    EXPECT_EQ(kTotal, 3686u);
    EXPECT_EQ(nMin, 0.039141);
    EXPECT_EQ(nMinAt.x, 102.22);
    EXPECT_EQ(nMax, 473.49);
    // 247970 is the last wavelength of aluminum, where both the largest n and the largest k are
    // found.
    EXPECT_EQ(nMaxAt.x, 247970);
    EXPECT_EQ(kMin, 0.0);
    EXPECT_EQ(kMax, 524.58);
    EXPECT_EQ(kMaxAt.x, 247970);
}

TEST(BuiltinSpectraTest, IorTellingSamples)
{
    struct Telling {
        const char* name;
        // Chooses the lookup: true reads the k table, false the n table.
        bool k;
        Sample first, second, last;
        double tolerance; // 0: exact
    };
    // The bk7 indices are written with 12 significant digits, so rounding alone can put them off
    // by 5e-12; the tolerance of 6e-12 sits just above that. The other rows are compared exactly.
    const Telling cases[] = {
        {"copper", false, {206.64, 1.3031}, {210.94, 1.322}, {12398, 12.406}, 0},
        {"copper", true, {206.64, 1.6826}, {210.94, 1.7001}, {12398, 78.579}, 0},
        // The bk7 index comes from its dispersion formula; 12 digits are given.
        {"bk7", false, {300, 1.55277026357}, {322, 1.54586992892}, {2500, 1.48601770957}, 6e-12},
        {"bk7", true, {300, 2.8607e-6}, {310, 1.3679e-6}, {2500, 8.13e-6}, 0},
        {"water", false, {200, 1.396}, {225, 1.373}, {200000, 2.13}, 0},
        {"water", true, {200, 1.1e-7}, {225, 4.9e-8}, {200000, 0.504}, 0},
    };
    for (const Telling& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.k ? " k" : " n"));
        const Table t = c.k ? namedIorK(String(c.name)) : namedIorN(String(c.name));
        // With at least three samples, the first, second and last are different elements.
        ASSERT_GE(t.size(), 3u);
        const Sample got[] = {t[0], t[1], t.back()};
        const Sample want[] = {c.first, c.second, c.last};
        for (int i = 0; i < 3; ++i) {
            // The wavelength must be exact even in the row with a tolerance; that tolerance
            // applies to y alone.
            EXPECT_EQ(got[i].x, want[i].x) << i;
            if (c.tolerance == 0) {
                EXPECT_EQ(got[i].y, want[i].y) << i;
            } else {
                EXPECT_NEAR(got[i].y, want[i].y, c.tolerance) << i;
            }
        }
    }

    // Columns are wavelength, n and k. One wavelength column serves both lookups, so this also
    // pins that the two tables share their grid.
    const double acetylene[13][3] = {
        {435.8, 1.56, 0.46}, {450, 1.56, 0.48}, {550, 1.56, 0.46}, {650, 1.57, 0.44}, {806.5, 1.57, 0.46},
        {2500, 2.31, 1.26}, {3000, 2.62, 1.62}, {4000, 2.74, 1.64}, {5000, 2.88, 1.82}, {6000, 3.22, 1.84},
        {7000, 3.49, 2.17}, {8500, 4.22, 3.46}, {10000, 4.8, 3.82},
    };
    const Table n = namedIorN("acetylene");
    const Table k = namedIorK("acetylene");
    ASSERT_EQ(n.size(), 13u);
    ASSERT_EQ(k.size(), 13u);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(n[i].x, acetylene[i][0]) << i;
        EXPECT_EQ(n[i].y, acetylene[i][1]) << i;
        EXPECT_EQ(k[i].x, acetylene[i][0]) << i;
        EXPECT_EQ(k[i].y, acetylene[i][2]) << i;
    }
}

TEST(BuiltinSpectraTest, IorNamesMatchExactly)
{
    // Near misses in case, surrounding blanks and length. "soda_lime" is the common start of four
    // real names, so a prefix match would be caught here.
    const char* const misses[] = {"Copper", "COPPER", " copper", "copper ", "coppe", "copperx", "", "path", "data",
                                  "Aluminum", "soda_lime", "bk7\t"};
    for (const char* name : misses) {
        SCOPED_TRACE(std::string("'") + name + "'");
        expectEmpty(namedIorN(String(name)));
        expectEmpty(namedIorK(String(name)));
    }
    // The exact spelling still works after the failed lookups of similar names.
    EXPECT_EQ(namedIorN("copper").size(), 200u);
    EXPECT_EQ(namedIorK("copper").size(), 200u);
    EXPECT_EQ(namedIorN("sapphire").size(), 101u);
    // A known name without a k table gives the same empty result as an unknown name, so callers
    // cannot tell the two apart from namedIorK alone.
    expectEmpty(namedIorK("sapphire"));
}

TEST(BuiltinSpectraTest, IorSharedGrids)
{
    // Names that share one grid, in both tables where both exist.
    const char* const pairs[][2] = {{"iron", "titanium"}, {"platinum", "silver"}, {"acetylene", "propane"}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p[0]);
        EXPECT_TRUE(sameGrid(namedIorN(p[0]), namedIorN(p[1])));
        EXPECT_TRUE(sameGrid(namedIorK(p[0]), namedIorK(p[1])));
        // The values must differ although the wavelengths agree; otherwise one table handed out
        // under both names would pass the checks above.
        EXPECT_FALSE(sameTable(namedIorN(p[0]), namedIorN(p[1])));
    }
    const char* const plastics[] = {"cellulose", "nas21", "optorez1330", "pmma", "polycarbonate", "polystyrene",
                                    "zeonexE48R"};
    const Table pmma = namedIorN("pmma");
    for (const char* name : plastics) {
        const Table t = namedIorN(name);
        EXPECT_TRUE(sameGrid(t, pmma)) << name;
        for (ox::u64 i = 1; i < t.size(); ++i) {
            // 101 samples from 436.8 to 1052 make 100 steps averaging 6.152, so bounds of 6 and 7
            // leave little room for uneven spacing without fixing the exact step.
            EXPECT_GE(t[i].x - t[i - 1].x, 6.0) << name;
            EXPECT_LE(t[i].x - t[i - 1].x, 7.0) << name;
        }
    }

    // Tables on the same grid for n and k, except the formula glasses and pvp.
    const char* const ownKGrid[] = {"bk7", "baf10", "pvp", "soda_lime_green", "soda_lime_clear", "soda_lime_grey",
                                    "soda_lime_bronze"};
    for (const IorShape& s : kIorShapes) {
        if (s.kCount == 0)
            continue;
        // The names are C strings, so they are compared by content with strcmp; comparing pointers
        // would depend on how literals are stored.
        const bool own = std::any_of(std::begin(ownKGrid), std::end(ownKGrid),
            [&s](const char* n) { return std::strcmp(n, s.name) == 0; });
        // Checks both directions: a name outside the list must share its grid, and a listed one
        // must not. For bk7 the sizes alone, 101 and 25, already make sameGrid false.
        EXPECT_EQ(sameGrid(namedIorN(s.name), namedIorK(s.name)), !own) << s.name;
    }

    // Even steps of 22: the last index, 100, gives 300 + 2200 = 2500, the end listed in
    // kIorShapes.
    const Table bk7 = namedIorN("bk7");
    for (ox::u64 i = 0; i < bk7.size(); ++i)
        EXPECT_DOUBLE_EQ(bk7[i].x, 300.0 + 22.0 * i) << i;
    // 26 samples in steps of 25 run from 375 to 1000.
    const Table pvpK = namedIorK("pvp");
    for (ox::u64 i = 0; i < pvpK.size(); ++i)
        EXPECT_DOUBLE_EQ(pvpK[i].x, 375.0 + 25.0 * i) << i;
    // The k grid of bk7 is uneven, with steps of 10, 10, 14 and 16 at its start, so these
    // wavelengths are listed rather than computed.
    const double bk7K[] = {300, 310, 320, 334, 350};
    const Table bk7k = namedIorK("bk7");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bk7k[i].x, bk7K[i]) << i;
    const double baf10K[] = {350, 365, 370, 380};
    const Table baf10k = namedIorK("baf10");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(baf10k[i].x, baf10K[i]) << i;

    // Soda-lime: one n table for green, grey and bronze; k on one grid of
    // 10 nm steps to 1000 nm, then 100 nm steps, with values of their own.
    const Table green = namedIorN("soda_lime_green");
    EXPECT_TRUE(sameTable(green, namedIorN("soda_lime_grey")));
    EXPECT_TRUE(sameTable(green, namedIorN("soda_lime_bronze")));
    EXPECT_FALSE(sameTable(green, namedIorN("soda_lime_clear")));
    const Table greenK = namedIorK("soda_lime_green");
    const Table greyK = namedIorK("soda_lime_grey");
    const Table bronzeK = namedIorK("soda_lime_bronze");
    EXPECT_TRUE(sameGrid(greenK, greyK));
    EXPECT_TRUE(sameGrid(greenK, bronzeK));
    EXPECT_FALSE(sameTable(greenK, greyK));
    EXPECT_FALSE(sameTable(greenK, bronzeK));
    // The step is chosen by its upper end: 990 to 1000 is still 10, 1000 to 1100 is 100. From 320
    // this gives 69 samples up to 1000 and 36 more up to 4600, which makes the 105 in kIorShapes.
    for (ox::u64 i = 1; i < greenK.size(); ++i)
        EXPECT_NEAR(greenK[i].x - greenK[i - 1].x, greenK[i].x <= 1000 ? 10.0 : 100.0, 1e-9) << i;
}

TEST(BuiltinSpectraTest, IorEdgeValues)
{
    // Diamond is transparent beyond the band edge: k is 0 from 221.400335 nm.
    const Table k = namedIorK("diamond");
    ASSERT_EQ(k.size(), 176u);
    // Index 146 is the last absorbing sample and 147 the first zero, so the two loops below split
    // the table exactly there.
    EXPECT_EQ(k[146].x, 213.76584);
    EXPECT_EQ(k[146].y, 0.002904905);
    EXPECT_EQ(k[147].x, 221.400335);
    for (ox::u64 i = 147; i < 176; ++i)
        EXPECT_EQ(k[i].y, 0.0) << i;
    for (ox::u64 i = 0; i < 147; ++i)
        EXPECT_GT(k[i].y, 0.0) << i;

    // The formula spacing: even below a range ratio of 20, geometric above.
    const Table quartz = namedIorN("quartz");
    // The range ratio of quartz is 6700 / 210, about 31.9, so its spacing is geometric: each step
    // multiplies by about 1.035. The first pair sets the ratio and the loop starts at the next
    // pair.
    const double ratio = quartz[1].x / quartz[0].x;
    for (ox::u64 i = 2; i < quartz.size(); ++i)
        EXPECT_NEAR(quartz[i].x / quartz[i - 1].x, ratio, 1e-12) << i;
    // For acetone 830 / 476.5 is about 1.74, well below 20, so the steps are even: (830 - 476.5) /
    // 100 = 3.535.
    const Table acetone = namedIorN("acetone");
    for (ox::u64 i = 1; i < acetone.size(); ++i)
        EXPECT_NEAR(acetone[i].x - acetone[i - 1].x, 3.535, 1e-9) << i;
    // Dispersion: a formula index falls with wavelength in these ranges.
    for (const char* name : {"bk7", "quartz", "sapphire", "pmma", "acetone"}) {
        const Table t = namedIorN(name);
        // Compares the two ends only; it does not prove that the index falls at every step.
        EXPECT_GT(t.front().y, t.back().y) << name;
        EXPECT_GT(t.back().y, 1.0) << name;
    }
}

TEST(BuiltinSpectraTest, ResultsAreIndependentCopies)
{
    Table a = namedIorN("gold");
    const Table b = namedIorN("gold");
    ASSERT_EQ(a.size(), 200u);
    // Both tables are alive, so different addresses mean separate storage.
    EXPECT_NE(a.data(), b.data());
    const double first = a[0].y;
    a[0].y = -1;
    // Growing the copy goes further than changing a value: neither the size nor the samples of b
    // may follow.
    a.push_back(Sample(1, 1));
    EXPECT_EQ(b[0].y, first);
    EXPECT_EQ(b.size(), 200u);
    // A lookup made after the changes shows that the source behind the function is untouched, not
    // just the earlier copy b.
    const Table c = namedIorN("gold");
    EXPECT_EQ(c[0].y, first);
    EXPECT_EQ(c.size(), 200u);

    Table k = namedIorK("gold");
    k.clear();
    EXPECT_EQ(namedIorK("gold").size(), 200u);

    Table lamp = namedLampSpectrum("Arri_650Plus_TU_L1_Spot");
    ASSERT_EQ(lamp.size(), 101u);
    lamp[0].y = 7;
    // The original first value, also listed as at380 for this lamp in LampTellingSamples, must
    // come back although the copy was set to 7.
    EXPECT_EQ(namedLampSpectrum("Arri_650Plus_TU_L1_Spot")[0].y, 0.0024201327);
}

// ---- named lamp tables ------------------------------------------------------------------------------

TEST(BuiltinSpectraTest, LampTablesShareTheGridAndStayInRange)
{
    double low = 1e300, high = 0;
    const char* lowName = nullptr;
    const char* highName = nullptr;
    double lowAt = 0, highAt = 0;
    for (const char* name : kLampNames) {
        SCOPED_TRACE(name);
        const Table t = namedLampSpectrum(String(name));
        ASSERT_EQ(t.size(), 101u);
        EXPECT_EQ(t.capacity(), 101u);
        double top = 0;
        for (ox::u64 i = 0; i < 101; ++i) {
            // Wavelengths run from 380 to 780 in steps of 4. These whole numbers are exact in a
            // double, so plain equality is right.
            EXPECT_EQ(t[i].x, 380.0 + 4.0 * static_cast<double>(i));
            // Unlike k values, lamp samples may not be 0.
            EXPECT_GT(t[i].y, 0.0);
            top = std::max(top, t[i].y);
            if (t[i].y < low)
                low = t[i].y, lowName = name, lowAt = t[i].x;
            if (t[i].y > high)
                high = t[i].y, highName = name, highAt = t[i].x;
        }
        // Bounds for the peak of each table, and both are reached: the lower one by the lamp that
        // also holds the smallest sample, at 608, the upper one by the overall maximum at 436.
        EXPECT_GE(top, 0.0003905223);
        EXPECT_LE(top, 4.1944019052);
        EXPECT_EQ(namedLampUnit(String(name)), "radiance");
    }
    EXPECT_EQ(low, 1.27391664875e-6);
    EXPECT_STREQ(lowName, "Arri_LoCaster_3200K_50PC_Power");
    EXPECT_EQ(lowAt, 396.0);
    EXPECT_EQ(high, 4.1944019052);
    EXPECT_STREQ(highName, "CMT_Kinoflo_4feet4bank_L1_KF55_FL_EVG_4feet_no_Eggcrate");
    EXPECT_EQ(highAt, 436.0);

    // The list is in ASCII order and unique even when case is folded.
    for (std::size_t i = 1; i < std::size(kLampNames); ++i) {
        // Strict order between neighbours orders the whole list and rules out exact duplicates.
        EXPECT_LT(std::strcmp(kLampNames[i - 1], kLampNames[i]), 0) << i;
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(String(kLampNames[i]).compareNoCase(String(kLampNames[j])), 0);
    }
    EXPECT_EQ(std::size(kLampNames), 70u);
}

TEST(BuiltinSpectraTest, LampTellingSamples)
{
    struct Telling {
        const char* name;
        double at380, at436, at548, at580, at700, at780;
        // The peak may fall outside the six sampled wavelengths, as at 636 or 608, so it is kept
        // separately.
        double largest, largestAt;
    };
    const Telling cases[] = {
        {"Arri_Compact125W_HMI_Spot", 0.0336644892, 0.049983425, 0.0513822219, 0.0457692448, 0.0199585057,
         0.0176247025, 0.0513822219, 548},
        {"Arri_650Plus_TU_L1_Spot", 0.0024201327, 0.0061154803, 0.0176903734, 0.0213359704, 0.0326403465,
         0.0372660563, 0.0372660563, 780},
        {"Arri_L5_C_LED_3200K_100PC_Spot", 0.0001175704, 0.0120682607, 0.0164695441, 0.0199300374, 0.0056777601,
         0.0009199795, 0.0412964868, 636},
        {"CMT_Kinoflo_4feet4bank_L1_KF55_FL_EVG_4feet_no_Eggcrate", 0.0111627711, 4.1944019052, 3.0286697317,
         1.8732615623, 0.7597274966, 0.1324392475, 4.1944019052, 436},
        {"Arri_LoCaster_3200K_50PC_Power", 2.33846520501e-6, 0.0001042398, 0.000238087, 0.0003268971,
         8.28075773569e-5, 1.44261903605e-5, 0.0003905223, 608},
    };
    // Turns a wavelength into an index: 436 gives (436 - 380) / 4 = 14. The cast truncates, so 437
    // would also give 14; pass only grid wavelengths from 380 to 780.
    const auto at = [](const Table& t, double wavelength) { return t[static_cast<ox::u64>((wavelength - 380) / 4)]; };
    for (const Telling& c : cases) {
        SCOPED_TRACE(c.name);
        const Table t = namedLampSpectrum(String(c.name));
        ASSERT_EQ(t.size(), 101u);
        const double wavelengths[] = {380, 436, 548, 580, 700, 780};
        const double values[] = {c.at380, c.at436, c.at548, c.at580, c.at700, c.at780};
        for (int i = 0; i < 6; ++i) {
            // Confirms that the index computed by at() really lands on the requested wavelength
            // before its value is judged.
            EXPECT_EQ(at(t, wavelengths[i]).x, wavelengths[i]);
            EXPECT_EQ(at(t, wavelengths[i]).y, values[i]) << wavelengths[i];
        }
        // Orders samples by value, not by wavelength. max_element returns the first of equal
        // maxima, so the count below is needed to show that the peak occurs once.
        const Sample* top = std::max_element(t.begin(), t.end(), [](const Sample& a, const Sample& b) {
            return a.y < b.y;
        });
        EXPECT_EQ(top->x, c.largestAt);
        EXPECT_EQ(top->y, c.largest);
        EXPECT_EQ(std::count_if(t.begin(), t.end(), [&c](const Sample& s) { return s.y == c.largest; }), 1);
    }
    // Index 4 holds the smallest value of all lamp tables, the same one
    // LampTablesShareTheGridAndStayInRange finds by searching.
    EXPECT_EQ(at(namedLampSpectrum("Arri_LoCaster_3200K_50PC_Power"), 396).y, 1.27391664875e-6);
}

TEST(BuiltinSpectraTest, LampNamesMatchIgnoringCaseOnly)
{
    // This table is the reference for the other spellings, so its ends are pinned to known values
    // first.
    const Table spot = namedLampSpectrum("Arri_Compact125W_HMI_Spot");
    ASSERT_EQ(spot.size(), 101u);
    EXPECT_EQ(spot.front().x, 380.0);
    EXPECT_EQ(spot.front().y, 0.0336644892);
    EXPECT_EQ(spot.back().x, 780.0);
    EXPECT_EQ(spot.back().y, 0.0176247025);
    for (const char* name : {"arri_compact125w_hmi_spot", "ARRI_COMPACT125W_HMI_SPOT", "aRRI_cOMPACT125w_hmi_sPOT"})
        EXPECT_TRUE(sameTable(namedLampSpectrum(String(name)), spot)) << name;

    // Only case is forgiven: blanks, missing or extra characters and bare prefixes must miss. The
    // material name "copper" is no lamp name either.
    const char* const misses[] = {" Arri_Compact125W_HMI_Spot", "Arri_Compact125W_HMI_Spot ", "Arri_Compact125W_HMI",
                                  "Arri_Compact125W_HMI_Spot_", "Arri_Compact125W_HMI_Spots", "Arri", "", "path",
                                  "data", "copper"};
    for (const char* name : misses) {
        SCOPED_TRACE(std::string("'") + name + "'");
        expectEmpty(namedLampSpectrum(String(name)));
        // The unit is "radiance" even for unknown names, so it says nothing about whether a lamp
        // exists; only an empty spectrum does.
        EXPECT_EQ(namedLampUnit(String(name)), "radiance");
    }
    // Lamp names are not IOR names, nor the other way round.
    expectEmpty(namedIorN("Arri_Compact125W_HMI_Spot"));
}

} // namespace
