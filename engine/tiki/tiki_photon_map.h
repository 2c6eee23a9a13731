#pragma once
// The Tiki's photon map: the caustic photons of the last finished iteration
// in a uniform grid of cells sorted by key, answering radius queries.
//
// The fine cells are at least twice the build radius wide, so a query box of
// at most that radius covers at most two cells per axis. Only occupied cells
// are stored (their keys ascending, each with the start of its run of
// entries), so memory grows with the photon count, not with the grid. A
// coarse grid of A x A x A flags (A between 8 and 40) answers most empty
// queries with one byte read.
//
// The map is built on the render thread while no worker runs and queried
// read-only by every worker at once: nothing here locks or allocates while
// querying.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/runtime/vector.h"
#include "engine/tiki/tiki_path.h"

namespace ox::tovra {

inline constexpr u32 kTikiPhotonQueryCapacity = 256; // entries of a query's index buffer
inline constexpr u32 kTikiPhotonQueryLimit = 255;    // indices a query returns at most
inline constexpr float kTikiPhotonPlaneDistance = 0.01f;
inline constexpr u32 kTikiCoarseMin = 8;
inline constexpr u32 kTikiCoarseMax = 40;

// One entry of the sorted grid: a cell key (an unsigned 32-bit value in a
// 64-bit slot) and the photon it holds.
struct TikiPhotonEntry {
    u64 key = 0;
    u32 index = 0;
    u32 unused = 0;
};

class TikiPhotonMap {
public:
    TikiPhotonMap() = default;
    TikiPhotonMap(const TikiPhotonMap&) = delete;
    TikiPhotonMap& operator=(const TikiPhotonMap&) = delete;

    // Sizes the photon and position arrays to `count` photons (storage of
    // the same count is kept). The grid of that many photons must fit in the
    // render's memory too: a count beyond it is refused with a logged error,
    // leaving the map empty (false).
    bool reserve(u64 count);
    // Rebuilds the grid over the position array with build radius r; when
    // releaseFirst, the grid and both arrays are freed first (the map is then
    // empty).
    void build(bool verbose, float radius, bool releaseFirst);
    // The grid over the position array; see tiki_photon_map.cpp. An empty
    // position array keeps the previous grid; a degenerate extent leaves none.
    void buildGrid(bool verbose, float radius);
    // Writes into indices (room for kTikiPhotonQueryCapacity entries) the
    // photons within queryRadius of position whose distance to the plane
    // through position with the given normal is below planeDistance, and
    // returns how many (at most kTikiPhotonQueryLimit; later matches overwrite
    // the spare last slot and are not counted). queryRadius is meant not to
    // exceed the build radius; past it the build radius limits the search.
    u32 query(u32* indices, const math::Vec3f& position, const math::Vec3f& normal, float queryRadius,
              float planeDistance) const;
    // Frees the grid: keys, run starts, coarse flags and entries.
    void release();

    // Photons the position array holds.
    u64 photonCount() const { return positions.size(); }
    const TikiPhoton& photon(u64 i) const { return photons[i]; }
    const math::Vec3f& position(u64 i) const { return positions[i]; }
    // Occupied fine cells of the current grid.
    u64 occupiedCells() const { return keyCount_; }
    // The coarse flag of coarse cell (x, y, z); 0 without a grid.
    u8 coarseFlag(u32 x, u32 y, u32 z) const;
    bool hasGrid() const { return keyCount_ != 0; }

    // Bytes a map of `count` photons takes with its grid (saturating).
    static u64 bytesFor(u64 count);

    Vector<u64> keys;      // ascending cell keys of the occupied cells (first keyCount_)
    Vector<u64> runStarts; // first sorted entry of each occupied cell (first keyCount_)
    Vector<u8> coarse;     // A^3 flags
    Vector<TikiPhotonEntry> entries;
    math::Vec3d boundsMin{0.0, 0.0, 0.0};
    math::Vec3d boundsMax{0.0, 0.0, 0.0};
    math::Vec3d inverseExtent{0.0, 0.0, 0.0};
    math::Vec3u cells{0, 0, 0};
    math::Vec3u coarseCells{0, 0, 0};
    float radius = 1e-9f;
    const Vector<math::Vec3f>* positionsRef = nullptr;
    Vector<TikiPhoton> photons; // allocatePhotonArray: one spare record past the count
    Vector<math::Vec3f> positions;

private:
    // Appends the indices of the run of occupied cell k that pass the tests.
    void scanRun(u64 k, u32* indices, u32& count, const math::Vec3f& p, const math::Vec3f& n, float s,
                 float planeDistance) const;
    // The index of the occupied cell with this key, or ~0 when none.
    u64 findKey(u32 key) const;

    u64 keyCount_ = 0;
};

} // namespace ox::tovra
