#include "engine/sampling/halton.h"

#include <random>
#include <utility>

namespace ox::tovra {

namespace {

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
    using u128 = unsigned __int128;
    constexpr halton::DimensionLayout l = halton::layout[D];
    // P is odd, so it does not divide 2^64: this is ceil(2^64 / P).
    constexpr u64 reciprocal = ~u64(0) / l.period + 1;
    const u16* block = table + l.offset;
    // Most indices lie inside the first period: no 64-bit reduction then.
    const u32 digits = index < l.period ? static_cast<u32>(index) : static_cast<u32>(index % l.period);
    u64 f = u64(digits) * reciprocal;
    const auto next = [&f]() {
        const u128 t = u128(f) * l.blockSize;
        f = static_cast<u64>(t);
        return static_cast<u32>(t >> 64);
    };
    // g[j] is the j-th highest group; the lowest group ends up most
    // significant, so g[j] weighs B^j. The sum stays below p^N < 2^32.
    u32 g[sizeof...(I)];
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

using RadicalInverse = double (*)(const u16*, u64);

template <u32... D>
constexpr std::array<RadicalInverse, haltonDimensions> makeDispatch(std::integer_sequence<u32, D...>)
{
    return {radicalInverse<D>...};
}

constexpr std::array<RadicalInverse, haltonDimensions> dispatch =
    makeDispatch(std::make_integer_sequence<u32, haltonDimensions>{});

// Two neighbouring dimensions in one function: one indirect call, and the
// two digit sums are independent work for the processor to overlap.
template <u32 D>
HaltonPair radicalInversePair(const u16* table, u64 index)
{
    return {radicalInverse<D>(table, index), radicalInverse<D + 1>(table, index)};
}

template <u32... D>
constexpr std::array<halton::PairFunction, haltonDimensions - 1> makePairDispatch(std::integer_sequence<u32, D...>)
{
    return {radicalInversePair<D>...};
}

// The largest base of the table: the shuffles go up to it.
constexpr u32 kLargestBase = halton::layout[haltonDimensions - 1].prime;

// Uniform on 0 .. n-1 by rejection: draws whose quotient falls in the last,
// incomplete run of n values are drawn again. The shuffles draw about 1.3
// million times with n from 2 to 1619, so each n's rejection bound and
// reciprocal are worked out once instead of dividing twice per draw.
class BoundedDraw {
public:
    BoundedDraw()
    {
        constexpr u64 max = ~u64(0);
        for (u64 n = 2; n <= kLargestBase; ++n) {
            // Quotients below max / n are whole runs; when n divides 2^64
            // the last run is whole too and nothing is drawn again.
            const u64 limit = max / n;
            m_lastAccepted[n] = max % n == n - 1 ? max : limit * n - 1;
            // ceil(2^128 / n): the remainder of any 64-bit r is then
            // ((r * inverse) mod 2^128) * n / 2^128, exactly (Lemire, Kaser
            // and Kurz's direct remainder: 128 fraction bits are enough for
            // 64-bit numerators).
            m_inverse[n] = ~u128(0) / n + 1;
        }
    }

    u64 below(std::mt19937_64& engine, u64 n) const
    {
        for (;;) {
            const u64 r = engine();
            if (r <= m_lastAccepted[n])
                return remainder(r, n);
        }
    }

private:
    using u128 = unsigned __int128;

    u64 remainder(u64 r, u64 n) const
    {
        const u128 fraction = m_inverse[n] * r;
        const u128 low = static_cast<u128>(static_cast<u64>(fraction)) * n;
        const u128 high = static_cast<u128>(static_cast<u64>(fraction >> 64)) * n + (low >> 64);
        return static_cast<u64>(high >> 64);
    }

    u64 m_lastAccepted[kLargestBase + 1] = {};
    u128 m_inverse[kLargestBase + 1] = {};
};

} // namespace

constinit const std::array<halton::PairFunction, haltonDimensions - 1> halton::pairFunctions =
    makePairDispatch(std::make_integer_sequence<u32, haltonDimensions - 1>{});

double permutedHalton(const u16* table, u32 dimension, u64 index)
{
    if (dimension >= haltonDimensions)
        return 0.0;
    return dispatch[dimension](table, index);
}

void permutedHaltonPair(const u16* table, u32 dimension, u64 index, double& first, double& second)
{
    if (dimension + 1 < haltonDimensions) {
        const HaltonPair pair = halton::pairFunctions[dimension](table, index);
        first = pair.first;
        second = pair.second;
        return;
    }
    first = permutedHalton(table, dimension, index);
    second = 0.0;
}

void permutedHaltonLeading(const u16* table, u64 index, double (&out)[5])
{
    out[0] = radicalInverse<0>(table, index);
    out[1] = radicalInverse<1>(table, index);
    out[2] = radicalInverse<2>(table, index);
    out[3] = radicalInverse<3>(table, index);
    out[4] = radicalInverse<4>(table, index);
}

void initHaltonPermutations(u16* table, u64 seed)
{
    static const BoundedDraw draw;
    std::mt19937_64 engine(seed);
    u16 pi[kLargestBase];
    u32 nextDimension = 1; // base 3
    // Every m from 4 up is shuffled, prime or not: the shuffles of the
    // composites consume the engine too, and the tables depend on that.
    for (u32 m = 3; m <= kLargestBase; ++m) {
        for (u32 i = 0; i < m; ++i)
            pi[i] = static_cast<u16>(i);
        // Bases up to 3 keep the identity and draw nothing.
        for (u32 i = 1; m >= 4 && i < m; ++i) {
            const u32 j = static_cast<u32>(draw.below(engine, u64(i) + 1));
            if (j != i)
                std::swap(pi[i], pi[j]);
        }
        if (nextDimension >= haltonDimensions || m != halton::layout[nextDimension].prime)
            continue;
        const halton::DimensionLayout& l = halton::layout[nextDimension];
        u16* block = table + l.offset;
        for (u32 v = 0; v < l.blockSize; ++v) {
            // The digits of v, lowest first, each permuted, written highest first.
            u32 a = 0;
            u32 w = v;
            for (u32 i = 0; i < l.digitsPerBlock; ++i) {
                a = a * m + pi[w % m];
                w /= m;
            }
            block[v] = static_cast<u16>(a);
        }
        ++nextDimension;
    }
}

} // namespace ox::tovra
