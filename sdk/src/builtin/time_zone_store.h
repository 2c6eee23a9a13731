#pragma once
// The once-unpacked store behind ox::tovra::timeZoneRaster, apart from the
// embedded stream so that a broken stream can be tried too.

#include <atomic>
#include <mutex>

#include <ox/ds/vector.h>
#include <ox/types.h>

namespace ox::tovra::impl {

namespace resources {
// The raster as one zlib stream, embedded unchanged by the build.
extern const unsigned char timeZoneRasterZ[];
extern const unsigned long long timeZoneRasterZSize;
extern const unsigned long long timeZoneRasterZInflatedSize;
} // namespace resources

constexpr u64 timeZoneColumns = 4500;
constexpr u64 timeZoneRows = 3298;
constexpr u64 timeZoneCells = timeZoneColumns * timeZoneRows;

// Holds one zlib stream and unpacks it on the first get(). A failed unpacking
// (anything but exactly timeZoneCells bytes) leaves the store empty and the
// next get() tries again; once complete the raster never changes and is read
// without a lock.
class TimeZoneRasterStore {
public:
    TimeZoneRasterStore(const unsigned char* stream, u64 size) : m_stream(stream), m_size(size) {}

    // The raster, or an empty vector while unpacking fails.
    const ds::Vector<unsigned char>& get();
    // How often unpacking has been tried.
    u64 unpackCount() const { return m_unpacks.load(std::memory_order_relaxed); }

private:
    const unsigned char* m_stream;
    u64 m_size;
    std::mutex m_mutex;
    std::atomic<bool> m_ready{false};
    std::atomic<u64> m_unpacks{0};
    // Written only under the mutex while not ready; read only once ready.
    ds::Vector<unsigned char> m_raster;
};

// The process's store over the embedded raster.
TimeZoneRasterStore& timeZoneRasterStore();

// The offset in hours that the raster gives at latitude and longitude
// (degrees); the raster must hold timeZoneCells bytes.
double rasterOffsetAt(const ds::Vector<unsigned char>& raster, double latitude, double longitude);

// The nautical zone of a longitude in whole hours: 15-degree bands centred on
// multiples of 15, the half-band west of the date line +12 and east of it -12.
double nauticalOffsetAt(double longitude);

} // namespace ox::tovra::impl
