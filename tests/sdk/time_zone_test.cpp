// The standard-time offset by position: the embedded raster of time-zone
// offsets, its lookup and its one-time unpacking.

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/time_zone.h>

#include "builtin/time_zone_store.h"

namespace {

namespace impl = ox::tovra::impl;

struct Place {
    const char* name;
    double latitude;
    double longitude;
    double hours;
};

TEST(UtcOffsetAt, StandardTimeOfPlaces)
{
    const Place places[] = {
        {"Gulf of Guinea", 0, 0, 0},
        {"London", 51.5, -0.12, 0},
        {"New York", 40.7, -74.0, -5},
        {"Delhi", 28.6, 77.2, 5.5},
        {"Kathmandu", 27.7, 85.3, 5.75},
        {"Adelaide", -34.9, 138.6, 9.5},
        {"Tokyo", 35.7, 139.7, 9},
        {"Kiritimati", 1.87, -157.4, 14},
        {"Honolulu", 21.3, -157.9, -10},
        // West of the first column: looked up one turn further east.
        {"Chatham Islands", -43.95, -176.55, 12.75},
        {"Tonga", -21.1, -175.2, 13},
        {"Barcelona", 41.387, 2.170, 1},
        {"Minneapolis", 44.9778, -93.265, -6},
        // Daylight saving is not part of it: Madrid in summer is still +1.
        {"Madrid", 40.4168, -3.7038, 1},
        // Open sea: the nautical zone of the longitude.
        {"mid-Atlantic", 30.0, -40.0, -3},
        {"south Pacific", -40.0, -130.0, -9},
    };
    for (const Place& p : places)
        EXPECT_EQ(ox::tovra::utcOffsetAt(p.latitude, p.longitude), p.hours) << p.name;
}

TEST(UtcOffsetAt, RasterHoldsOffsetsInEighthsOfAnHour)
{
    const ox::ds::Vector<unsigned char>& raster = ox::tovra::timeZoneRaster();
    ASSERT_EQ(raster.size(), 14841000u);
    // Every byte is an offset between -12 and +14 hours.
    unsigned char low = 255, high = 0;
    for (unsigned char b : raster) {
        low = std::min(low, b);
        high = std::max(high, b);
    }
    EXPECT_GE(low, 126 - 8 * 12);
    EXPECT_EQ(high, 126 + 8 * 14);
    // The same raster on every call.
    EXPECT_EQ(ox::tovra::timeZoneRaster().data(), raster.data());
}

TEST(UtcOffsetAt, PolesAndDateLineStayInTheirColumn)
{
    const ox::ds::Vector<unsigned char>& raster = ox::tovra::timeZoneRaster();
    ASSERT_EQ(raster.size(), impl::timeZoneCells);
    const auto byteAt = [&](ox::u64 column, ox::u64 row) {
        return (raster[column * impl::timeZoneRows + row] - 126) * 0.125;
    };
    // Column 4351 starts at longitude 180; -180 is looked up as 180.
    for (double latitude : {-60.0, -10.0, 0.0, 30.0, 65.0}) {
        EXPECT_EQ(ox::tovra::utcOffsetAt(latitude, -180), ox::tovra::utcOffsetAt(latitude, 180)) << latitude;
    }
    EXPECT_EQ(ox::tovra::utcOffsetAt(90, 10), byteAt(2226, 3297));
    EXPECT_EQ(ox::tovra::utcOffsetAt(-90, 10), byteAt(2226, 0));
    EXPECT_EQ(ox::tovra::utcOffsetAt(90, 180), byteAt(4351, 3297));
}

// Where a position falls: a raster that is 0 h everywhere except one cell.
struct CellCase {
    double latitude;
    double longitude;
    ox::u64 column;
    ox::u64 row;
};

TEST(UtcOffsetAt, LookupFindsTheCellOfAPosition)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CellCase cases[] = {
        {0, 0, 2101, 1649},          // 12.5 x 168.08443 = 2101.05
        {90, 0, 2101, 3297},         // the upper edge of the last row
        {-90, 0, 2101, 0},
        {89.999, 0, 2101, 3297},
        {0, -168.08443, 0, 1649},    // the first column's west edge
        {0, -168.08444, 4499, 1649}, // just west of it: one turn further east
        {0, 180, 4351, 1649},
        {0, -180, 4351, 1649},
        {0, 191.9, 4499, 1649},
        {0, 400, 4499, 1649},        // beyond the raster: clamped
        {0, -1000, 0, 1649},
        {nan, 0, 2101, 0},           // not a number: the first row
        {0, nan, 0, 1649},
    };
    ox::ds::Vector<unsigned char> raster(impl::timeZoneCells, true, 126);
    for (const CellCase& c : cases) {
        const ox::u64 index = c.column * impl::timeZoneRows + c.row;
        raster[index] = 238;
        EXPECT_EQ(impl::rasterOffsetAt(raster, c.latitude, c.longitude), 14.0)
            << "latitude " << c.latitude << ", longitude " << c.longitude;
        raster[index] = 126;
    }
}

TEST(UtcOffsetAt, NauticalZoneWhenTheRasterIsMissing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Place cases[] = {
        {"Greenwich", 10, 0, 0},
        {"zone edge, east", 0, 7.5, 1},
        {"zone edge, west", 0, -7.5, -1},
        {"inside zone 0", 0, 7.4999, 0},
        {"date line, east side", 0, 180, 12},
        {"date line, west side", 0, -180, 12},
        {"west of the date line", 0, -172.5, -12},
        {"wrapped", 0, 540, 12},
        {"wrapped west", 0, -345, 1},
        {"not a number", 0, nan, 0},
        {"infinite", 0, std::numeric_limits<double>::infinity(), 0},
    };
    for (const Place& p : cases)
        EXPECT_EQ(impl::nauticalOffsetAt(p.longitude), p.hours) << p.name;
}

TEST(TimeZoneRasterStore, UnpacksOnceAndKeepsTheRaster)
{
    impl::TimeZoneRasterStore store(impl::resources::timeZoneRasterZ, impl::resources::timeZoneRasterZSize);
    EXPECT_EQ(store.unpackCount(), 0u);
    const ox::ds::Vector<unsigned char>& first = store.get();
    ASSERT_EQ(first.size(), impl::timeZoneCells);
    const ox::ds::Vector<unsigned char>& second = store.get();
    EXPECT_EQ(second.data(), first.data());
    EXPECT_EQ(store.unpackCount(), 1u);
    EXPECT_EQ(impl::resources::timeZoneRasterZInflatedSize, impl::timeZoneCells);
}

TEST(TimeZoneRasterStore, FailedUnpackingLeavesItEmptyAndRetries)
{
    // A stream cut short, then one that is not zlib at all.
    impl::TimeZoneRasterStore cut(impl::resources::timeZoneRasterZ, impl::resources::timeZoneRasterZSize / 2);
    EXPECT_TRUE(cut.get().empty());
    EXPECT_TRUE(cut.get().empty());
    EXPECT_EQ(cut.unpackCount(), 2u);

    const unsigned char junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    impl::TimeZoneRasterStore broken(junk, sizeof junk);
    EXPECT_TRUE(broken.get().empty());
    EXPECT_EQ(broken.unpackCount(), 1u);
}

TEST(TimeZoneRasterStore, ConcurrentFirstCallsShareOneUnpacking)
{
    impl::TimeZoneRasterStore store(impl::resources::timeZoneRasterZ, impl::resources::timeZoneRasterZSize);
    constexpr int threads = 8;
    std::atomic<int> waiting{threads};
    std::vector<const unsigned char*> seen(threads, nullptr);
    std::vector<double> offsets(threads, -99);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // Start together, so that the first calls overlap.
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            const ox::ds::Vector<unsigned char>& raster = store.get();
            if (raster.size() != impl::timeZoneCells)
                return;
            seen[static_cast<size_t>(t)] = raster.data();
            offsets[static_cast<size_t>(t)] = impl::rasterOffsetAt(raster, 35.7, 139.7);
        });
    for (std::thread& t : pool)
        t.join();
    EXPECT_EQ(store.unpackCount(), 1u);
    for (int t = 0; t < threads; ++t) {
        EXPECT_NE(seen[static_cast<size_t>(t)], nullptr);
        EXPECT_EQ(seen[static_cast<size_t>(t)], seen[0]);
        EXPECT_EQ(offsets[static_cast<size_t>(t)], 9.0);
    }
}

} // namespace
