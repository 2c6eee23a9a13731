#include "engine/orvane/preview_order.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>

#include "engine/sampling/random_manager.h"

namespace ox::tovra::orvane::cpu {

namespace {

constexpr u32 none = ~0u;
constexpr double haltonUnit = 2.328306437080797e-10;

// floor((2^32 - 1) / b^(k+1)): the weight of digit k. Base 2 needs 32 digits
// and base 3 21 before the weights reach 0; digits above carry no weight.
template <u32 Base, u32 Digits>
struct DigitWeights {
    u64 w[Digits];
    constexpr DigitWeights() : w()
    {
        u64 power = Base;
        for (u32 k = 0; k < Digits; ++k) {
            w[k] = 0xffffffffull / power;
            power *= Base;
        }
    }
};
constexpr DigitWeights<2, 32> weights2;
constexpr DigitWeights<3, 21> weights3;
static_assert(weights2.w[30] == 1 && weights2.w[31] == 0);
static_assert(weights3.w[19] == 1 && weights3.w[20] == 0);

// One base's digit sum, advanced like an odometer: amortised O(1) per point.
template <u32 Base, u32 Digits>
struct DigitCounter {
    u8 digits[Digits] = {};
    u64 sum = 0;

    void increment(const DigitWeights<Base, Digits>& weights)
    {
        for (u32 k = 0; k < Digits; ++k) {
            sum += weights.w[k];
            if (++digits[k] < Base)
                return;
            sum -= u64(Base) * weights.w[k];
            digits[k] = 0;
        }
    }
};

// The preview's Halton points, starting at point 0.
class HaltonPoints {
public:
    HaltonPoints(u32 w, u32 h) : w_(w), h_(h) {}

    // The pixel index of the current point; moves on to the next point.
    u64 next()
    {
        const u32 x = toPixel(d2_.sum, w_);
        const u32 y = toPixel(d3_.sum, h_);
        d2_.increment(weights2);
        d3_.increment(weights3);
        return u64(y) * w_ + x;
    }

    static u32 toPixel(u64 sum, u32 side)
    {
        const double phi = static_cast<double>(sum) * haltonUnit;
        const double v = phi * static_cast<double>(side);
        // phi stays below 1, but the product may round up to the side.
        const u64 p = static_cast<u64>(v);
        return static_cast<u32>(std::min<u64>(p, side - 1));
    }

private:
    u32 w_, h_;
    DigitCounter<2, 32> d2_;
    DigitCounter<3, 21> d3_;
};

// The render region clipped to the image: [x0, x1) x [y0, y1).
struct Window {
    i64 x0, y0, x1, y1;
    bool contains(i64 x, i64 y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

Window clipRegion(u32 w, u32 h, math::Vec2i origin, math::Vec2i size)
{
    Window r;
    r.x0 = std::clamp<i64>(origin.x, 0, w);
    r.y0 = std::clamp<i64>(origin.y, 0, h);
    r.x1 = std::clamp<i64>(i64(origin.x) + size.x, r.x0, w);
    r.y1 = std::clamp<i64>(i64(origin.y) + size.y, r.y0, h);
    return r;
}

// The 11 x 11 copy window without its centre, grouped by squared distance
// (nearest first); within a group the offsets keep the window's scan order
// (dy outer, dx inner), the order in which ties are numbered.
struct WindowRings {
    struct Offset {
        i8 dx, dy;
    };
    Offset offsets[120] = {};
    u32 begin[121] = {}; // group r holds offsets [begin[r], begin[r + 1])
    u32 count = 0;

    constexpr WindowRings()
    {
        u32 n = 0;
        for (int d = 1; d <= 50; ++d) {
            const u32 first = n;
            for (int dy = -5; dy <= 5; ++dy)
                for (int dx = -5; dx <= 5; ++dx)
                    if (dx * dx + dy * dy == d)
                        offsets[n++] = {static_cast<i8>(dx), static_cast<i8>(dy)};
            if (n != first) {
                begin[count] = first;
                begin[++count] = n;
            }
        }
    }
};
constexpr WindowRings windowRings;
static_assert(windowRings.begin[windowRings.count] == 120);

} // namespace

// ---- FillList ---------------------------------------------------------------------

bool FillList::allocate(u32 pixelCount, u32 nodeCount)
{
    headCount = 0;
    nextFree = none;
    // Node numbers run up to 2 n - 1 and must stay below the end marker.
    if (pixelCount == 0 || pixelCount > 0x7fffffffu) {
        std::vector<u32>().swap(entries);
        return pixelCount == 0;
    }
    nodeCount = std::min(nodeCount, pixelCount);
    try {
        // A list of the same size reuses its memory; any other starts afresh.
        const size_t size = 2 * (size_t(pixelCount) + nodeCount);
        if (entries.capacity() != size)
            std::vector<u32>().swap(entries);
        entries.assign(size, none);
    } catch (const std::bad_alloc&) {
        entries.clear();
        entries.shrink_to_fit();
        return false;
    }
    headCount = pixelCount;
    nextFree = pixelCount;
    return true;
}

void FillList::append(u32 head, u32 pixel)
{
    if (head >= headCount || nextFree == none || nextFree >= entries.size() / 2)
        return;
    const u32 n = nextFree;
    u32& first = entries[2 * size_t(head)];
    u32& last = entries[2 * size_t(head) + 1];
    if (last == none)
        first = n;
    else
        entries[2 * size_t(last) + 1] = n;
    last = n;
    entries[2 * size_t(n)] = pixel;
    entries[2 * size_t(n) + 1] = none;
    nextFree = n + 1;
}

void FillList::pack()
{
    if (headCount == 0 || nextFree == none)
        return;
    std::vector<u32> packed;
    try {
        packed.assign(entries.size(), none);
    } catch (const std::bad_alloc&) {
        return;
    }
    const u64 nodeEnd = entries.size() / 2;
    u32 next = headCount;
    for (u32 head = 0; head < headCount; ++head) {
        u32 previous = none;
        for (u32 n = entries[2 * size_t(head)]; n != none && n < nodeEnd; n = entries[2 * size_t(n) + 1]) {
            if (previous == none)
                packed[2 * size_t(head)] = next;
            else
                packed[2 * size_t(previous) + 1] = next;
            packed[2 * size_t(next)] = entries[2 * size_t(n)];
            previous = next++;
        }
        packed[2 * size_t(head) + 1] = previous;
    }
    entries.swap(packed);
    nextFree = next;
}

// ---- Halton points --------------------------------------------------------------------

double previewRadicalInverse(u32 base, u64 index)
{
    if (base < 2)
        return 0;
    u64 sum = 0;
    u64 power = base;
    while (index != 0 && power <= 0xffffffffull) {
        sum += (index % base) * (0xffffffffull / power);
        index /= base;
        power *= base;
    }
    return static_cast<double>(sum) * haltonUnit;
}

math::Vec2u previewHaltonPixel(u64 index, u32 w, u32 h)
{
    auto toPixel = [](double phi, u32 side) {
        const u64 p = static_cast<u64>(phi * static_cast<double>(side));
        return static_cast<u32>(std::min<u64>(p, side == 0 ? 0 : side - 1));
    };
    return {toPixel(previewRadicalInverse(2, index), w), toPixel(previewRadicalInverse(3, index), h)};
}

// ---- PreviewOrder ----------------------------------------------------------------------

void PreviewOrder::build(u32 w, u32 h, math::Vec2i regionOrigin, math::Vec2i regionSize)
{
    for (FillList& list : lists)
        list.allocate(0);
    width = 0;
    height = 0;

    const u64 n = u64(w) * h;
    if (n != stages.size())
        std::vector<u32>().swap(stages);
    if (n > 0x7fffffffu)
        return; // the fill lists could not number their nodes
    // A bit per pixel for the Halton searches, which test pixels all over the
    // image: the bits stay in cache where the stage map would not.
    std::vector<u64> taken;
    try {
        stages.assign(n, unassigned);
        taken.assign((n + 63) / 64, 0);
    } catch (const std::bad_alloc&) {
        stages.clear();
        stages.shrink_to_fit();
        return;
    }
    width = w;
    height = h;
    if (n == 0)
        return;

    const Window region = clipRegion(w, h, regionOrigin, regionSize);
    u64 assigned = 0;
    auto index = [w](u64 x, u64 y) { return y * w + x; };

    // Stage 0: the centres of the 5 x 5 blocks; every other pixel copies the
    // centre of its block (the last, partial block of a row or column belongs
    // to the previous centre when its own would lie outside the image).
    for (u64 y = 2; y < h; y += 5)
        for (u64 x = 2; x < w; x += 5) {
            stages[index(x, y)] = 0;
            ++assigned;
        }
    if (assigned != 0 && assigned < n) {
        lists[0].allocate(static_cast<u32>(n), static_cast<u32>(n - assigned));
        for (u64 y = 0; y < h; ++y) {
            u64 cy = 5 * (y / 5) + 2;
            if (cy >= h)
                cy -= 5;
            for (u64 x = 0; x < w; ++x) {
                if (stages[index(x, y)] != unassigned)
                    continue;
                u64 cx = 5 * (x / 5) + 2;
                if (cx >= w)
                    cx -= 5;
                lists[0].append(static_cast<u32>(index(cx, cy)), static_cast<u32>(index(x, y)));
            }
        }
        lists[0].pack();
    }

    // The pixel itself or one of its eight neighbours inside the region is a
    // block centre.
    auto nearCentre = [&](i64 x, i64 y) {
        for (i64 dy = -1; dy <= 1; ++dy)
            for (i64 dx = -1; dx <= 1; ++dx)
                if (region.contains(x + dx, y + dy) && stages[index(u64(x + dx), u64(y + dy))] == 0)
                    return true;
        return false;
    };

    // Fill list s: each still unrendered pixel copies one of the nearest
    // rendered pixels within 5 pixels inside the region.
    auto buildList = [&](u32 s) {
        FillList& list = lists[s];
        // Only pixels still unrendered are copied to: none after the last stage.
        if (assigned >= n || !list.allocate(static_cast<u32>(n), static_cast<u32>(n - assigned)))
            return;
        u64 state = 0xea1b84321029ee21ull;
        const u64 increment = 0xb47c73972972b7b7ull;
        u32 candidates[121];
        for (i64 y = 0; y < i64(h); ++y) {
            for (i64 x = 0; x < i64(w); ++x) {
                if (stages[index(u64(x), u64(y))] != unassigned)
                    continue;
                // The first ring of equal distance holding a rendered pixel
                // inside the region gives the candidates, in window scan order.
                u32 k = 0;
                for (u32 r = 0; r < windowRings.count && k == 0; ++r)
                    for (u32 o = windowRings.begin[r]; o < windowRings.begin[r + 1]; ++o) {
                        const i64 qx = x + windowRings.offsets[o].dx;
                        const i64 qy = y + windowRings.offsets[o].dy;
                        if (!region.contains(qx, qy))
                            continue;
                        const u64 q = index(u64(qx), u64(qy));
                        if (stages[q] != unassigned)
                            candidates[k++] = static_cast<u32>(q);
                    }
                if (k == 0)
                    continue;
                const u32 u = pcg32Step(state, increment);
                const u32 t = static_cast<u32>(pcg32ToFloat(u) * static_cast<float>(k));
                const u32 pick = t == 0 ? 0 : std::min(t, k - 1);
                list.append(candidates[pick], static_cast<u32>(index(u64(x), u64(y))));
            }
        }
        list.pack();
    };

    HaltonPoints points(w, h);
    auto isTaken = [&](u64 p) { return (taken[p >> 6] >> (p & 63)) & 1; };
    auto assign = [&](u64 p, u32 stage) {
        stages[p] = stage;
        taken[p >> 6] |= u64(1) << (p & 63);
        ++assigned;
    };
    for (u64 p = 0; p < n; ++p)
        if (stages[p] != unassigned)
            taken[p >> 6] |= u64(1) << (p & 63);
    // Every Halton search is also bounded in points. The sequence visits every
    // pixel within a few w h points (about 4.3 w h for 1920 x 1080), so the
    // bound is only reached when the remaining pixels cannot be hit at all;
    // stage 4 then takes them directly.
    const u64 pointLimit = 64 * n + 4096;

    // Stage 1: the block corners, then as many Halton pixels away from the
    // centres.
    u64 corners = 0;
    for (u64 y = 0; y < h; y += 5)
        for (u64 x = 0; x < w; x += 5) {
            assign(index(x, y), 1);
            ++corners;
        }
    // Pixels the search may still take: when none is left it stops, instead
    // of drawing points forever.
    u64 eligible = 0;
    if (assigned < n)
        for (u64 y = 0; y < h; ++y)
            for (u64 x = 0; x < w; ++x)
                if (stages[index(x, y)] == unassigned && !nearCentre(i64(x), i64(y)))
                    ++eligible;
    u64 extra = 0;
    for (u64 tries = 0; extra < corners && assigned < n && eligible != 0 && tries < pointLimit; ++tries) {
        const u64 p = points.next();
        if (isTaken(p) || nearCentre(i64(p % w), i64(p / w)))
            continue;
        assign(p, 1);
        ++extra;
        --eligible;
    }
    buildList(1);

    // Stages 2 to 4: further Halton pixels; stage 4 takes all that remain.
    const u64 counts[3] = {(n / 25) * 4, (n / 25) * 7, n};
    for (u32 s = 2; s <= 4; ++s) {
        const u64 wanted = counts[s - 2];
        u64 got = 0;
        for (u64 tries = 0; got < wanted && assigned < n && tries < pointLimit; ++tries) {
            const u64 p = points.next();
            if (isTaken(p))
                continue;
            assign(p, s);
            ++got;
        }
        if (s == 4 && assigned < n)
            for (u32& stage : stages)
                if (stage == unassigned)
                    stage = 4;
        buildList(s);
    }
}

// ---- preview writes ----------------------------------------------------------------------

void fillPreview(ImageRgb& pixelSums, const FillList& list, u32 pixel, const math::Vec3f& xyz)
{
    const u64 count = pixelSums.empty() ? 0 : pixelSums.pixelCount();
    const math::RgbT<float> value(xyz.x, xyz.y, xyz.z);
    if (pixel < count)
        pixelSums.pixels[pixel] = value;
    list.forEachCopy(pixel, [&](u32 q) {
        if (q < count)
            pixelSums.pixels[q] = value;
    });
}

void clearPreviewPixel(ImageRgb& pixelSums, const FillList& list, u32 pixel)
{
    fillPreview(pixelSums, list, pixel, math::Vec3f(0.0f, 0.0f, 0.0f));
}

} // namespace ox::tovra::orvane::cpu
