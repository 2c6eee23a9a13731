// The Voronoi cell kernels. One routine per family, templated on the
// dimension; the public kernels below only pick the instance. Everything is
// single precision with contraction off (ISO mode), so results are
// reproducible bit for bit.

#include "patterns/voronoi.h"

#include <algorithm>
#include <type_traits>

namespace ox::nodes {
namespace {

constexpr float kLargest = 3.4028235e38f;        // largest finite float
constexpr float kSmallestNormal = 1.1754944e-38f; // smallest normal float
static_assert(kLargest == 0x1.fffffep127f && kSmallestNormal == 0x1p-126f);

// The sample point split per axis into its cell and the fraction inside it.
template <int D>
struct Lattice {
    u32 cell[D];
    float frac[D];

    explicit Lattice(const float (&p)[D])
    {
        for (int a = 0; a < D; ++a) {
            const VoronoiAxis axis = voronoiCellAxis(p[a]);
            cell[a] = axis.cell;
            frac[a] = axis.fraction;
        }
    }
};

// The feature point of the cell at offset o, relative to the sample point.
template <int D>
struct Feature {
    float v[D];
    float d2;
    u32 stream; // after the position draws: the id and colour come next
};

template <int D>
inline Feature<D> feature(const Lattice<D>& l, const int (&o)[D], float jitter)
{
    u32 seed;
    if constexpr (D == 2)
        seed = voronoiSeed2D(l.cell[0] + static_cast<u32>(o[0]), l.cell[1] + static_cast<u32>(o[1]));
    else
        seed = voronoiSeed3D(l.cell[0] + static_cast<u32>(o[0]), l.cell[1] + static_cast<u32>(o[1]),
                             l.cell[2] + static_cast<u32>(o[2]));
    Feature<D> f;
    f.stream = voronoiStreamStart(seed);
    // The last axis draws first.
    for (int a = D - 1; a >= 0; --a) {
        const float u = voronoiDraw(f.stream);
        f.v[a] = u * jitter + static_cast<float>(o[a]) - l.frac[a];
    }
    f.d2 = f.v[0] * f.v[0] + f.v[1] * f.v[1];
    if constexpr (D == 3)
        f.d2 += f.v[2] * f.v[2];
    return f;
}

// Colour (u[D+3], u[D+2], u[D+1]) and id u[D+1] of a cell, from its stream.
inline VoronoiRgb cellColour(u32 stream)
{
    const float b = voronoiDraw(stream);
    const float g = voronoiDraw(stream);
    const float r = voronoiDraw(stream);
    return {r, g, b};
}

inline float cellId(u32 stream)
{
    return voronoiDraw(stream);
}

// Visits offsets -R..R on every axis, all ascending, the last axis outermost.
// Ties in the kernels are broken by this order.
template <int D, int R, class Fn>
inline void scan(Fn&& fn)
{
    if constexpr (D == 2) {
        for (int dy = -R; dy <= R; ++dy)
            for (int dx = -R; dx <= R; ++dx) {
                const int o[2] = {dx, dy};
                fn(o);
            }
    } else {
        for (int dz = -R; dz <= R; ++dz)
            for (int dy = -R; dy <= R; ++dy)
                for (int dx = -R; dx <= R; ++dx) {
                    const int o[3] = {dx, dy, dz};
                    fn(o);
                }
    }
}

// smoothstep(0, sqrt(D), d) with the single-precision constants of the
// pattern (1.4999999 and 0.99999994 are the floats just below 1.5 and 1).
template <int D>
inline float smoothDiagonal(float d)
{
    if (!(d > 0.f))
        return 0.f;
    if constexpr (D == 2) {
        if (d > 1.4142135f)
            return 1.f;
        return (1.4999999f - d * 0.7071067f) * (d * d);
    } else {
        if (d > 1.7320508f)
            return 1.f;
        return (0.99999994f - d * 0.38490015f) * (d * d);
    }
}
static_assert(1.4999999f == 0x1.7ffffep0f && 0.99999994f == 0x1.fffffep-1f);

template <int D>
float closest(const float (&p)[D], float jitter)
{
    const Lattice<D> l(p);
    float best = kLargest;
    scan<D, 1>([&](const int (&o)[D]) { best = std::min(best, feature(l, o, jitter).d2); });
    return std::sqrt(best);
}

template <int D>
VoronoiRgb closestColour(const float (&p)[D], float jitter)
{
    const Lattice<D> l(p);
    float best = kLargest;
    VoronoiRgb colour;
    scan<D, 1>([&](const int (&o)[D]) {
        const Feature<D> f = feature(l, o, jitter);
        if (f.d2 <= best) { // the later cell wins ties
            best = f.d2;
            colour = cellColour(f.stream);
        }
    });
    return colour;
}

float edge2D(const float (&p)[2], float jitter)
{
    const Lattice<2> l(p);
    float best = kLargest;
    int m[2] = {0, 0};
    float w[2] = {0.f, 0.f};
    scan<2, 1>([&](const int (&o)[2]) {
        const Feature<2> f = feature(l, o, jitter);
        if (f.d2 < best) { // the first cell keeps ties
            best = f.d2;
            m[0] = o[0];
            m[1] = o[1];
            w[0] = f.v[0];
            w[1] = f.v[1];
        }
    });

    // Distance to the bisector between the closest point and each neighbour.
    float nearest = kLargest;
    bool found = false;
    scan<2, 2>([&](const int (&o)[2]) {
        const int c[2] = {m[0] + o[0], m[1] + o[1]};
        const Feature<2> f = feature(l, c, jitter);
        const float ex = f.v[0] - w[0];
        const float ey = f.v[1] - w[1];
        const float e2 = ex * ex + ey * ey;
        if (!(e2 > 1e-24f))
            return; // the closest point itself (or one indistinguishable from it)
        found = true;
        const float dot = (w[0] + f.v[0]) / 2.f * ex + (w[1] + f.v[1]) / 2.f * ey;
        const float candidate = dot * dot / e2;
        if (candidate < nearest)
            nearest = candidate;
    });
    return found ? std::sqrt(nearest) : kLargest;
}

float edge3D(const float (&p)[3], float jitter)
{
    const Lattice<3> l(p);
    float first = kLargest;
    float second = kLargest;
    scan<3, 1>([&](const int (&o)[3]) {
        const float d2 = feature(l, o, jitter).d2;
        if (d2 <= first) {
            second = first;
            first = d2;
        } else if (d2 < second) {
            second = d2;
        }
    });
    return std::sqrt(second) - std::sqrt(first);
}

// Weights of the voronoise kernels: (1 - L(d))^(1 + 63 (1 - smoothness)^4),
// or 1 - L(d) where the kernel flattens smoothness >= 1.
struct NoiseWeight {
    float power;
    bool flat;

    NoiseWeight(float smoothness, bool flattens)
    {
        const float t = 1.f - smoothness;
        const float t2 = t * t;
        power = 1.f + 63.f * (t2 * t2);
        flat = flattens && smoothness >= 1.f;
    }

    float operator()(float base) const
    {
        if (flat)
            return base;
        // Rounding lets L(d) exceed 1 by an ulp near the diagonal (3D); a
        // negative base would turn a fractional power into NaN and poison the
        // whole sum, where its weight is zero to within that ulp. (The power
        // is at least 1, so a base of 0 weighs 0 without calling pow.)
        if (base <= 0.f)
            return 0.f;
        return std::pow(base, power);
    }
};

template <int D>
float voronoise(const float (&p)[D], float jitter, float smoothness)
{
    const Lattice<D> l(p);
    const NoiseWeight weight(smoothness, D == 3);
    float sumW = 0.f;
    float sumWd = 0.f;
    scan<D, 2>([&](const int (&o)[D]) {
        const Feature<D> f = feature(l, o, jitter);
        if (D == 3 && f.d2 >= 3.f)
            return;
        const float d = std::sqrt(f.d2);
        const float w = weight(1.f - smoothDiagonal<D>(d));
        if (w == 0.f)
            return; // adds nothing, and 0 * inf (a point beyond float range) would be NaN
        sumW += w;
        sumWd += w * d;
    });
    if (sumW >= kSmallestNormal)
        return sumWd / sumW;
    return sumWd >= sumW ? 1.f : 0.f;
}

template <int D>
VoronoiRgb voronoiseColour(const float (&p)[D], float jitter, float smoothness)
{
    const Lattice<D> l(p);
    const NoiseWeight weight(smoothness, true);
    float sumW = 0.f;
    VoronoiRgb sum;
    scan<D, 2>([&](const int (&o)[D]) {
        const Feature<D> f = feature(l, o, jitter);
        if (D == 3 && f.d2 >= 3.f)
            return;
        const float w = weight(1.f - smoothDiagonal<D>(std::sqrt(f.d2)));
        const VoronoiRgb c = cellColour(f.stream);
        sumW += w;
        sum.r += w * c.r;
        sum.g += w * c.g;
        sum.b += w * c.b;
    });
    if (sumW >= kSmallestNormal)
        return {sum.r / sumW, sum.g / sumW, sum.b / sumW};
    return D == 2 ? VoronoiRgb(1.f) : VoronoiRgb(0.f);
}

// Weight of a cell whose squared distance is e + 1 times the closest one:
// full inside, none beyond the width, a smoothstep fall-off between. A cell
// whose e is not a number (an infinite distance times k = 0) weighs nothing.
inline float watercolorWeight(float d2, float k, float width)
{
    const float e = d2 * k - 1.f;
    if (e <= 0.f)
        return 1.f;
    if (!(e <= width))
        return 0.f;
    const float t = e / width;
    return 1.f - (3.f - 2.f * t) * (t * t);
}

// The result type picks the scalar (distance) or colour form.
template <int D, class Result>
Result watercolor(const float (&p)[D], float jitter, float width)
{
    constexpr int kCells = D == 2 ? 9 : 27;
    const Lattice<D> l(p);
    // Both passes visit the same cells; the second reuses the first's points.
    float d2s[kCells];
    u32 streams[kCells];
    int n = 0;
    float best = kLargest;
    u32 bestStream = 0;
    bool found = false;
    scan<D, 1>([&](const int (&o)[D]) {
        const Feature<D> f = feature(l, o, jitter);
        d2s[n] = f.d2;
        streams[n++] = f.stream;
        if (f.d2 <= best) { // the later cell wins ties
            best = f.d2;
            bestStream = f.stream;
            found = true;
        }
    });

    const float k = best >= 1e-16f ? 1.f / best : 0.f;
    float sumW = 0.f;
    if constexpr (std::is_same_v<Result, float>) {
        float sumWd2 = 0.f;
        for (int i = 0; i < kCells; ++i) {
            const float w = watercolorWeight(d2s[i], k, width);
            if (w == 0.f)
                continue; // adds nothing, and 0 * inf would be NaN
            sumW += w;
            sumWd2 += w * d2s[i];
        }
        if (sumW >= kSmallestNormal)
            return std::sqrt(sumWd2 / sumW);
        return found ? cellId(bestStream) : 0.f;
    } else {
        VoronoiRgb sum;
        for (int i = 0; i < kCells; ++i) {
            const float w = watercolorWeight(d2s[i], k, width);
            const VoronoiRgb c = cellColour(streams[i]);
            sumW += w;
            sum.r += w * c.r;
            sum.g += w * c.g;
            sum.b += w * c.b;
        }
        if (sumW >= kSmallestNormal)
            return {sum.r / sumW, sum.g / sumW, sum.b / sumW};
        return found ? cellColour(bestStream) : VoronoiRgb();
    }
}

// 1.9999999 is the float just below 2.
inline float width2D(float smoothness)
{
    return 1.9999999f * (smoothness * smoothness) + 1e-6f;
}
static_assert(1.9999999f == 0x1.fffffep0f);

inline float width3D(float smoothness)
{
    return 3.f * (smoothness * smoothness) + 1e-6f;
}

} // namespace

float voronoiClosest2D(float x, float y, float jitter)
{
    return closest<2>({x, y}, jitter);
}

float voronoiClosest3D(float x, float y, float z, float jitter)
{
    return closest<3>({x, y, z}, jitter);
}

float voronoiEdge2D(float x, float y, float jitter)
{
    return edge2D({x, y}, jitter);
}

float voronoiEdge3D(float x, float y, float z, float jitter)
{
    return edge3D({x, y, z}, jitter);
}

float voronoise2D(float x, float y, float jitter, float smoothness)
{
    return voronoise<2>({x, y}, jitter, smoothness);
}

float voronoise3D(float x, float y, float z, float jitter, float smoothness)
{
    return voronoise<3>({x, y, z}, jitter, smoothness);
}

float voronoiWatercolor2D(float x, float y, float jitter, float smoothness)
{
    return watercolor<2, float>({x, y}, jitter, width2D(smoothness));
}

float voronoiWatercolor3D(float x, float y, float z, float jitter, float smoothness)
{
    return watercolor<3, float>({x, y, z}, jitter, width3D(smoothness));
}

VoronoiRgb voronoiCellColor2D(float x, float y, float jitter)
{
    return closestColour<2>({x, y}, jitter);
}

VoronoiRgb voronoiCellColor3D(float x, float y, float z, float jitter)
{
    return closestColour<3>({x, y, z}, jitter);
}

VoronoiRgb voronoiseColor2D(float x, float y, float jitter, float smoothness)
{
    return voronoiseColour<2>({x, y}, jitter, smoothness);
}

VoronoiRgb voronoiseColor3D(float x, float y, float z, float jitter, float smoothness)
{
    return voronoiseColour<3>({x, y, z}, jitter, smoothness);
}

VoronoiRgb voronoiWatercolorColor(float x, float y, float z, float jitter, float smoothness)
{
    return watercolor<3, VoronoiRgb>({x, y, z}, jitter, width2D(smoothness));
}

} // namespace ox::nodes
