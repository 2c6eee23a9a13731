/*
 * Collects what a worker learns from each sample and turns it, between iterations, into emission
 * guides, light masks per pixel block and roulette values per pixel. A sample runs through
 * beginSample, drawEmission, raiseContribution and lowerPathDepth as it finds light, and
 * finishSample, which books the result. TikiGuiding::update() then merges the workers' grids
 * through a pyramid that picks a resolution with enough samples per cell. State and counters hold
 * plain pointers to each other, so setup, setWorkerCount and both destructors cut those links
 * before the storage behind them goes.
 */
#include "engine/tiki/tiki_guiding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include <ox/fs.h>
#include <ox/string.h>

#include "engine/geometry/shading_frame.h"
#include "engine/lights/pixel_buffer.h"
#include "engine/runtime/timer.h"
#include "engine/scene/ground_plane.h"

namespace ox::tovra {

namespace {

constexpr double kPi = 3.141592653589793;
// 4 / pi turns an angle in radians into a count of eighth turns: pi / 4 becomes 1.
constexpr double kFourOverPi = 1.2732395447351628;

math::Vec3d widen(const math::Vec3f& v) { return math::Vec3d(v.x, v.y, v.z); }

// A grid index from a coordinate of [0, 1): positions at or past an edge
// (and NaN) stay on the grid.
u32 gridIndex(double t)
{
    const double s = t * double(kTikiGuideSide);
    // Written as a negation because NaN fails every comparison and so lands here too, before the
    // conversion to u32 that could not represent it.
    if (!(s >= 0.0))
        return 0;
    // The bound is tested before the conversion, so a huge s is not converted. t = 1.0 gives s =
    // 512 and the last index, 511.
    return s >= double(kTikiGuideSide - 1) ? kTikiGuideSide - 1 : u32(s);
}

// (value + 1) x 256 truncated, for a square coordinate in [-1, 1].
u32 squareIndex(double value) { return gridIndex((value + 1.0) * 0.5); }

float srgbEncode(float v)
{
    // The linear branch also takes negative values, which keeps them out of pow.
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

// The developer dump of the roulette image: the first one at once, then at
// most one every half second, for the whole process.
bool dumpDue()
{
    // One lock and one tick serve every TikiGuiding in the process, so several renders share the
    // same half-second limit.
    static std::mutex lock;
    static u64 lastTick = 0;
    std::lock_guard<std::mutex> guard(lock);
    const u64 now = Timer::now();
    // lastTick 0 means that nothing has been dumped yet. A refused call leaves lastTick alone, so
    // the interval runs from the last granted dump.
    if (lastTick != 0 && float(now - lastTick) * Timer::secondsPerTick < 0.5f)
        return false;
    // A clock reading of 0 is stored as 1, since 0 would read as "no dump yet".
    lastTick = now == 0 ? 1 : now;
    return true;
}

} // namespace

// ---- pyramid ----------------------------------------------------------------------

bool TikiGuidePyramid::create() { return cells.create(kCellCount); }

void TikiGuidePyramid::sumLevels()
{
    // Runs from fine to coarse because each level is summed from the one below it, which must be
    // complete. Parent (r, c) covers rows 2r and 2r + 1 and the same pair of columns, so grid cell
    // (100, 37) counts in cell (50, 18) of level 8. The last pass, level 1, fills the root.
    for (u32 level = kFinestLevel; level >= 1; --level) {
        const u32 side = levelSide(level - 1);
        for (u32 r = 0; r < side; ++r)
            for (u32 c = 0; c < side; ++c) {
                const TikiGuideCell& a = at(level, 2 * r, 2 * c);
                const TikiGuideCell& b = at(level, 2 * r, 2 * c + 1);
                const TikiGuideCell& d = at(level, 2 * r + 1, 2 * c);
                const TikiGuideCell& e = at(level, 2 * r + 1, 2 * c + 1);
                TikiGuideCell& parent = at(level - 1, r, c);
                parent.success = a.success + b.success + d.success + e.success;
                parent.samples = a.samples + b.samples + d.samples + e.samples;
            }
    }
}

int TikiGuidePyramid::buildLevel() const
{
    // The root holds the total of all samples, so sumLevels() must have run. The negated test also
    // refuses a NaN count.
    if (cells.size() != kCellCount || !(cells[0].samples >= kMinSamples))
        return -1;
    for (u32 level = 1; level <= kFinestLevel; ++level) {
        const u64 start = levelStart(level);
        const u64 end = start + u64(levelSide(level)) * levelSide(level);
        // One sparse cell rejects its whole level. If level 7 is the first with such a cell the
        // answer is 6; if it is level 2 there is no guide. A usable answer therefore lies between
        // 2 and 9.
        for (u64 i = start; i < end; ++i)
            if (!(cells[i].samples >= kMinSamples))
                return level >= 3 ? int(level) - 1 : -1;
    }
    return int(kFinestLevel);
}

// ---- light guide ------------------------------------------------------------------

bool TikiLightGuide::build(const TikiGuidePyramid& pyramid, u32 level)
{
    // Cleared first so that each early return leaves the guide switched off, and pdf() and
    // drawEmission() fall back to the uniform choice.
    valid = 0;
    if (level > TikiGuidePyramid::kFinestLevel || pyramid.cells.size() != TikiGuidePyramid::kCellCount)
        return false;
    Vector<double> weights;
    if (!weights.create(kTikiGuideCells))
        return false;
    const u32 side = TikiGuidePyramid::levelSide(level);
    const u32 shift = TikiGuidePyramid::kFinestLevel - level;
    // The blend is level / 9. At level 3 the weight is 2/3 + ratio / 3 with a floor of 1/16, so a
    // cell without success still weighs 2/3. At level 9 the weight is the ratio itself with a
    // floor of 1/100, which keeps every cell drawable.
    const float blend = float(level) * 0.11111111f;
    const float floorWeight = 1.0f / float((level + 1) * (level + 1));
    for (u32 r = 0; r < side; ++r)
        for (u32 c = 0; c < side; ++c) {
            const TikiGuideCell& cell = pyramid.at(level, r, c);
            // An empty cell counts as ratio 0 instead of dividing by zero.
            const float ratio = cell.samples < 1e-24f ? 0.0f : cell.success / cell.samples;
            const float w = 1.0f - blend + ratio * float(level) * 0.11111111f;
            // max keeps the floor also for a NaN success sum.
            const double v = double(w >= floorWeight ? w : floorWeight);
            // A coarse cell is painted over the square of grid cells it covers, so cell numbers
            // mean the same at every level. At level 7 the shift is 2: cell (3, 5) fills rows 12
            // to 15 and columns 20 to 23.
            for (u32 rr = r << shift; rr < (r + 1) << shift; ++rr)
                std::fill_n(weights.data() + u64(rr) * kTikiGuideSide + (c << shift), size_t(1) << shift, v);
        }
    if (distribution.buildFromDoubles(weights.data(), kTikiGuideCells) <= 0)
        return false;
    valid = 1;
    return true;
}

u32 TikiLightGuide::cellOfDiscPoint(double x, double y)
{
    double phi = std::atan2(y, x);
    // atan2 ends at pi, so the angle is moved into [-pi/4, 7pi/4). That splits the disc into four
    // quarter turns centred on +x, +y, -x and -y, the order in which the branches below test them.
    if (phi < -0.25 * kPi)
        phi += 2.0 * kPi;
    const double s = std::sin(phi), c = std::cos(phi);
    // Dividing by the larger of sine and cosine avoids a divisor near zero. At the centre atan2
    // gives 0, so r is 0 / 1 = 0 and the point falls into row 256, column 256.
    const double r = std::fabs(s) <= std::fabs(c) ? x / c : y / s;
    double U, V;
    // In each quarter one coordinate is the radius, with its sign, and the other grows linearly
    // with the angle; neighbouring quarters agree on their shared diagonal. The point (0.5, 0)
    // gives U = 0.5 and V = 0, hence column 384 of row 256.
    if (phi < 0.25 * kPi) {
        U = r;
        V = r * phi * kFourOverPi;
    } else if (phi < 0.75 * kPi) {
        U = r * (2.0 - phi * kFourOverPi);
        V = r;
    } else if (phi < 1.25 * kPi) {
        U = -r;
        V = -r * (phi * kFourOverPi - 4.0);
    } else {
        U = -r * (6.0 - phi * kFourOverPi);
        V = -r;
    }
    return squareIndex(V) * kTikiGuideSide + squareIndex(U);
}

double TikiLightGuide::pdf(const math::Vec3d& lightPoint, const math::Vec3d& receiver, const math::Vec3d& centre,
                           double scale) const
{
    if (!valid)
        return 1.0;
    const math::Vec3d d = math::normalize(centre - lightPoint);
    const ShadingFrame frame = ShadingFrame::fromNormal(math::Vec3f(float(d.x), float(d.y), float(d.z)));
    // n is read back from the frame instead of using d, so that the heights above the plane and
    // the axes within it belong to the same single-precision frame.
    const math::Vec3d t = widen(frame.tangent), u = widen(frame.bitangent), n = widen(frame.normal);
    const double an = math::dot(lightPoint - centre, n);
    const double bn = math::dot(receiver - centre, n);
    // an and bn are signed heights of A and B over the plane. With an = -2 and bn = 1, lambda is
    // 2/3, and -2 + 3 x 2/3 = 0 lies on the plane. Equal heights divide by zero, which the finite
    // test below catches.
    const double lambda = an / (an - bn);
    // P - C, P being where the line from A through B meets the plane.
    const math::Vec3d p = (lightPoint - centre) + (receiver - lightPoint) * lambda;
    const double x = math::dot(p, t) * scale;
    const double y = math::dot(p, u) * scale;
    // A line parallel to the plane (or a degenerate light point) meets it
    // nowhere: count the point as unguided rather than read a made-up cell.
    if (!std::isfinite(x) || !std::isfinite(y))
        return 1.0;
    return distribution.density(cellOfDiscPoint(x, y));
}

// ---- block records ----------------------------------------------------------------

void TikiBlockLights::countUp(std::atomic<u32>* counters, u32 light)
{
    if (light >= kLights)
        return;
    std::atomic<u32>& counter = counters[light];
    u32 seen = counter.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the limit is tested again against the current count. A
    // plain atomic add could let two workers push the counter past 65535, the last entry of
    // keepTable_.
    while (seen < kCounterLimit && !counter.compare_exchange_weak(seen, seen + 1, std::memory_order_relaxed)) {
    }
}

void TikiBlockLights::markSeen(std::atomic<u64>& mask, u32 light)
{
    // The bound also guards the shift, which is undefined for 64 or more.
    if (light < kLights)
        mask.fetch_or(u64(1) << light, std::memory_order_relaxed);
}

void TikiBlockLights::raiseDaDistance(float d)
{
    float seen = daDistance.load(std::memory_order_relaxed);
    // Retries only while d is still the larger value; if another worker stored a greater distance
    // meanwhile, the loop ends without writing.
    while (d > seen && !daDistance.compare_exchange_weak(seen, d, std::memory_order_relaxed)) {
    }
}

// ---- worker counters --------------------------------------------------------------

TikiGuideCounters::~TikiGuideCounters() { release(); }

bool TikiGuideCounters::create(TikiGuiding& state, u32 index)
{
    // An object created a second time first gives up its old slot and grids, so a failure below
    // leaves it empty and unregistered.
    release();
    if (index >= state.workers.size())
        return false;
    const u32 count = u32(state.guides.size());
    // Without guides there are no grids to allocate, but the worker still registers, because the
    // roulette entries are reached through `guiding` as well.
    if (count > 0 && !cells.create(u64(count) * kTikiGuideCells))
        return false;
    if (TikiGuideCounters* previous = state.workers[index]; previous != nullptr && previous != this)
        previous->guiding = nullptr; // its grids no longer count
    state.workers[index] = this;
    guiding = &state;
    workerIndex = index;
    guideCount = count;
    guideIndex = -1;
    cellPointer = nullptr;
    rouletteEntry = nullptr;
    pathDepth = -1;
    return true;
}

void TikiGuideCounters::release()
{
    // The slot is cleared only if it still names this object; another one may have been created
    // under the same index since.
    if (guiding != nullptr && workerIndex < guiding->workers.size() && guiding->workers[workerIndex] == this)
        guiding->workers[workerIndex] = nullptr;
    guiding = nullptr;
    cells.release();
    guideCount = 0;
    guideIndex = -1;
    cellPointer = nullptr;
    rouletteEntry = nullptr;
}

void TikiGuideCounters::beginSample(u32 x, u32 y)
{
    // Everything the previous sample recorded is reset here. Left over, its depth would be booked
    // to the wrong pixel.
    guideIndex = -1;
    cell = 0;
    guidePdf = 1.0;
    contribution = 0.0f;
    cellPointer = nullptr;
    pathDepth = -1;
    rouletteEntry = guiding != nullptr ? guiding->rouletteAt(x, y) : nullptr;
}

TikiEmissionDraw TikiGuideCounters::drawEmission(u32 lightIndex, double pick, double a, double b)
{
    TikiEmissionDraw out;
    out.u = a;
    out.v = b;
    const i32 g = guiding != nullptr ? guiding->guideIndexOf(lightIndex) : -1;
    if (g < 0 || u32(g) >= guiding->guides.size())
        return out;
    const TikiLightGuide& guide = guiding->guides[u32(g)];
    u32 c = Distribution1D::none;
    double density = 0.0;
    if (guide.valid)
        density = guide.distribution.sample(c, pick);
    if (c != Distribution1D::none && density > 0.0) {
        // The low nine bits are the column and the rest is the row. Cell 1027 is row 2, column 3,
        // so a = b = 0.5 gives u = 3.5 / 512 and v = 2.5 / 512.
        out.u = (double(c & (kTikiGuideSide - 1)) + a) / double(kTikiGuideSide);
        out.v = (double(c >> 9) + b) / double(kTikiGuideSide);
        out.pdf = density;
    } else {
        // A guide that is not valid still records the cell its uniform sample fell into. Without
        // these counts the pyramid could not reach its minimum, and the guide would stay invalid.
        c = TikiGuiding::cellOfSample(math::Vec2d(a, b));
        out.pdf = 1.0;
    }
    out.guide = g;
    out.cell = c;
    guideIndex = g;
    cell = c;
    guidePdf = out.pdf;
    // A further draw within the same sample starts over: only the last drawn cell receives the
    // contribution.
    contribution = 0.0f;
    TikiGuideCell* cells0 = grid(u32(g));
    cellPointer = cells0 != nullptr ? cells0 + c : nullptr;
    // The try is counted at the draw, whether or not it leads to light; the success follows in
    // finishSample(). Their quotient is the mean contribution per try.
    if (cellPointer != nullptr)
        cellPointer->samples += 1.0f;
    return out;
}

void TikiGuideCounters::raiseContribution(float w)
{
    // Keeps the maximum, not a sum. It starts at 0, so negative and NaN weights change nothing.
    if (guideIndex != -1 && w > contribution)
        contribution = w;
}

void TikiGuideCounters::lowerPathDepth(i32 depth)
{
    if (guiding == nullptr || (guiding->flags & TikiGuiding::kRouletteImage) == 0 || depth < 0)
        return;
    // -1 stands for "nothing recorded", which is why negative depths are refused above. Depths 3,
    // 1, 2 leave 1.
    if (pathDepth == -1 || depth < pathDepth)
        pathDepth = depth;
}

void TikiGuideCounters::finishSample()
{
    if (cellPointer != nullptr)
        cellPointer->success += contribution;
    // Sum and count freeze together at the limit, so the mean stays right and the 16-bit count
    // cannot wrap.
    if (pathDepth != -1 && rouletteEntry != nullptr && rouletteEntry->count < kMaxRouletteCount) {
        ++rouletteEntry->count;
        rouletteEntry->depthSum += float(pathDepth);
    }
    // With the pointer gone, later contributions no longer reach the cell. The recorded depth
    // stays until beginSample(), so each sample must be finished once only.
    cellPointer = nullptr;
    guideIndex = -1;
}

// ---- guiding state ----------------------------------------------------------------

TikiGuiding::~TikiGuiding() { detachWorkers(); }

void TikiGuiding::detachWorkers()
{
    // The counters outlive this call, so each pointer into this state is cleared in them. Without
    // `guiding`, drawEmission() returns its plain (a, b) with pdf 1.
    for (TikiGuideCounters*& w : workers) {
        if (w != nullptr) {
            w->guiding = nullptr;
            w->rouletteEntry = nullptr;
            w->cellPointer = nullptr;
        }
        w = nullptr;
    }
}

bool TikiGuiding::setup(u32 w, u32 h, const SampledLights& lights, bool directional, bool dlg, bool dag,
                        bool withRoulette)
{
    // The workers' grids were sized for the old guides.
    detachWorkers();
    guides.clear();
    lightGuide.clear();
    roulette.release();
    blocks.reset();
    blockCount_ = 0;
    blocksPerRow = 0;
    flags = 0;
    rouletteDumps = 0;
    bool ok = true;

    // A null record list counts as no lights, whatever its count says.
    const u32 n = lights.records != nullptr ? u32(std::min<u64>(lights.count, 0xffffffffu)) : 0;
    lightGuide.assign(n, -1);
    if (directional)
        for (u32 k = 0; k < n; ++k)
            if ((lights.records[k].objectFlags & kTikiLightGuideFlag) != 0) {
                // Guides are numbered in light order. If lights 1 and 4 of five ask for one,
                // lightGuide becomes -1, 0, -1, -1, 1.
                lightGuide[k] = i32(guides.size());
                guides.emplace_back();
            }

    if (withRoulette) {
        if (roulette.create(u64(w) * h + 4))
            flags = kRouletteImage;
        else
            ok = false;
    }

    // This is w / 8 + 1, so the last pixel has a block at every width; a width of 1920 gives 241,
    // one column more than its pixels need.
    const u32 perRow = (w + 8) >> 3;
    // Each mask has one bit per light, so a scene with more than 64 lights goes without block
    // records. That does not count as a failure.
    if ((dlg || dag) && n <= TikiBlockLights::kLights) {
        const u64 count = u64(perRow) * ((h + 8) >> 3);
        blocks.reset(new (std::nothrow) TikiBlockLights[count]);
        if (blocks != nullptr) {
            blockCount_ = count;
            flags |= (dlg ? kDlMasks : 0u) | (dag ? kDaMasks : 0u);
        } else {
            ok = false;
        }
    }

    blocksPerRow = perRow;
    width = w;
    height = h;
    lightCount = n;
    return ok;
}

void TikiGuiding::setWorkerCount(u32 n)
{
    // Registered counters must let go before their slots are overwritten, or they would keep
    // pointing at a state that no longer lists them.
    detachWorkers();
    workers.assign(n, nullptr);
}

void TikiGuiding::update(PcgRng& stream, u32 iteration)
{
    // The three steps do not depend on each other. Only the block masks draw from the stream, one
    // number per update and only when block records exist.
    rebuildLightGuides();
    updateBlockMasks(stream);
    updateRouletteImage(iteration);
}

void TikiGuiding::rebuildLightGuides()
{
    if (guides.empty())
        return;
    TikiGuidePyramid pyramid;
    if (!pyramid.create())
        return; // the guides stay as they were
    // Level 9 starts at cell 87,381, behind all coarser levels. One pyramid serves every guide in
    // turn.
    TikiGuideCell* finest = pyramid.cells.data() + TikiGuidePyramid::levelStart(TikiGuidePyramid::kFinestLevel);
    for (u32 i = 0; i < guides.size(); ++i) {
        // Only the finest level needs clearing, since sumLevels() overwrites all the others.
        std::fill_n(finest, kTikiGuideCells, TikiGuideCell{});
        for (const TikiGuideCounters* worker : workers) {
            // The workers' grids are read and not reset, so each rebuild works from everything
            // counted since the grids were created.
            const TikiGuideCell* g = worker != nullptr ? worker->grid(i) : nullptr;
            if (g == nullptr)
                continue;
            for (u32 c = 0; c < kTikiGuideCells; ++c) {
                finest[c].success += g[c].success;
                finest[c].samples += g[c].samples;
            }
        }
        pyramid.sumLevels();
        const int level = pyramid.buildLevel();
        // Too few samples switch the guide off; its light is then sampled uniformly until a later
        // rebuild finds enough.
        if (level < 0)
            guides[i].invalidate();
        else
            guides[i].build(pyramid, u32(level));
    }
}

u32 TikiGuiding::cellOfSample(const math::Vec2d& sample)
{
    // Undoes the placement in drawEmission(): u = (3 + a) / 512 with a in [0, 1) leads back to
    // column 3.
    return gridIndex(sample.y) * kTikiGuideSide + gridIndex(sample.x);
}

double TikiGuiding::sampleDensity(u32 lightIndex, const math::Vec2d& sample) const
{
    const i32 g = guideIndexOf(lightIndex);
    if (g < 0 || u32(g) >= guides.size() || !guides[u32(g)].valid)
        return 1.0;
    return guides[u32(g)].cellDensity(cellOfSample(sample));
}

float TikiGuiding::keepChance(u32 tries, bool neighbourSaw)
{
    // 1 until the light has been tried 512 times, then an eighth less with
    // each doubling of the tries; a light a neighbouring block has seen keeps
    // a little more.
    const float o = float(tries) * 0.015625f;
    float t = 1.0f;
    if (o >= 8.0f) {
        // 512 tries give o = 8 and a chance of 0.75, 1024 give 0.625 and 4096 give 0.375. The
        // floor of 1/16 is reached after five and a half doublings, near 23,170 tries.
        t = std::max(0.75f - (std::log2(o) - 3.0f) * 0.125f, 0.0625f);
        // The bonus applies only below one half: at 4096 tries a neighbour lifts 0.375 to 0.5,
        // while at 1024 it changes nothing.
        if (t < 0.5f && neighbourSaw)
            t = std::min(t + 0.125f, 1.0f);
    }
    return t;
}

u32 TikiGuiding::rouletteBlockSize(u32 iteration)
{
    // Coarse blocks early, when few samples per pixel back each value.
    return iteration <= 64 ? 8 : iteration <= 256 ? 4 : iteration < 1024 ? 2 : 1;
}

void TikiGuiding::updateBlockMasks(PcgRng& stream)
{
    if (blocks == nullptr || blocksPerRow == 0)
        return;
    // One number for every block and light of this update.
    const float u = float(double(stream.uniformUInt()) * 0x1p-32);
    const u64 A = blocksPerRow;
    const u64 B = blockCount_ / A;
    const u32 lights = std::min(lightCount, TikiBlockLights::kLights);
    auto seenDl = [&](u64 row, u64 col) { return blocks[row * A + col].dlSeen.load(std::memory_order_relaxed); };
    auto seenDa = [&](u64 row, u64 col) { return blocks[row * A + col].daSeen.load(std::memory_order_relaxed); };

    // With one u for the whole update, whether a light stays depends only on
    // its counter and its neighbours: the answers for every counter a block
    // can hold are worked out once (bit 0 alone, bit 1 with a neighbour that
    // saw the light) instead of a logarithm per block and light.
    if (keepTable_.size() != TikiBlockLights::kCounterLimit + 1 && !keepTable_.create(TikiBlockLights::kCounterLimit + 1))
        keepTable_.release();
    // If the table could not be allocated, `keeps` works out each chance directly, with the same
    // answers.
    const bool tabled = keepTable_.size() == TikiBlockLights::kCounterLimit + 1;
    // Equality counts as kept, so a light whose chance is 1 stays even when u rounds up to 1.0 as
    // a float.
    if (tabled)
        for (u32 tries = 0; tries <= TikiBlockLights::kCounterLimit; ++tries)
            keepTable_[tries] = u8((u <= keepChance(tries, false) ? 1 : 0) | (u <= keepChance(tries, true) ? 2 : 0));
    auto keeps = [&](u32 tries, bool neighbourSaw) {
        if (tabled && tries <= TikiBlockLights::kCounterLimit)
            return (keepTable_[tries] & (neighbourSaw ? 2 : 1)) != 0;
        return u <= keepChance(tries, neighbourSaw);
    };

    for (u64 row = 0; row < B; ++row)
        for (u64 col = 0; col < A; ++col) {
            TikiBlockLights& b = blocks[row * A + col];
            // Blocks on the border keep these full masks and are treated as if a neighbour had
            // seen every light.
            u64 nD = ~u64(0), nA = ~u64(0);
            // Only blocks with all eight neighbours enter, so the unsigned row - 1 and col - 1
            // cannot wrap.
            if (row > 0 && col > 0 && row + 1 < B && col + 1 < A) {
                nD = 0;
                nA = 0;
                for (u64 dr = row - 1; dr <= row + 1; ++dr)
                    for (u64 dc = col - 1; dc <= col + 1; ++dc)
                        if (dr != row || dc != col) {
                            nD |= seenDl(dr, dc);
                            nA |= seenDa(dr, dc);
                        }
            }
            // The new masks start from the lights seen, not from the previous active masks, so a
            // light dropped in one update can return in the next. The seen masks are not written
            // here, which makes the order of the blocks irrelevant.
            u64 d = b.dlSeen.load(std::memory_order_relaxed);
            u64 e = b.daSeen.load(std::memory_order_relaxed);
            for (u32 j = 0; j < lights; ++j) {
                const u64 bit = u64(1) << j;
                if ((d & bit) == 0 && keeps(b.dlCounters[j].load(std::memory_order_relaxed), (nD & bit) != 0))
                    d |= bit;
                if ((e & bit) == 0 && keeps(b.daCounters[j].load(std::memory_order_relaxed), (nA & bit) != 0))
                    e |= bit;
            }
            b.dlActive.store(d, std::memory_order_relaxed);
            b.daActive.store(e, std::memory_order_relaxed);
        }
}

std::vector<u8> TikiGuiding::roulettePicture() const
{
    std::vector<u8> rgb;
    const u64 count = u64(width) * height;
    if (roulette.size() < count)
        return rgb;
    rgb.resize(count * 3);
    for (u64 i = 0; i < count; ++i) {
        // 0.00625 is 1/160 and a value is 16 times the depth, so a mean depth of 10 or more shows
        // as white.
        const float v = std::min(float(roulette[i].value) * 0.00625f, 1.0f);
        const u8 g = u8(std::lround(std::clamp(srgbEncode(v), 0.0f, 1.0f) * 255.0f));
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = g;
    }
    return rgb;
}

void TikiGuiding::updateRouletteImage(u32 iteration)
{
    if ((flags & kRouletteImage) == 0 || iteration == 0 || iteration % 16 != 0)
        return;
    if (roulette.size() < u64(width) * height)
        return;
    const u32 c = rouletteBlockSize(iteration);
    // Pixels beyond the last whole block are left out of this update. A width of 100 with blocks
    // of 8 gives 12 columns, and the last 4 pixels of each row keep their values.
    const u32 cols = width / c, rows = height / c;

    // The dump comes before the recalculation and so shows the values of the previous update. The
    // dump number also advances when no picture is written, which leaves gaps in the file names.
    if (isDevA()) {
        const u32 dump = rouletteDumps++;
        String folder;
        if (dumpDue() && fs::getTovraOutputDir(folder, true)) {
            const String dir = folder + "/guiding/roulette";
            if (fs::mkDir(dir)) {
                const std::vector<u8> rgb = roulettePicture();
                const String path = dir + "/output" + "_it" + String::format(iteration) + "_n" +
                                    String::format(dump) + ".png";
                // The picture's size is passed as one number, height in the upper 32 bits and
                // width in the lower.
                if (!rgb.empty())
                    saveDebugImage(path, rgb.data(), (u64(height) << 32) | width);
            }
        }
    }
    if (cols == 0 || rows == 0)
        return;

    ImageFloat means;
    if (!means.createZeroed(cols, rows))
        return;
    auto setBlock = [&](u32 p, u32 q, u8 value) {
        for (u32 y = q * c; y < (q + 1) * c; ++y)
            for (u32 x = p * c; x < (p + 1) * c; ++x)
                roulette[u64(y) * width + x].value = value;
    };
    for (u32 q = 0; q < rows; ++q)
        for (u32 p = 0; p < cols; ++p) {
            // k counts pixels with a record and s sums their mean depths, so each pixel weighs the
            // same however many samples it has. Means of 2, 4 and 0 give k = 3 and s = 6, hence a
            // value of 32.
            u32 k = 0;
            float s = 0.0f;
            for (u32 y = q * c; y < (q + 1) * c; ++y)
                for (u32 x = p * c; x < (p + 1) * c; ++x) {
                    const TikiRouletteEntry& e = roulette[u64(y) * width + x];
                    if (e.count == 0)
                        continue;
                    ++k;
                    // A pixel whose depths were all 0 adds nothing to s but still counts in k,
                    // pulling the mean down.
                    if (e.depthSum >= std::numeric_limits<float>::min())
                        s += e.depthSum / float(e.count);
                }
            if (k > 0) {
                const float value = 16.0f / float(k) * s;
                setBlock(p, q, u8(std::min(value, 255.0f)));
                means.at(p, q) = s / float(k);
            }
        }
    // Needs the means of all blocks, hence the second pass. Blocks without any record enter the
    // filter as 0.
    means.medianFilter();
    if (means.empty())
        return; // the filter could not get its storage
    for (u32 q = 0; q < rows; ++q)
        for (u32 p = 0; p < cols; ++p) {
            const float e = means.at(p, q) * 16.0f;
            // The integer part, kept in range before the conversion.
            const u32 value = e >= 255.0f ? 255u : e >= 1.0f ? u32(e) : 0u;
            // A filtered 0 writes nothing: the block keeps what the first pass or an earlier
            // update gave it.
            if (value != 0)
                setBlock(p, q, u8(value));
        }
}

TikiBlockLights* TikiGuiding::block(u32 bx, u32 by)
{
    if (blocks == nullptr || blocksPerRow == 0)
        return nullptr;
    const u64 index = u64(by) * blocksPerRow + bx;
    // bx needs its own test, because a column past the end would otherwise give a valid index in
    // the next row.
    return bx < blocksPerRow && index < blockCount_ ? &blocks[index] : nullptr;
}

TikiRouletteEntry* TikiGuiding::rouletteAt(u32 x, u32 y)
{
    // The entry points into the image, which setup() releases; detachWorkers() therefore clears
    // the copies that workers hold.
    if ((flags & kRouletteImage) == 0 || x >= width || y >= height || roulette.size() < u64(width) * height)
        return nullptr;
    return &roulette[u64(y) * width + x];
}

} // namespace ox::tovra
