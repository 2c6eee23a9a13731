#pragma once
// The Tiki's importons: the per-pixel gathering radii of the radius pass and
// the per-pixel lists of gathering points photons are gathered at.
//
// Before the first iteration the radius pass gives every pixel of the render
// region a radius from its footprint at the first diffuse vertex seen
// through it (one thread per worker, disjoint rows). While rendering, each
// pixel keeps up to four importons: surface points seen through it, each
// with its own gathering radius that shrinks when the photons it receives
// are not spread evenly over its disc (a chi-square test per ring of an
// 8 sector x 2 ring hit histogram).
//
// A pixel's list is touched only by the worker that renders the pixel; the
// radius image is written by the radius pass alone and read by all workers.

#include <memory>
#include <vector>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/image/float_image.h"

namespace ox::tovra {

class TikiPhotonMap;
class TikiThread;
struct TikiCameraPathContext;
struct TikiPhoton;
struct TikiVertex;

inline constexpr u32 kImportonSectors = 8;
inline constexpr u32 kImportonRings = 2;
inline constexpr u32 kImportonsPerPixel = 4;
inline constexpr float kImportonMinRadius = 1e-7f;

// The 95 % critical values of the chi-square distribution for 1 to 49
// degrees of freedom (entry 0 is a sentinel of 100).
extern const float kChiSquare95[50];

// A gathering point of a pixel with its adaptive radius.
struct Importon {
    math::Vec3f normal{0.0f, 0.0f, 1.0f};
    math::Vec3f tangent{1.0f, 0.0f, 0.0f};
    math::Vec3f bitangent{0.0f, 1.0f, 0.0f};
    math::Vec3f position{0.0f, 0.0f, 0.0f};
    ImageFloat histogram; // sectors x rings hit counts
    u32 hits = 0;         // photons received since the last shrink
    float threshold = 0.0f; // hits before the spread is tested; 0 until the first gather
    float radius = 0.0f;
    float minRadius = 0.0f;
};

// The importons of one pixel.
class ImportonList {
public:
    // Adds an importon at `position` (its histogram columns x rows, zeroed)
    // unless the list already holds one within `distance` of it or holds
    // kImportonsPerPixel importons. True when one was added; false also when
    // memory for it could not be had.
    bool addIfFar(const math::Vec3f& position, const math::Vec3f& normal, const math::Vec3f& tangent,
                  const math::Vec3f& bitangent, u32 columns, u32 rows, float radius, float minRadius, float distance);
    // Appends a fresh importon (zero histogram of columns x rows); null when
    // memory runs out.
    Importon* append(u32 columns, u32 rows);

    u32 size() const { return u32(items_.size()); }
    Importon& operator[](u32 i) { return items_[i]; }
    const Importon& operator[](u32 i) const { return items_[i]; }

private:
    std::vector<Importon> items_;
};

// The per-pixel lists of the render region; cells are empty until the
// pixel's first gather.
class ImportonGrid {
public:
    // Sizes the grid to w x h empty cells; false (grid empty) when memory
    // for it cannot be had.
    bool reset(u32 w, u32 h);
    void release();
    // A new empty list at (column, row), replacing any there; null when
    // memory runs out or the cell lies outside.
    ImportonList* createList(u32 column, u32 row);
    ImportonList* list(u32 column, u32 row);

    u32 width() const { return width_; }
    u32 height() const { return height_; }

private:
    std::vector<std::unique_ptr<ImportonList>> cells_;
    u32 width_ = 0;
    u32 height_ = 0;
};

class TikiImportons {
public:
    // Sizes the radius image and the lists to the render region and empties
    // them. A region the render's memory cannot hold is refused with a
    // logged error (false, everything empty).
    bool reset(u32 x, u32 y, u32 width, u32 height);
    // Bytes the region's radius image and list grid take (saturating).
    static u64 bytesFor(u32 width, u32 height);

    // The radius of image pixel (x, y) (absolute image coordinates, clamped
    // into the region); 0 without a radius image.
    float pixelRadius(u32 x, u32 y) const;

    u32 regionX = 0;
    u32 regionY = 0;
    u32 regionWidth = 0;
    u32 regionHeight = 0;
    ImageFloat radii; // the region's size: pixel (x, y) at (x - regionX, y - regionY)
    float passRadius = kImportonMinRadius;
    ImportonGrid lists;
};

// ---- the uniformity test ----

// One byte per histogram row i: 1 when the counts of rows 0..i together
// pass the chi-square test for uniformity (or hold no hit), else 0. `out`
// has room for histogram.height bytes.
void isUniformByRings(const ImageFloat& histogram, u8* out);

// ---- the radius pass ----

// The first and last image row of each radius thread (last < first: none):
// rows per thread = height / workers; thread 0 takes one row more from the
// top, the last thread the rest.
struct TikiRowRange {
    i64 first = 0;
    i64 last = -1;
};
std::vector<TikiRowRange> radiusRowRanges(u32 regionY, u32 regionHeight, u32 workers);

// The camera-distance walk of a radius path: from the lens along vertices
// with one child to the first diffuse vertex (see tiki_importons.cpp).
double radiusPathDistance(const TikiVertex* vertices, u32 vertexCount, const math::Vec3d& lensCentre);
// The gathering radius of a pixel whose diffuse vertex is `distance` away:
// distance x atan(atan(h / f)) x 7.5, with h half the larger side of a pixel on
// the film and f the effective focal length.
float radiusFromDistance(double distance, float halfPixel, double focalLength);

// Starts a radius sample at pixel + jitter: startCameraPath with two fresh
// numbers of the worker's radius stream as the lens sample.
bool startRadiusPath(TikiCameraPathContext& context, math::Vec2u pixel, math::Vec2f jitter);
// The camera-path walk of a radius sample below `previous`.
void traceRadiusPath(TikiCameraPathContext& context, TikiVertex& previous);
// Fills the radius image for image rows first..last with the worker's records.
void computeRadiusRows(TikiImportons& importons, TikiThread& thread, u32 firstRow, u32 lastRow);

// ---- photon gathering ----

// The photon estimate at v with importon i's radius, updating the importon
// (eight lanes into result); false when no photon was found (result untouched).
// The estimate is over the disc of the radius searched, however far the
// gather's hits shrink the importon for the gathers after it.
bool gatherPhotonsImporton(float result[8], TikiCameraPathContext& context, Importon& importon, const TikiVertex& v);
// The same with the fixed radius r.
bool gatherPhotonsFixed(float result[8], TikiCameraPathContext& context, const TikiVertex& v, float r);
// Adds one photon at v into result and updates the importon's histogram,
// hits, threshold and radius; foundCount is the photons the query found.
void gatherIntoImporton(float result[8], TikiCameraPathContext& context, Importon& importon, const TikiVertex& v,
                        const TikiPhoton& photon, u32 foundCount);
// Adds one photon's contribution at v (material value over the cosine, times
// the photon's lanes); false when it cannot contribute.
bool addPhotonContribution(float result[8], const TikiCameraPathContext& context, const TikiVertex& v,
                           const TikiPhoton& photon);
// The histogram update and shrink of gatherIntoImporton for a photon at
// `position` (its contribution aside).
void recordImportonHit(Importon& importon, const math::Vec3f& position, u32 foundCount);

} // namespace ox::tovra
