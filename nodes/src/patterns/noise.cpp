// The noise node: simplex noise summed over octaves at the shading point in
// pattern space, mapped by offset and range.

#include "patterns/noise.h"

#include <cmath>

#include "patterns/pattern_space.h"
#include "patterns/voronoi.h"

namespace ox::nodes {

// Computes a noise value at the shading point and maps it to the requested output. The node entry
// point turns scale into a base frequency and passes the pattern position to the octave sum, which
// calls the simplex function once per octave and divides by the total weight. The simplex function
// finds the tetrahedron around the point, hashes its four corners through this table and adds
// their fading gradients. The table is constant and nothing else is shared, but changing any entry
// changes the noise.
const u8 kNoisePermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180,
};

namespace {

// The mask accepts any 32-bit sum, so callers may add offsets and let them wrap.
inline u32 perm(u32 i)
{
    return kNoisePermutation[i & 255u];
}

// Picks a gradient with two components of plus or minus 1 and one of 0, and returns its dot
// product with the offset. Hash 6 gives x - z. Twelve directions share 16 hash values, so 12 to 15
// repeat the directions of 0, 9, 1 and 11.
inline float gradDot(u32 hash, float x, float y, float z)
{
    const u32 h = hash & 15u;
    const float u = h < 8 ? x : y;
    const float v = h < 4 ? y : (h == 12 || h == 14) ? x : z;
    return ((h & 1u) ? -u : u) + ((h & 2u) ? -v : v);
}

inline float corner(float x, float y, float z, u32 hash)
{
    // The weight falls to zero at a squared distance of 0.6; at 0.1 it is 0.5^4 = 0.0625. Without
    // the early return, squaring would turn a negative t into a positive weight far from the
    // corner.
    float t = 0.6f - x * x - y * y - z * z;
    if (t < 0.f)
        return 0.f;
    t *= t;
    return t * t * gradDot(hash, x, y, z);
}

// The floor of v as a float, and its low 32 bits as an integer (the same
// wrap the Voronoi cells use, safe for any finite float).
struct Floor {
    // The float places the corner in space, while the bits feed the hash.
    float value;
    u32 bits;
};

inline Floor floorOf(float v)
{
    const float f = std::floor(v);
    return {f, voronoiCellAxis(f).cell};
}

} // namespace

float simplexNoise3(float xin, float yin, float zin)
{
    if (!std::isfinite(xin) || !std::isfinite(yin) || !std::isfinite(zin))
        return 0.f;
    constexpr float F3 = 0.33333334f;
    constexpr float G3 = 0.16666667f;
    // Skewing the point maps the tetrahedra onto a cube grid, where floor finds the cell; t below
    // undoes the skew for the cell's origin.
    const float s = (xin + yin + zin) * F3;
    const Floor fi = floorOf(xin + s);
    const Floor fj = floorOf(yin + s);
    const Floor fk = floorOf(zin + s);
    const float t = (fi.value + fj.value + fk.value) * G3;
    const float x0 = xin - (fi.value - t);
    const float y0 = yin - (fj.value - t);
    const float z0 = zin - (fk.value - t);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(z0))
        return 0.f; // the skew overflowed: no cell to speak of

    // The order of the offsets picks one of six tetrahedra, walking from the origin along the
    // largest axis first. For (0.5, 0.2, 0.1) the corners are (0, 0, 0), (1, 0, 0), (1, 1, 0) and
    // (1, 1, 1).
    u32 i1, j1, k1, i2, j2, k2;
    if (x0 >= y0) {
        if (y0 >= z0) {
            i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
        } else if (x0 >= z0) {
            i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 0, k2 = 1;
        } else {
            i1 = 0, j1 = 0, k1 = 1, i2 = 1, j2 = 0, k2 = 1;
        }
    } else {
        if (y0 < z0) {
            i1 = 0, j1 = 0, k1 = 1, i2 = 0, j2 = 1, k2 = 1;
        } else if (x0 < z0) {
            i1 = 0, j1 = 1, k1 = 0, i2 = 0, j2 = 1, k2 = 1;
        } else {
            i1 = 0, j1 = 1, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
        }
    }
    // Each unit step in the skewed grid moves every unskewed coordinate back by G3, so the second
    // corner adds it once, the third twice and the last three times.
    const float x1 = x0 - static_cast<float>(i1) + G3;
    const float y1 = y0 - static_cast<float>(j1) + G3;
    const float z1 = z0 - static_cast<float>(k1) + G3;
    const float x2 = x0 - static_cast<float>(i2) + 2.f * G3;
    const float y2 = y0 - static_cast<float>(j2) + 2.f * G3;
    const float z2 = z0 - static_cast<float>(k2) + 2.f * G3;
    const float x3 = x0 - 1.f + 3.f * G3;
    const float y3 = y0 - 1.f + 3.f * G3;
    const float z3 = z0 - 1.f + 3.f * G3;

    const u32 i = fi.bits, j = fj.bits, k = fk.bits;
    // Offsets are added before each lookup, so neighbouring tetrahedra get the same hash for a
    // corner they share, which keeps the noise continuous between them.
    const auto hash = [&](u32 a, u32 b, u32 c) { return perm(i + a + perm(j + b + perm(k + c))); };
    const float n = corner(x0, y0, z0, hash(0, 0, 0)) + corner(x1, y1, z1, hash(i1, j1, k1)) +
                    corner(x2, y2, z2, hash(i2, j2, k2)) + corner(x3, y3, z3, hash(1, 1, 1));
    // The factor brings the small corner sums to about [-1, 1].
    return 32.f * n;
}

// Amplitude cancels in the final division, so it sets no overall strength here; noiseEval
// multiplies it back in. With persistence 0.5, three octaves of amplitude 1 are divided by 1.75.
float noiseFbm(float x, float y, float z, float f0, u64 octaves, float amplitude, float lacunarity,
               float persistence)
{
    if (octaves > kNoiseMaxOctaves)
        octaves = kNoiseMaxOctaves;
    float f = f0;
    float a = amplitude;
    float sum = 0.f;
    float total = 0.f;
    for (u64 o = 0; o < octaves && a != 0.f; ++o) {
        const float next = total + a;
        // Testing the new total before using it leaves sum and total covering the same octaves
        // when the loop breaks.
        if (!std::isfinite(next))
            break;
        sum += simplexNoise3(x * f, y * f, z * f) * a;
        total = next;
        f *= lacunarity;
        a *= persistence;
    }
    // Besides having no octaves, weights of opposite sign can cancel: persistence -1 over two
    // octaves totals 0.
    if (total == 0.f)
        return 0.f;
    const float fbm = sum / total;
    return std::isfinite(fbm) ? fbm : 0.f;
}

} // namespace ox::nodes

using namespace ox::nodes;

TOVRA_NODE_API bool noiseEval(EvalCtx* ctx, void* out)
{
    const NoiseRecord* r = evalRecord<NoiseRecord>(ctx);
    if (!r || !out)
        return false;
    const double scale = r->scale.value(ctx);
    const ox::u64 octaves = r->octaves.value(ctx);
    const double amplitude = r->amplitude.value(ctx);
    const double lacunarity = r->lacunarity.value(ctx);
    const double persistence = r->persistence.value(ctx);
    const double range = r->range.value(ctx);
    const double offset = r->offset.value(ctx);

    // A scale of 0 gets a huge but finite frequency in place of a division by zero.
    const double f0 = scale == 0 ? 1e21 : 5.0 / scale;
    const Pos3 p = patternPosition(ctx, *r);
    const float fbm = noiseFbm(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                               static_cast<float>(f0), octaves, static_cast<float>(amplitude),
                               static_cast<float>(lacunarity), static_cast<float>(persistence));
    // An offset of 0.5 adds nothing and a range of 0.5 leaves the scale at 1. Offset 0.75, range
    // 0.5, amplitude 1 and noise 0.2 give (0.5 + 0.2) * 1 = 0.7.
    const double v = (2 * offset - 1 + double(fbm) * amplitude) * (2 * range);

    if (r->outValue.is(ctx))
        return writeOut(out, v);
    if (r->outVector.is(ctx))
        return writeOut(out, Vec3(v, v, v));
    if (r->outVectorInv.is(ctx))
        return writeOut(out, Vec3(1 - v, 1 - v, 1 - v));
    // The clamp applies to the texture outputs alone; the value and vector outputs above may leave
    // [0, 1], so an inverse can be negative.
    const double m = unitClamp(v);
    return writeTextureOutput(*r, ctx, Rgba(m, m, m, m), out);
}
