#pragma once
// Where the orvane solver's samples land inside their pixels.
//
// HaltonPixelSampler: one two-dimensional Halton sequence (base 2 along x,
// base 3 along y) covers the whole image. With E = 2^binaryExponent >= width
// and G = 3^ternaryExponent >= height, the Halton points whose index has the
// residue r modulo E x G fall into one cell of an E x G grid, so each pixel
// owns one residue class and its samples are the indices r, r + stride,
// r + 2 stride, ... (stride = E x G). The Chinese remainder multipliers turn a
// pixel's reversed x and y digits into that residue.
//
// WidthDivisor: splits a row-major pixel index into (x, y) with a multiply
// and shifts instead of a division; exact for every 32-bit index and every
// width from 1 to 2^32 - 1.
//
// previewSeed: the per-pixel PCG32 stream of the progressive preview, so a
// preview pixel draws the same numbers whichever worker renders it.

#include <bit>
#include <vector>

#include <ox/math.h>
#include <ox/types.h>

namespace ox::tovra::orvane::cpu {

struct HaltonPixelSampler {
    u32 binaryExponent = 0;
    u32 ternaryExponent = 0;
    u32 xMultiplier = 0; // = 1 mod E, = 0 mod G
    u32 yMultiplier = 0; // = 0 mod E, = 1 mod G
    float xScale = 1;    // E
    float yScale = 1;    // G
    u32 stride = 1;      // E x G (low 32 bits)
    std::vector<u16> permutations; // haltonTableSize digit permutations
    // setup's residues of each column, rev2(x) xMultiplier mod stride, and of
    // each row, rev3(y) yMultiplier mod stride, when both sides are at most
    // kResidueTableSide and the stride is not 0: haltonIndex then adds two
    // of them instead of reversing digits and dividing.
    static constexpr u32 kResidueTableSide = 65536;
    std::vector<u32> columnResidues;
    std::vector<u32> rowResidues;

    // The constants (and residue tables) for a w x h image (the permutations
    // are left alone).
    // Widths above 2^31 and heights above 3^20 are accepted; the fields then
    // keep the low 32 bits of their values (the sequences of neighbouring
    // pixels may then overlap, but film positions stay inside their pixels).
    void setup(u32 w, u32 h);
    // Fills `permutations` with the scrambled digit permutations of `seed`.
    void buildPermutations(u64 seed = 7369937085ull);
    // The Halton index of sample `sampleIndex` of pixel (x, y):
    // ((rev3(y) yMultiplier + rev2(x) xMultiplier) mod stride) + sampleIndex stride,
    // which is laterIndex(haltonIndex(x, y, 0), sampleIndex).
    u64 haltonIndex(u32 x, u32 y, u64 sampleIndex) const
    {
        if (x < columnResidues.size() && y < rowResidues.size()) {
            u64 residue = u64(columnResidues[x]) + rowResidues[y];
            if (residue >= stride)
                residue -= stride;
            return residue + sampleIndex * stride;
        }
        return haltonIndexByDigits(x, y, sampleIndex);
    }
    // The same from the digit formula, without the tables.
    u64 haltonIndexByDigits(u32 x, u32 y, u64 sampleIndex) const;
    // The index of sample `sampleIndex` of the pixel whose sample 0 has
    // index `firstIndex`: a pixel's samples are one stride apart.
    u64 laterIndex(u64 firstIndex, u64 sampleIndex) const { return firstIndex + sampleIndex * stride; }
    // The film position (pixel units) of the sample dimensions d0, d1 in
    // [0, 1): (d0 xScale, d1 yScale), clamped into [x, x + 1) x [y, y + 1).
    // A NaN coordinate becomes the pixel's lower edge.
    math::Vec2f filmPosition(double d0, double d1, u32 x, u32 y) const
    {
        return filmPosition(d0, d1, spanOf(x), spanOf(y), filmScale());
    }
    // The same from the spans of the pixel's column and row, which the
    // samples of one pixel share, and the scales as f64, which every sample
    // shares.
    struct Span {
        float lo = 0; // the pixel's coordinate
        float hi = 0; // the largest float below it plus one, or lo
    };
    struct FilmScale {
        double x = 1; // xScale
        double y = 1; // yScale
    };
    FilmScale filmScale() const { return {static_cast<double>(xScale), static_cast<double>(yScale)}; }
    static math::Vec2f filmPosition(double d0, double d1, Span column, Span row, FilmScale scale)
    {
        const float fx = static_cast<float>(d0 * scale.x);
        const float fy = static_cast<float>(d1 * scale.y);
        return {clampInto(fx, column), clampInto(fy, row)};
    }

    // [pixel, the largest float below pixel + 1].
    static Span spanOf(u32 pixel)
    {
        const float lo = static_cast<float>(pixel);
        // pixel + 1 is a positive finite float: the float below it is the one
        // whose bits are one less (std::nextafter toward 0, without the call).
        float hi = std::bit_cast<float>(std::bit_cast<u32>(static_cast<float>(u64(pixel) + 1)) - 1u);
        // Beyond 2^24 a float cannot tell neighbouring pixels apart.
        if (hi < lo)
            hi = lo;
        return {lo, hi};
    }
    // v clamped into the span; NaN gives its lower edge.
    static float clampInto(float v, Span s)
    {
        if (!(v >= s.lo))
            return s.lo;
        return v > s.hi ? s.hi : v;
    }
    // v clamped into [pixel, the largest float below pixel + 1]; NaN gives
    // the lower edge.
    static float clampIntoPixel(float v, u32 pixel) { return clampInto(v, spanOf(pixel)); }
};

// The low binaryExponent bits of x, reversed (0 for an exponent of 0).
u32 reverseBinaryDigits(u32 x, u32 binaryExponent);
// The lowest ternaryExponent base-3 digits of y, reversed.
u64 reverseTernaryDigits(u32 y, u32 ternaryExponent);

struct WidthDivisor {
    u32 multiplier = 0;
    u32 width = 0;
    u8 shift = 0; // bit 0: the rounding step p; bits 1..7: the shift s

    // Prepares the division by w. A width of 0 divides nothing: split then
    // gives y = 0 and x = index.
    void set(u32 w);
    // y = index / width, x = index % width.
    void split(u32 index, u32& x, u32& y) const
    {
        const u32 t = static_cast<u32>((u64(index) * multiplier) >> 32);
        const u32 p = shift & 1u;
        const u32 s = shift >> 1;
        y = (t + ((index - t) >> p)) >> s;
        x = index - y * width;
        if (width == 0) {
            x = index;
            y = 0;
        }
    }
};

// Re-seeds a PCG32 stream (state, increment) from the pixel (x, y): the
// stream the progressive preview uses for that pixel.
void previewSeed(u32 x, u32 y, u64& state, u64& increment);

} // namespace ox::tovra::orvane::cpu
