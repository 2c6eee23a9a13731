/*
 * Estimates the light that stored photons bring to a camera path's surface vertex, with a search
 * radius that starts from the pixel's footprint and shrinks where the photons lie unevenly.
 * TikiImportons::reset sizes the per-pixel radii and list slots, then preprocessRadii traces one
 * path per pixel on the worker threads to fill the radii. During rendering gatherPhotons looks up
 * the pixel's radius, finds or adds an importon near the vertex and sums the photons around it.
 * Each photon summed there is also counted in the importon's histogram, whose uniformity test
 * decides when its radius shrinks for later gathers.
 */
#include "engine/tiki/tiki_importons.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <exception>
#include <new>
#include <thread>

#include <ox/log.h>

#include "engine/bsdf/roughness.h"
#include "engine/geometry/shading_frame.h"
#include "engine/materials/material.h"
#include "engine/runtime/pixel_block_limit.h"
#include "engine/runtime/thread_services.h"
#include "engine/sampling/random_manager.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/colour.h"
#include "engine/spectral/wavelength.h"
#include "engine/tiki/tiki_camera_path.h"
#include "engine/tiki/tiki_kernels.h"
#include "engine/tiki/tiki_photon_map.h"
#include "engine/tiki/tiki_steps.h"
#include "engine/tiki/tiki_thread.h"

namespace ox::tovra {

// Limits of the 95 % chi-square test, indexed by degrees of freedom. Entry 0 only has to be large:
// a single cell equals its own mean, so its statistic is 0 and passes.
const float kChiSquare95[50] = {
    100.0f,   3.84146f,  5.99146f,  7.81473f,  9.48773f,  11.0705f,  12.59159f, 14.06714f, 15.50731f, 16.91898f,
    18.30704f, 19.67514f, 21.02607f, 22.36203f, 23.68479f, 24.99579f, 26.29623f, 27.58711f, 28.8693f,  30.14353f,
    31.41043f, 32.67057f, 33.92444f, 35.17246f, 36.41503f, 37.65248f, 38.88514f, 40.11327f, 41.33714f, 42.55697f,
    43.77297f, 44.98534f, 46.19426f, 47.39988f, 48.60237f, 49.80185f, 50.99846f, 52.19232f, 53.38354f, 54.57223f,
    55.75848f, 56.94239f, 58.12404f, 59.30351f, 60.48089f, 61.65623f, 62.82962f, 64.00111f, 65.17077f, 66.33865f,
};

namespace {

constexpr double kUnit32 = 2.328306437080797e-10; // 2^-32
constexpr float kUnit32f = 2.3283063e-10f;
constexpr float kFullTurn = 6.2831855f;
constexpr float kInverseFullTurn = 0.15915494f;
// Used when no inner group of rings passes the test: the disc then loses a fifth of its area,
// since the factor applies to the radius.
constexpr float kNoRingShrink = 0.8944272f; // sqrt(0.8)
// After a failed test an importon must collect this many times more hits before the next one, so a
// threshold of 50 becomes about 60.
constexpr float kThresholdGrowth = 1.2f;
constexpr float kPi = 3.14159265f;
// The material side bit the radius walk reads: a material that also
// transmits, met by a reflected lobe, ends the walk without a diffuse vertex.
constexpr u8 kRadiusTransmitBit = 0x02;

math::Vec3d widen(const math::Vec3f& v) { return math::Vec3d(double(v.x), double(v.y), double(v.z)); }
math::Vec3f narrow(const math::Vec3d& v) { return math::Vec3f(float(v.x), float(v.y), float(v.z)); }

// An overflowing product becomes the largest u64, so an oversized request compares as too big
// instead of wrapping round to a small number. The test for b == 0 also guards the division.
u64 saturatingMul(u64 a, u64 b) { return b != 0 && a > ~u64(0) / b ? ~u64(0) : a * b; }

// The maximum starts at zero, so eight negative products give 0 and the survival probability is
// not fed a negative weight.
float largestLane(const float* a, const float* b)
{
    float m = 0.0f;
    for (int k = 0; k < 8; ++k)
        m = std::max(m, a[k] * b[k]);
    return m;
}

// Each call uses up one number of the stream, so adding, dropping or reordering calls changes
// every later number that the same stream hands out.
double draw(RandomManager& stream) { return double(stream.nextUInt32()) * kUnit32; }

} // namespace

// ---- lists ----

Importon* ImportonList::append(u32 columns, u32 rows)
{
    // The importon is built outside the list and moved in only once its histogram exists, so a
    // failed allocation adds no half-made entry. Callers get null and fill in the other fields
    // through the returned pointer.
    try {
        Importon fresh;
        if (!fresh.histogram.createZero(ImageSize(columns, rows)) || fresh.histogram.empty())
            return nullptr;
        items_.push_back(std::move(fresh));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return &items_.back();
}

// Returns false alike for a full list, a near neighbour and a failed allocation. Callers that need
// to know which must search the list themselves, as gatherPhotons does.
bool ImportonList::addIfFar(const math::Vec3f& position, const math::Vec3f& normal, const math::Vec3f& tangent,
                            const math::Vec3f& bitangent, u32 columns, u32 rows, float radius, float minRadius,
                            float distance)
{
    if (items_.size() >= kImportonsPerPixel)
        return false;
    // Importons of one pixel stand for surface points at least `distance`
    // apart: a point closer than that to one of them is gathered there.
    const float d2 = distance * distance;
    // Distances are compared squared, which avoids a root. A point at exactly `distance` from an
    // importon still counts as far enough.
    for (const Importon& i : items_) {
        const math::Vec3f o = position - i.position;
        if (math::dot(o, o) < d2)
            return false;
    }
    Importon* added = append(columns, rows);
    if (added == nullptr)
        return false;
    added->position = position;
    added->normal = normal;
    added->tangent = tangent;
    added->bitangent = bitangent;
    added->radius = radius;
    added->minRadius = minRadius;
    return true;
}

// Allocates only the pointer slots, all null; createList fills them one at a time when a pixel
// first needs a list. The dimensions are set after the resize succeeds, so a failed reset leaves
// an empty grid whose lookups all return null.
bool ImportonGrid::reset(u32 w, u32 h)
{
    release();
    try {
        cells_.resize(u64(w) * h);
    } catch (const std::exception&) {
        release();
        return false;
    }
    width_ = w;
    height_ = h;
    return true;
}

void ImportonGrid::release()
{
    // Swapping with an empty vector gives the slot memory back, which clear() would not do, and
    // destroys the lists the slots own.
    std::vector<std::unique_ptr<ImportonList>>().swap(cells_);
    width_ = height_ = 0;
}

// A list already in the cell is destroyed together with its importons, and pointers to them
// dangle. Call list() first and create only when it returns null.
ImportonList* ImportonGrid::createList(u32 column, u32 row)
{
    if (column >= width_ || row >= height_)
        return nullptr;
    ImportonList* list = new (std::nothrow) ImportonList();
    if (list == nullptr)
        return nullptr;
    cells_[column + u64(row) * width_].reset(list);
    return list;
}

// Null means either a cell outside the grid or a cell that has no list yet. The grid keeps
// ownership of what it returns.
ImportonList* ImportonGrid::list(u32 column, u32 row)
{
    if (column >= width_ || row >= height_)
        return nullptr;
    return cells_[column + u64(row) * width_].get();
}

// Counts one radius and one list pointer per pixel. With 8-byte pointers that is 12 bytes, so 1920
// x 1080 pixels need about 23.7 MB. Lists and histograms created later are not included.
u64 TikiImportons::bytesFor(u32 width, u32 height)
{
    return saturatingMul(u64(width) * height, sizeof(float) + sizeof(std::unique_ptr<ImportonList>));
}

// Must succeed before radii or lists are used for a region. The old storage is released before the
// new is requested, so the two are not held at once. On failure the region is empty, and
// gatherPhotons falls back to fixed gathering at the minimum radius.
bool TikiImportons::reset(u32 x, u32 y, u32 width, u32 height)
{
    regionX = x;
    regionY = y;
    regionWidth = width;
    regionHeight = height;
    passRadius = kImportonMinRadius;
    radii.clear();
    lists.release();
    const u64 pixels = u64(width) * height;
    const u64 need = bytesFor(width, height);
    const u64 budget = detail::renderMemoryBudget();
    // A budget of 0 means no limit is applied. The pixel count must also fit in 32 bits, whatever
    // the budget.
    const bool fits = pixels <= 0xffffffffull && (budget == 0 || need <= budget);
    if (!fits || !radii.createZero(ImageSize(width, height)) || !lists.reset(width, height)) {
        logError("The importons of a %u x %u region would need %.1f MB, more than the %.1f MB of memory "
                 "available; the render cannot gather photons.",
                 width, height, double(need) / 1048576.0, double(budget) / 1048576.0);
        radii.clear();
        lists.release();
        regionWidth = regionHeight = 0;
        return false;
    }
    return true;
}

// Takes film coordinates, not region ones, and clamps pixels outside the region to its nearest
// edge. The value is the raw one, 0 where no distance was found; gatherPhotons applies the minimum
// radius itself.
float TikiImportons::pixelRadius(u32 x, u32 y) const
{
    if (radii.empty())
        return 0.0f;
    const u32 cx = x < regionX ? 0u : std::min(x - regionX, radii.width - 1);
    const u32 cy = y < regionY ? 0u : std::min(y - regionY, radii.height - 1);
    return radii.at(cx, cy);
}

// ---- the uniformity test ----

void isUniformByRings(const ImageFloat& histogram, u8* out)
{
    // Running over rows 0..i, D = n Q / S - S is Pearson's statistic of the
    // n cells against their mean S / n.
    double s = 0.0;
    // The sums are never reset between rows, so out[i] judges the whole disc up to ring i, not
    // ring i alone. The caller provides one byte of `out` per row.
    double q = 0.0;
    for (u32 i = 0; i < histogram.height; ++i) {
        for (u32 x = 0; x < histogram.width; ++x) {
            const double v = double(histogram.at(x, i));
            s += v;
            q += v * v;
        }
        const u64 n = u64(histogram.width) * (i + 1);
        // With no hits so far there is nothing to contradict uniformity, so the rings pass; this
        // also avoids dividing by zero.
        if (s == 0.0) {
            out[i] = 1;
            continue;
        }
        // Four cells holding 1, 1, 1 and 5 give S = 8 and Q = 28, so D = 4 * 28 / 8 - 8 = 6, below
        // the limit 7.81 for 3 degrees: uniform. All 8 hits in one cell give Q = 64 and D = 24,
        // which fails.
        const double d = double(n) * q / s - s;
        // One degree is lost because the mean comes from the same cells. Larger histograms use the
        // table's last entry, 49.
        const u64 degrees = std::min<u64>(n == 0 ? 0 : n - 1, 49);
        out[i] = d < double(kChiSquare95[degrees]) ? 1 : 0;
    }
}

// ---- the radius pass ----

std::vector<TikiRowRange> radiusRowRanges(u32 regionY, u32 regionHeight, u32 workers)
{
    // Ranges are inclusive, disjoint and in order, and one with last < first is empty. Ten rows
    // from 0 on four workers give 0-2, 3-4, 5-6 and 7-9. Two rows on four workers give 0-0, two
    // empty ranges and 1-1, so callers must test for empty ones.
    std::vector<TikiRowRange> ranges(workers);
    if (workers == 0)
        return ranges;
    // Signed 64-bit arithmetic lets an empty range end one row before it starts, even at row 0,
    // without wrapping.
    const i64 rows = i64(regionHeight / workers);
    i64 next = i64(regionY);
    for (u32 i = 0; i < workers; ++i) {
        TikiRowRange& r = ranges[i];
        r.first = next;
        // The first thread takes one row more; the last ends at the bottom.
        r.last = i == 0 ? r.first + rows : r.first + rows - 1;
        if (i + 1 == workers)
            r.last = i64(regionY) + i64(regionHeight) - 1;
        next = r.last + 1;
    }
    return ranges;
}

// Gives the straight-line distance from the lens to the first vertex that scattered diffusely,
// however many mirrors came before it. If the walk ends earlier, it gives the distance to the
// first hit that scattered on, or 0 when there was none. With a mirror 2 units away and a diffuse
// surface 5 units from the lens the result is 5; if the path stops on that surface without
// scattering, it is 2.
double radiusPathDistance(const TikiVertex* vertices, u32 vertexCount, const math::Vec3d& lensCentre)
{
    if (vertices == nullptr || vertexCount == 0)
        return 0.0;
    math::Vec3d k = lensCentre;
    const TikiVertex* v = &vertices[0];
    // Counts the steps taken, pass-throughs excluded. It is 0 while v is the lens vertex, so the
    // lobe tests begin at the first hit, and 1 marks the first hit that really scatters.
    i64 n = 0;
    // Children always come later in the pool, so the walk ends.
    for (u32 step = 0; step < vertexCount && v->childCount == 1; ++step) {
        const u32 ci = v->children[0];
        if (ci >= vertexCount)
            break;
        const TikiVertex* c = &vertices[ci];
        if (n > 0) {
            if (c->lobeSpecularity == -1.0f) {
                --n; // a pass-through is not a step
            } else {
                if (n == 1)
                    k = v->position;
                // The lobe the material chose at v tells how specular v scattered.
                if (c->lobeSpecularity <= kTikiDiffuseSpecularity)
                    return math::length(v->position - lensCentre);
                if (v->material != nullptr && (v->material->lobeSides & kRadiusTransmitBit) != 0 &&
                    (c->arrivingFlags & kTikiStateLastLobeNoInterface) != 0)
                    break;
            }
        }
        ++n;
        v = c;
    }
    return math::length(k - lensCentre);
}

// The radius grows linearly with the distance, so far surfaces gather over a wider disc. The
// negated comparisons turn zero, negative and NaN inputs into 0, which gatherPhotons later raises
// to the minimum radius.
float radiusFromDistance(double distance, float halfPixel, double focalLength)
{
    if (!(focalLength > 0.0) || !(distance > 0.0))
        return 0.0f;
    return float(distance * std::atan(std::atan(double(halfPixel) / focalLength)) * 7.5);
}

// Needs context.path, sampler, wavelengths and camera to be set. The lens vertex is the first
// taken after the reset, because computeRadiusRows goes on from vertices[0]. On false no path may
// be traced.
bool startRadiusPath(TikiCameraPathContext& context, math::Vec2u pixel, math::Vec2f jitter)
{
    TikiPath& path = *context.path;
    path.resetSample();
    path.firstBounceDepth = kTikiNone;
    const math::Vec2f film(float(pixel.x) + jitter.x, float(pixel.y) + jitter.y);
    path.filmPosition = film;
    context.filmPosition = film;
    TikiVertex* lensVertex = path.newVertex();
    if (lensVertex == nullptr)
        return false;
    // Two fresh numbers of the radius stream; the second is the first lens number.
    const double a = draw(*context.sampler);
    const double b = draw(*context.sampler);
    return startCameraVertex(*lensVertex, context.state, path, *context.wavelengths, *context.camera, film,
                             math::Vec2d(b, a));
}

// Extends the path by one vertex from context.state, then recurses for each lobe that survives.
// nextPathState prepares that state before every recursive call, and deeper calls overwrite it, so
// nothing in it can be kept from one lobe to the next.
void traceRadiusPath(TikiCameraPathContext& context, TikiVertex& previous)
{
    TikiPath& path = *context.path;
    RandomManager& stream = *context.sampler;
    TikiVertex* v = extendPath(context, previous, context.state);
    if (v == nullptr || (v->flags & kTikiVertexNoScatter) != 0)
        return;
    // Drawn for every vertex that can scatter, even one where the path then ends, and stored in
    // this fixed order: the third number comes first in sample2D.
    const double s1 = draw(stream);
    const double s2 = draw(stream);
    const double s3 = draw(stream);
    v->sample1D = s1;
    v->sample2D = math::Vec2d(s3, s2);
    // Emitters, the environment and medium events end a radius path.
    if (v->kind != TikiVertexKind::Surface)
        return;

    guideCameraBlock(context, *v, previous);

    TikiLobeList lobes;
    cleanLobes(*v, lobes, stream);
    // Counts with the same weight limit as the loop below. The inside list needs saving only when
    // at least two lobes may each change it.
    u32 live = 0;
    for (u32 i = 0; i < lobes.count; ++i)
        if (lobes.lobes[i].weights[0] >= double(kTikiMinLobeWeight))
            ++live;
    if (live == 0)
        return;
    // As the camera path: a ninth open branch follows its lobes without
    // restoring the inside list between them.
    const bool branched = live >= 2 && path.pushBranch();
    const TikiBsdfRecord* record = tikiBsdf(*v);
    const bool marked = (v->flags & kTikiVertexGround) != 0 ||
                        (record != nullptr && (record->flags & kTikiBsdfLobeFlag) != 0);
    const i32 maxDepth = context.maxPathDepth;
    for (u32 i = 0; i < lobes.count; ++i) {
        const TikiLobeEntry& lobe = lobes.lobes[i];
        if (lobe.weights[0] < double(kTikiMinLobeWeight))
            continue;
        // Each lobe starts from the vertex's own bounce counts, so one sibling's bounce is not
        // charged to the next.
        TikiBounceCounters counters{v->diffuseBounces, v->specularBounces};
        // A lobe with specularity -1 passes straight through: it is neither stopped by the depth
        // limit nor counted as a bounce.
        if (lobe.specularity != -1.0f) {
            if (i32(v->depth) >= maxDepth)
                continue;
            countBounce(counters, lobe.specularity);
        }
        // One number per lobe serves both the soft bounce limit and the survival test. Lobes
        // skipped above draw none. A failed bounce limit drops the remaining lobes too, while a
        // failed survival test drops only this one.
        double u = draw(stream);
        if (!softBounceLimit(u, counters, context.bouncesDiffuse, context.bouncesSpecular))
            break;
        const float specularity = combineRoughness(v->specularity, lobe.specularity);
        const float p = survivalProbability(v->depth, specularity, largestLane(v->weights, lobe.throughput));
        if (!(u < double(p)))
            continue;
        // Stays null for a lobe that crosses no interface. The inside list has to be updated
        // before nextPathState, which receives the result.
        const TikiInterface* crossed = nullptr;
        if (lobe.interface != nullptr) {
            const u32 hitId = v->material != nullptr && v->material->index >= 0 ? u32(v->material->index) : kTikiNone;
            crossed = insideListCross(path.inside, context.scene->materials(), context.scene->materialCount(),
                                      v->material, v->interface, lobe.interface, v->insideIndex, hitId, v->instance);
        }
        nextPathState(context.state, *v, counters, crossed, lobe,
                      std::fabs(math::dot(widen(v->normal), lobe.direction)), p, &stream);
        if (marked)
            context.state.flags |= kTikiStateLobeFlag;
        // The restore after the call undoes what this lobe and its subtree did to the inside list,
        // so the next lobe starts from the same nesting.
        traceRadiusPath(context, *v);
        if (branched)
            path.restoreBranch();
    }
    if (branched)
        path.popBranch();
}

// Fills the radii of an inclusive range of film rows. Workers hold disjoint rows, so they write
// different pixels without a lock. The context is a copy, so switching its sampler leaves the
// worker's own context as it was; the path it points to is still the worker's and gets
// overwritten.
void computeRadiusRows(TikiImportons& importons, TikiThread& thread, u32 firstRow, u32 lastRow)
{
    // The worker's own walk, drawing from its radius stream instead of its sampler.
    TikiCameraPathContext context = thread.context;
    if (context.path == nullptr || context.scene == nullptr || context.camera == nullptr ||
        context.wavelengths == nullptr || importons.radii.empty())
        return;
    TikiCameraOptics optics;
    if (!context.camera->optics(optics) || optics.imageSize.x == 0 || optics.imageSize.y == 0)
        return;
    context.sampler = &thread.radiusRandom;
    context.tikiSampler = nullptr;
    // Half the longer edge of a pixel on the film, so non-square pixels get a radius that suits
    // their wider side.
    const float halfPixel = 0.5f * std::max(optics.filmSize.x / float(optics.imageSize.x),
                                            optics.filmSize.y / float(optics.imageSize.y));
    const u32 x0 = importons.regionX;
    const u32 y0 = importons.regionY;
    const u32 w = importons.radii.width;
    const u32 h = importons.radii.height;
    TikiPath& path = *context.path;
    // A 64-bit counter lets the loop end even when lastRow is the largest u32.
    for (u64 row = firstRow; row <= lastRow; ++row) {
        if (row < y0 || row - y0 >= h)
            continue;
        // column - x0 is compared instead of column with x0 + w, a sum that could overflow.
        for (u32 column = x0; column - x0 < w; ++column) {
            const u32 a = thread.radiusRandom.nextUInt32();
            const u32 b = thread.radiusRandom.nextUInt32();
            const u32 c = thread.radiusRandom.nextUInt32();
            const math::Vec2f jitter(float(b) * kUnit32f, float(a) * kUnit32f);
            // The low three bits pick one of the eight wavelength lanes.
            path.heroLane = c & 7u;
            // A pixel whose path cannot start keeps the zero that startRadiusThreads filled in.
            if (!startRadiusPath(context, math::Vec2u(column, u32(row)), jitter))
                continue;
            traceRadiusPath(context, path.vertices[0]);
            const double d = radiusPathDistance(path.vertices.data(), path.poolTop, optics.lensCentre);
            importons.radii.at(column - x0, u32(row - y0)) = radiusFromDistance(d, halfPixel, optics.focalLength);
        }
    }
}

namespace {

void startRadiusThreads(TikiImportons& importons, TikiThread* threads, u32 threadCount)
{
    // Skipped pixels are not written by the workers, so they need a defined value before any
    // thread starts.
    importons.radii.fill(0.0f);
    const std::vector<TikiRowRange> ranges = radiusRowRanges(importons.regionY, importons.regionHeight, threadCount);
    std::vector<std::thread> spare(threadCount);
    // Marks ranges whose thread failed to start. They run below, once the other threads are under
    // way, so the fallback does not delay them.
    std::vector<u8> inline_(threadCount, 0);
    for (u32 i = 0; i < threadCount; ++i) {
        const TikiRowRange r = ranges[i];
        if (r.last < r.first)
            continue; // more workers than rows
        TikiThread* worker = &threads[i];
        // The worker's own slot, unless its pool thread still holds it.
        std::thread& slot = worker->thread.joinable() ? spare[i] : worker->thread;
        try {
            // importons and the worker are shared by address and r is copied, since r ends with
            // this loop pass. The addresses stay valid because every thread started here is joined
            // before the function returns.
            slot = std::thread([&importons, worker, r] {
                computeRadiusRows(importons, *worker, u32(r.first), u32(r.last));
            });
        } catch (const std::exception& e) {
            logError("The importon radius pass could not start thread %u (%s); its rows are done on the render "
                     "thread.",
                     i, e.what());
            inline_[i] = 1;
        }
    }
    for (u32 i = 0; i < threadCount; ++i)
        if (inline_[i] != 0)
            computeRadiusRows(importons, threads[i], u32(ranges[i].first), u32(ranges[i].last));
    for (u32 i = 0; i < threadCount; ++i) {
        std::thread& slot = spare[i].joinable() ? spare[i] : threads[i].thread;
        // Joins only threads started here. Without the range and inline tests, a pool thread still
        // held in the worker's slot could be joined by mistake.
        if (ranges[i].last >= ranges[i].first && inline_[i] == 0 && slot.joinable())
            slot.join();
    }
}

} // namespace

// Needs the region set by TikiImportons::reset. Returns the largest radius of any pixel, at least
// the minimum, and keeps it in passRadius. An empty region or a call without threads yields the
// minimum.
float preprocessRadii(TikiImportons& importons, TikiThread* threads, u32 threadCount)
{
    importons.passRadius = 0.0f;
    if (!importons.radii.createZero(ImageSize(importons.regionWidth, importons.regionHeight)) ||
        importons.radii.empty() || threads == nullptr || threadCount == 0) {
        importons.passRadius = kImportonMinRadius;
        return importons.passRadius;
    }
    logDevInfo("-- Preprocessing Radii... ");
    const std::clock_t start = std::clock();
    startRadiusThreads(importons, threads, threadCount);
    logDevInfo("-- Preprocess Radii done in %f s", double(std::clock() - start) / double(CLOCKS_PER_SEC));
    importons.passRadius = std::max(importons.radii.maxValue(), kImportonMinRadius);
    return importons.passRadius;
}

// ---- photon gathering ----

bool addPhotonContribution(float result[8], const TikiCameraPathContext& context, const TikiVertex& v,
                           const TikiPhoton& photon)
{
    // A photon on the far side of a thin wall faces the other way.
    if (math::dot(widen(v.facingNormal), widen(photon.facingNormal)) < 0.0010000000474974513)
        return false;
    // Only when the two surfaces face clearly different ways, as across a corner, is the cost of a
    // visibility test paid. Both ends are lifted off their surfaces so that the segment does not
    // hit the surface it starts from.
    if (math::dot(photon.surfaceNormal, v.normal) < 0.001f && context.scene != nullptr) {
        const math::Vec3d a = v.position + widen(v.facingNormal) * 1e-4;
        const math::Vec3d b = widen(photon.position) + widen(photon.facingNormal) * 1e-4;
        if (!isVisible(*context.scene, a, b))
            return false;
    }
    const TikiBsdfRecord* record = tikiBsdf(v);
    if (v.material == nullptr || record == nullptr || record->shading == nullptr || context.wavelengths == nullptr)
        return false;
    ShadingRecord& shading = *record->shading;
    const math::Vec3d wi = widen(photon.direction);
    EvaluationListD list;
    list.count = 0;
    const_cast<Material*>(v.material)->evaluateD(list, wi, widen(v.facingNormal), shading);
    // The material's values carry the cosine at v; the density estimate wants the BSDF alone.
    const math::Vec3f local = shading.frame.toLocal(photon.direction);
    const float len = math::length(local);
    // At a grazing or degenerate direction the cosine is 0 and the division below would be
    // infinite, so the photon is dropped.
    const float cosine = len > 0.0f ? local.z / len : 0.0f;
    if (!(std::fabs(cosine) > 0.0f))
        return false;
    const double c = 1.0 / std::fabs(double(cosine));
    float s[8] = {};
    const u32 n = std::min(list.count, EvaluationListD::capacity);
    for (u32 i = 0; i < n; ++i) {
        const EvaluationEntryD& e = list.entries[i];
        // Written as a negation so that a NaN pdf is skipped as well.
        if (!(e.pdf >= double(kTikiMinLobeWeight)))
            continue;
        const float f = float(e.pdf * c);
        for (int k = 0; k < 8; ++k)
            s[k] += f * e.weight[k];
    }
    math::Vec3f rgb;
    xyzToRgb(rgb, photon.xyz);
    const WavelengthSet& set = *context.wavelengths;
    for (int k = 0; k < 8; ++k) {
        // The photon's colour is spread over the path's eight wavelengths through the three basis
        // curves. Clamping keeps a colour with negative components from taking light out of a
        // lane. Results are added, so the caller must clear them first.
        const float lane = std::max(rgb.x * set.emissionBasis[0][k] + rgb.y * set.emissionBasis[1][k] +
                                        rgb.z * set.emissionBasis[2][k],
                                    0.0f);
        result[k] += lane * s[k];
    }
    return true;
}

// Adds one photon to the histogram and, once enough hits are in, lets the uniformity test shrink
// the radius. Changes made here affect the following photons of the same gather, as well as later
// gathers.
void recordImportonHit(Importon& importon, const math::Vec3f& position, u32 foundCount)
{
    ImageFloat& histogram = importon.histogram;
    if (histogram.empty())
        return;
    const u32 sectors = histogram.width;
    const u32 rings = histogram.height;
    // The photon projected onto the importon's tangent plane, relative to it.
    const math::Vec3f& n = importon.normal;
    const math::Vec3f o = position + n * math::dot(importon.position - position, n) - importon.position;
    const float rr = importon.radius * importon.radius;
    // The squared distance gives every ring the same area, so uniform photons fill all cells
    // equally. With 4 rings, a photon at half the radius gives 0.25 * 4 = 1 and lands in ring 1.
    // One beyond the radius goes to the last ring.
    const float ringValue = rr > 0.0f ? math::dot(o, o) / rr * float(rings) : 0.0f;
    const u32 ring = !(ringValue > 0.0f) ? 0u : ringValue >= float(rings - 1) ? rings - 1 : u32(ringValue);
    float angle = std::atan2(math::dot(o, importon.bitangent), math::dot(o, importon.tangent));
    if (angle < 0.0f)
        angle += kFullTurn;
    const float sectorValue = angle * kInverseFullTurn * float(sectors);
    // An angle that rounds up to a full turn lands in the last sector.
    const u32 sector = !(sectorValue > 0.0f) ? 0u : sectorValue >= float(sectors - 1) ? sectors - 1 : u32(sectorValue);
    histogram.at(sector, ring) += 1.0f;
    ++importon.hits;
    // The first gather sets how many hits are needed: as many as its query found.
    if (importon.threshold == 0.0f)
        importon.threshold = float(foundCount);
    // While the test passes, the hits stay and it runs again on each new photon with more data.
    // Only a failure restarts the count.
    if (float(importon.hits) >= importon.threshold) {
        u8 pass[64];
        if (rings <= 64) {
            isUniformByRings(histogram, pass);
            // The last entry covers the whole disc. The hits were binned relative to the old
            // radius, so they are worthless once it changes and are cleared.
            if (pass[rings - 1] == 0) {
                histogram.fill(0.0f);
                importon.hits = 0;
                importon.threshold *= kThresholdGrowth;
                float scale = kNoRingShrink;
                // Searches inwards for the largest group of rings that still looks uniform and
                // shrinks to its outer edge. With 4 rings and k = 2 that is sqrt(3 / 4), about
                // 0.87 of the radius.
                for (u32 k = rings - 1; k-- > 0;) {
                    if (pass[k] != 0) {
                        scale = std::sqrt(float(k + 1) / float(rings));
                        break;
                    }
                }
                importon.radius *= scale;
            }
        }
    }
    // Repeated shrinking ends at minRadius, so the disc area used to normalise the estimate cannot
    // fall towards zero.
    importon.radius = std::max(importon.radius, importon.minRadius);
}

void gatherIntoImporton(float result[8], TikiCameraPathContext& context, Importon& importon, const TikiVertex& v,
                        const TikiPhoton& photon, u32 foundCount)
{
    // The hit is recorded even when the photon contributes nothing: the test judges how the found
    // photons are spread, not how much light they carry.
    addPhotonContribution(result, context, v, photon);
    recordImportonHit(importon, photon.position, foundCount);
}

namespace {

// The photons of one query, or none when the kernels have no map.
u32 queryPhotons(u32* indices, const TikiCameraPathContext& context, const TikiVertex& v, float r)
{
    if (context.kernel == nullptr || context.kernel->photonMap == nullptr)
        return 0;
    return context.kernel->photonMap->query(indices, narrow(v.position), v.facingNormal, r, kTikiPhotonPlaneDistance);
}

// The estimate's normalisation: the disc and the light paths of one iteration.
void normalise(float result[8], const TikiCameraPathContext& context, float r)
{
    const float disc = 1.0f / (kPi * r * r);
    for (int k = 0; k < 8; ++k)
        result[k] *= disc;
    const u64 paths = u64(context.kernel->pixelsPerWorker) * context.kernel->workerCount;
    if (paths != 0) {
        const float inverse = float(1.0 / double(paths));
        for (int k = 0; k < 8; ++k)
            result[k] *= inverse;
    }
}

TikiPhoton photonAt(const TikiPhotonMap& map, u32 index)
{
    // The position comes from a separate lookup in the map and is put into the copy, because both
    // the visibility test and the histogram read it.
    TikiPhoton p = map.photon(index);
    p.position = map.position(index);
    return p;
}

} // namespace

// Returns false without touching the result when no photon is found, so the caller's zeros stand.
// A nonzero count also proves that the kernel and its map exist, which the lines below rely on.
bool gatherPhotonsImporton(float result[8], TikiCameraPathContext& context, Importon& importon, const TikiVertex& v)
{
    u32 indices[kTikiPhotonQueryCapacity];
    // Every photon below was found within this radius; the hits may shrink
    // the importon's radius before the loop ends, but that only narrows the
    // next gather: this estimate's density is over the disc searched.
    const float searched = importon.radius;
    const u32 found = queryPhotons(indices, context, v, searched);
    if (found == 0)
        return false;
    for (int k = 0; k < 8; ++k)
        result[k] = 0.0f;
    const TikiPhotonMap& map = *context.kernel->photonMap;
    for (u32 i = 0; i < found; ++i)
        gatherIntoImporton(result, context, importon, v, photonAt(map, indices[i]), found);
    normalise(result, context, searched);
    return true;
}

// The same estimate without an importon: the radius stays as given and nothing is remembered for
// later gathers.
bool gatherPhotonsFixed(float result[8], TikiCameraPathContext& context, const TikiVertex& v, float r)
{
    u32 indices[kTikiPhotonQueryCapacity];
    const u32 found = queryPhotons(indices, context, v, r);
    if (found == 0)
        return false;
    for (int k = 0; k < 8; ++k)
        result[k] = 0.0f;
    const TikiPhotonMap& map = *context.kernel->photonMap;
    for (u32 i = 0; i < found; ++i)
        addPhotonContribution(result, context, v, photonAt(map, indices[i]));
    normalise(result, context, r);
    return true;
}

// Clears `out` first, so a false return always leaves zero light. An importon is used where the
// pixel has one near the vertex; otherwise the gather uses the pixel's plain radius.
bool gatherPhotons(float out[8], TikiCameraPathContext& context, TikiVertex& vertex)
{
    for (int k = 0; k < 8; ++k)
        out[k] = 0.0f;
    const TikiKernelSettings* kernel = context.kernel;
    if (kernel == nullptr || kernel->photonMap == nullptr || kernel->photonMap->photonCount() == 0)
        return false;
    TikiImportons* importons = kernel->importons;
    float r = kImportonMinRadius;
    ImportonList* list = nullptr;
    if (importons != nullptr && !importons->radii.empty()) {
        // The sample's pixel in the region, clamped to its last column and row.
        const float fx = std::max(context.filmPosition.x, 0.0f);
        const float fy = std::max(context.filmPosition.y, 0.0f);
        // The limit is the largest float below 2^32; converting anything greater to u32 would be
        // undefined. Such values, and NaN, go to the last column or row through the clamps below.
        const u32 x = fx < 4294967040.0f ? u32(fx) : 0xffffffffu;
        const u32 y = fy < 4294967040.0f ? u32(fy) : 0xffffffffu;
        const u32 cx = x < importons->regionX ? 0u : std::min(x - importons->regionX, importons->radii.width - 1);
        const u32 cy = y < importons->regionY ? 0u : std::min(y - importons->regionY, importons->radii.height - 1);
        r = std::max(importons->radii.at(cx, cy), kImportonMinRadius);
        list = importons->lists.list(cx, cy);
        if (list == nullptr)
            list = importons->lists.createList(cx, cy);
    }
    if (list != nullptr) {
        const math::Vec3f p = narrow(vertex.position);
        const ShadingFrame frame = ShadingFrame::fromNormal(vertex.normal);
        // The result can be ignored, because the search below covers every outcome. For a pixel
        // radius of r, importons are spaced 10 r apart and may shrink to a tenth of r, but not
        // below the minimum.
        list->addIfFar(p, vertex.normal, frame.tangent, frame.bitangent, kImportonSectors, kImportonRings, r,
                       std::max(0.1f * r, kImportonMinRadius), 10.0f * r);
        // The square of the same 10 r spacing, so a vertex turned away for being too close finds
        // the importon that blocked it. The first match in list order is taken, which need not be
        // the nearest.
        const float near2 = 100.0f * r * r;
        for (u32 i = 0; i < list->size(); ++i) {
            Importon& importon = (*list)[i];
            const math::Vec3f o = importon.position - p;
            if (math::dot(o, o) < near2)
                return gatherPhotonsImporton(out, context, importon, vertex);
        }
    }
    // Reached when there are no radii, no list could be made, or the list is full or could not
    // grow and holds nothing near the vertex.
    return gatherPhotonsFixed(out, context, vertex, r);
}

} // namespace ox::tovra
