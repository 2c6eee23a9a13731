// Standard-time offset from UTC by position, looked up in the embedded raster.

#include <tovra_sdk/time_zone.h>

#include "time_zone_store.h"

#include <algorithm>
#include <cmath>

#include <ox/compress.h>

namespace ox::tovra {

namespace impl {

namespace {

// Truncation towards zero that saturates instead of overflowing: far-off
// positions land on the raster's edges, and a value that is not a number on
// its first row or column.
i64 truncated(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<i64>(std::clamp(value, -2147483648.0, 2147483647.0));
}

} // namespace

const ds::Vector<unsigned char>& TimeZoneRasterStore::get()
{
    // Never written: what callers see while unpacking fails, so a later retry
    // on another thread cannot change a vector under their feet.
    static const ds::Vector<unsigned char> empty;
    if (m_ready.load(std::memory_order_acquire))
        return m_raster;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_ready.load(std::memory_order_relaxed))
        return m_raster;
    m_unpacks.fetch_add(1, std::memory_order_relaxed);
    ds::Vector<unsigned char> raster = decompress(m_stream, m_size, false, timeZoneCells);
    if (raster.size() != timeZoneCells)
        return empty;
    m_raster = std::move(raster);
    m_ready.store(true, std::memory_order_release);
    return m_raster;
}

TimeZoneRasterStore& timeZoneRasterStore()
{
    static TimeZoneRasterStore store(resources::timeZoneRasterZ, resources::timeZoneRasterZSize);
    return store;
}

double rasterOffsetAt(const ds::Vector<unsigned char>& raster, double latitude, double longitude)
{
    // Miller rows: pi/4 + 0.4 x latitude in radians, scaled so that the poles
    // fall on the raster's lower and upper edges.
    const double rowValue =
        1649.0000000000002 + 894.8679236497411 * std::log(std::tan(0.78539816339744828 + 0.0069813170079773184 * latitude));
    // Longitudes west of the first column are looked up one turn further east.
    if (longitude < -168.08443)
        longitude += 360.0;
    const double colValue = 12.5 * (longitude + 168.08443);
    const i64 row = std::clamp<i64>(truncated(rowValue), 0, static_cast<i64>(timeZoneRows) - 1);
    const i64 column = std::clamp<i64>(truncated(colValue), 0, static_cast<i64>(timeZoneColumns) - 1);
    const u64 index = static_cast<u64>(column) * timeZoneRows + static_cast<u64>(row);
    return (static_cast<int>(raster[index]) - 126) * 0.125;
}

double nauticalOffsetAt(double longitude)
{
    if (!std::isfinite(longitude))
        return 0;
    double l = std::fmod(longitude, 360.0);
    if (l > 180.0)
        l -= 360.0;
    else if (l <= -180.0)
        l += 360.0;
    return std::round(l / 15.0);
}

} // namespace impl

const ds::Vector<unsigned char>& timeZoneRaster()
{
    return impl::timeZoneRasterStore().get();
}

double utcOffsetAt(double latitude, double longitude)
{
    const ds::Vector<unsigned char>& raster = timeZoneRaster();
    if (raster.size() != impl::timeZoneCells)
        return impl::nauticalOffsetAt(longitude);
    return impl::rasterOffsetAt(raster, latitude, longitude);
}

} // namespace ox::tovra
