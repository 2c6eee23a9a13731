#pragma once
// Scrambled Halton sequence over 256 dimensions.
//
// Halton 1960, "On the Efficiency of Certain Quasi-Random Sequences of Points in Evaluating Multi-Dimensional Integrals", Numerische Mathematik 2.
//
// Dimension d uses the (d + 1)-th prime as its base: 2, 3, 5, ..., 1619.
// Base 2 is the plain bit reversal of the index; every other base reads its
// index digits in groups of k digits and replaces each group by a table entry
// that holds the group's digits, each scrambled by one random permutation of
// the base's digits and written in reversed order. The lowest group of the
// index becomes the most significant group of the result.
//
// The digit-permutation table (`haltonTable`, haltonTableSize u16 entries)
// holds one block per base from 3 to 1619, in increasing order, each block
// p^k entries long, directly after the previous one.

#include <array>
#include <utility>

#include <ox/types.h>

namespace ox::tovra {

inline constexpr u32 haltonDimensions = 256;
inline constexpr u32 haltonTableSize = 193329;

namespace halton {

// The constants of one dimension's radical inverse.
struct DimensionLayout {
    u32 prime = 0;          // the base
    u32 digitsPerBlock = 0; // k
    u32 blockSize = 0;      // p^k entries in the base's table block
    u32 blockCount = 0;     // N / k groups of index digits
    u32 offset = 0;         // first entry of the base's block
    u32 period = 0;         // p^N: the digits beyond the N-th are ignored
    double scale = 0;       // (1 - 2^-23) / p^N: keeps the result below 1 even as f32
};

namespace detail {

constexpr bool isPrime(u32 n)
{
    if (n < 2)
        return false;
    for (u32 f = 2; f * f <= n; ++f)
        if (n % f == 0)
            return false;
    return true;
}

// Digits per block: small bases group several digits so that a draw reads
// at most seven entries.
constexpr u32 digitsPerBlock(u32 p)
{
    if (p == 3)
        return 5;
    if (p <= 7)
        return 3;
    if (p <= 19)
        return 2;
    return 1;
}

constexpr std::array<DimensionLayout, haltonDimensions> makeLayout()
{
    std::array<DimensionLayout, haltonDimensions> layout{};
    u32 p = 1;
    u32 offset = 0;
    for (u32 d = 0; d < haltonDimensions; ++d) {
        do
            ++p;
        while (!isPrime(p));
        DimensionLayout& l = layout[d];
        l.prime = p;
        if (d == 0)
            continue; // base 2: bit reversal, no table
        l.digitsPerBlock = digitsPerBlock(p);
        // N: the most digits with p^N < 2^32, cut down to whole blocks.
        u32 n = 0;
        u64 power = 1;
        while (power * p < (u64(1) << 32)) {
            power *= p;
            ++n;
        }
        n -= n % l.digitsPerBlock;
        u64 block = 1;
        for (u32 i = 0; i < l.digitsPerBlock; ++i)
            block *= p;
        u64 full = 1;
        for (u32 i = 0; i < n; ++i)
            full *= p;
        l.blockSize = static_cast<u32>(block);
        l.blockCount = n / l.digitsPerBlock;
        l.offset = offset;
        l.period = static_cast<u32>(full);
        l.scale = (1.0 - 0x1p-23) / static_cast<double>(full);
        offset += l.blockSize;
    }
    return layout;
}

} // namespace detail

inline constexpr std::array<DimensionLayout, haltonDimensions> layout = detail::makeLayout();

static_assert(layout[255].prime == 1619);
static_assert(layout[1].offset == 0 && layout[2].offset == 243 && layout[3].offset == 368);
static_assert(layout[8].offset == 1651 && layout[8].blockCount == 7);
static_assert(layout[255].offset == 191710 && layout[255].blockCount == 3);
static_assert(layout[255].offset + layout[255].blockSize == haltonTableSize);

// The radical inverses of one dimension each, here so that the draws that
// start every camera path are made inline.
namespace detail {

[[gnu::always_inline]] inline double binaryRadicalInverse(const u16*, u64 index)
{
    u64 v = index;
    v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
    v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
    v = ((v >> 4) & 0x0f0f0f0f0f0f0f0full) | ((v & 0x0f0f0f0f0f0f0f0full) << 4);
    v = ((v >> 8) & 0x00ff00ff00ff00ffull) | ((v & 0x00ff00ff00ff00ffull) << 8);
    v = ((v >> 16) & 0x0000ffff0000ffffull) | ((v & 0x0000ffff0000ffffull) << 16);
    v = (v >> 32) | (v << 32);
    // 52 bits convert to f64 exactly.
    return static_cast<double>(v >> 12) * 0x1p-52;
}

template <u32 B, u32 E>
inline constexpr u32 power = B * power<B, E - 1>;
template <u32 B>
inline constexpr u32 power<B, 0> = 1;

// f * m as a 128-bit product: the high word is returned and the low word
// left in f. On x86-64 one mulq, its halves taken straight from rdx and rax:
// written as an unsigned __int128, the compiler moved the halves through the
// stack and saved registers around the digit sums.
[[gnu::always_inline]] inline u64 multiplyHigh(u64& f, u64 m)
{
#if defined(__x86_64__)
    u64 high;
    asm("mulq %[m]" : "+a"(f), "=d"(high) : [m] "rm"(m) : "cc");
    return high;
#else
    const unsigned __int128 t = static_cast<unsigned __int128>(f) * m;
    f = static_cast<u64>(t);
    return static_cast<u64>(t >> 64);
#endif
}

// One instantiation per dimension, so the base, block size and block count
// are constants. At most one 64-bit reduction to the period, then the digit
// groups come out of one fixed-point fraction, highest first: f = digits *
// ceil(2^64 / P) (mod 2^64), and each multiplication of f by the block size B
// gives the next group in its high word and the rest in its low word, one
// multiplication per group where a division and a remainder took two.
// Exact: the rounding of the reciprocal adds less than digits < P units of
// 2^-64 to f, and after j steps, times B^j, that stays below the gap
// B^j / P between the true fraction and the next integer, since P^2 < 2^64.
// (Two chains, the low groups from ceil(2^64 / B^h), measured slower.)
template <u32 D, u32... I>
[[gnu::always_inline]] inline double scrambledRadicalInverse(const u16* table, u64 index,
                                                             std::integer_sequence<u32, I...>)
{
    constexpr halton::DimensionLayout l = halton::layout[D];
    // P is odd, so it does not divide 2^64: this is ceil(2^64 / P).
    constexpr u64 reciprocal = ~u64(0) / l.period + 1;
    const u16* block = table + l.offset;
    // Most indices lie inside the first period: no 64-bit reduction then.
    const u32 digits = index < l.period ? static_cast<u32>(index) : static_cast<u32>(index % l.period);
    u64 f = u64(digits) * reciprocal;
    const auto next = [&f]() { return multiplyHigh(f, l.blockSize); };
    // g[j] is the j-th highest group; the lowest group ends up most
    // significant, so g[j] weighs B^j. The sum stays below p^N < 2^32.
    u64 g[sizeof...(I)];
    ((g[I] = next()), ...);
    const u32 s = ((block[g[I]] * power<l.blockSize, I>) + ...);
    return static_cast<double>(s) * l.scale;
}

template <u32 D>
[[gnu::always_inline]] inline double scrambledRadicalInverse(const u16* table, u64 index)
{
    return scrambledRadicalInverse<D>(table, index, std::make_integer_sequence<u32, halton::layout[D].blockCount>{});
}

template <u32 D>
[[gnu::always_inline]] inline double radicalInverse(const u16* table, u64 index)
{
    if constexpr (D == 0)
        return binaryRadicalInverse(table, index);
    else
        return scrambledRadicalInverse<D>(table, index);
}

} // namespace detail

} // namespace halton

// The scrambled radical inverse of `index` in the base of `dimension`, an f64
// in [0, 1). Dimension 0 is exact: the 52 low index bits reversed, times
// 2^-52. Dimensions 1..255 take the index's first N_d digits (the sequence
// repeats with period p^N_d) and keep the result below 1 - 2^-23. Dimensions
// from 256 on give 0. Pure; reads the table only, so any number of threads
// may share a finished table.
double permutedHalton(const u16* table, u32 dimension, u64 index);

// permutedHalton of `dimension` into `first` and of dimension + 1 into
// `second`, the same values, from one dispatch: a pair draw is the common
// case. Both 0 from dimension 255 on.
void permutedHaltonPair(const u16* table, u32 dimension, u64 index, double& first, double& second);

// The values of two neighbouring dimensions, as a pair draw returns them.
struct HaltonPair {
    double first = 0.0;  // dimension d
    double second = 0.0; // dimension d + 1
};

namespace halton {
// functions[d] gives dimension d of an index.
using Function = double (*)(const u16* table, u64 index);
extern const std::array<Function, haltonDimensions> functions;
// pairFunctions[d] gives dimensions d and d + 1 of an index in one call.
using PairFunction = HaltonPair (*)(const u16* table, u64 index);
extern const std::array<PairFunction, haltonDimensions - 1> pairFunctions;
} // namespace halton

// permutedHalton for dimension < haltonDimensions, through one indirect
// call: the form for hot loops.
inline double permutedHaltonBelowEnd(const u16* table, u32 dimension, u64 index)
{
    return halton::functions[dimension](table, index);
}

// permutedHaltonPair for dimension + 1 < haltonDimensions, the values
// returned in registers through one indirect call: the form for hot loops.
inline HaltonPair permutedHaltonPairBelowLast(const u16* table, u32 dimension, u64 index)
{
    return halton::pairFunctions[dimension](table, index);
}

// permutedHalton of dimensions 0 .. 4 of one index, the same values, with
// no dispatch: the draws that start every camera path. Inline: a call
// passed the five values through memory.
inline void permutedHaltonLeading(const u16* table, u64 index, double (&out)[5])
{
    out[0] = halton::detail::radicalInverse<0>(table, index);
    out[1] = halton::detail::radicalInverse<1>(table, index);
    out[2] = halton::detail::radicalInverse<2>(table, index);
    out[3] = halton::detail::radicalInverse<3>(table, index);
    out[4] = halton::detail::radicalInverse<4>(table, index);
}

// Fills all haltonTableSize entries from `seed`: one std::mt19937_64 drives a
// Fisher-Yates shuffle of 0..m-1 for every m from 4 to 1619 in turn, so a
// base's permutation depends on every shuffle before it. About 1.3 million
// engine draws: a render-preparation step.
void initHaltonPermutations(u16* table, u64 seed);

} // namespace ox::tovra
