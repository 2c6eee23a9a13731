#include "engine/sampling/halton.h"

#include "engine/runtime/lane_dispatch.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ox::tovra {

namespace {

using halton::detail::radicalInverse;

template <u32... D>
constexpr std::array<halton::Function, haltonDimensions> makeDispatch(std::integer_sequence<u32, D...>)
{
    return {radicalInverse<D>...};
}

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

// The 64-bit Mersenne twister (the engine std::mt19937_64 names), its
// outputs identical, made 312 at a time: the regeneration and the tempering
// run four words per step, where the library's engine tempers one word per
// call. The tables depend on every output, so the stream must match exactly.
class Twister64 {
public:
    static constexpr u32 kWords = 312;
    static constexpr u32 kShift = 156;

    explicit Twister64(u64 seed) : m_refill(avx2Lanes() ? refillAvx2 : refillPortable)
    {
        m_state[0] = seed;
        for (u32 i = 1; i < kWords; ++i) {
            const u64 prev = m_state[i - 1];
            m_state[i] = 6364136223846793005ull * (prev ^ (prev >> 62)) + i;
        }
    }

    // The next kWords outputs into out(). True when one of them lies within
    // 2^11 of 2^64, the only outputs a draw below 2^11 can ever reject.
    bool refill() { return m_refill(m_state, m_out); }

    const u64* out() const { return m_out; }

private:
    // Four words, read and written through memcpy: the loads start at any
    // word boundary, which a dereferenced vector pointer may not. (Passed by
    // reference: by value, a 32-byte vector's calling convention would hang
    // on whether AVX is on.)
    using Quad = u64 __attribute__((vector_size(32)));

    [[gnu::always_inline]] static inline void load(Quad& q, const u64* p) { std::memcpy(&q, p, sizeof q); }
    [[gnu::always_inline]] static inline void store(u64* p, const Quad& q) { std::memcpy(p, &q, sizeof q); }

    static constexpr u64 kUpper = 0xffffffff80000000ull;
    static constexpr u64 kLower = 0x000000007fffffffull;
    static constexpr u64 kMatrix = 0xb5026f5aa96619e9ull;

    [[gnu::always_inline]] static inline u64 twistWord(u64 word, u64 nextWord, u64 partner)
    {
        const u64 x = (word & kUpper) | (nextWord & kLower);
        return partner ^ (x >> 1) ^ ((u64(0) - (x & 1)) & kMatrix);
    }

    // Words [begin, begin + 4 * quads) from their successors and the words
    // `partner` places away (forward before the middle, already new after it).
    [[gnu::always_inline]] static inline void twistQuads(u64* s, u32 begin, u32 quads, i32 partner)
    {
        for (u32 q = 0; q < quads; ++q) {
            const u32 i = begin + 4 * q;
            Quad word, nextWord, partnerWords;
            load(word, s + i);
            load(nextWord, s + i + 1);
            load(partnerWords, s + static_cast<i32>(i) + partner);
            const Quad x = (word & kUpper) | (nextWord & kLower);
            const Quad odd = Quad{} - (x & 1);
            const Quad twisted = partnerWords ^ (x >> 1) ^ (odd & kMatrix);
            store(s + i, twisted);
        }
    }

    [[gnu::always_inline]] static inline bool refillBody(u64* s, u64* out)
    {
        // 0 .. 155 read the old words 156 on; 156 .. 310 the new ones 156 back.
        twistQuads(s, 0, kShift / 4, i32(kShift));
        twistQuads(s, kShift, (kWords - 1 - kShift) / 4, -i32(kShift));
        for (u32 i = kShift + 4 * ((kWords - 1 - kShift) / 4); i < kWords - 1; ++i)
            s[i] = twistWord(s[i], s[i + 1], s[i - kShift]);
        s[kWords - 1] = twistWord(s[kWords - 1], s[0], s[kShift - 1]);
        // (~y >> 11) is 0 exactly for the outputs near 2^64; minus one, only
        // those set the top bit.
        Quad nearTop{};
        for (u32 i = 0; i < kWords; i += 4) {
            Quad y;
            load(y, s + i);
            y ^= (y >> 29) & 0x5555555555555555ull;
            y ^= (y << 17) & 0x71d67fffeda60000ull;
            y ^= (y << 37) & 0xfff7eee000000000ull;
            y ^= y >> 43;
            store(out + i, y);
            nearTop |= (~y >> 11) - 1;
        }
        return ((nearTop[0] | nearTop[1] | nearTop[2] | nearTop[3]) >> 63) != 0;
    }

    [[gnu::noinline]] static bool refillPortable(u64* s, u64* out) { return refillBody(s, out); }
    [[gnu::target("avx2"), gnu::noinline]] static bool refillAvx2(u64* s, u64* out) { return refillBody(s, out); }

    bool (*m_refill)(u64*, u64*);
    alignas(32) u64 m_state[kWords];
    alignas(32) u64 m_out[kWords];
};

static_assert(Twister64::kWords % 4 == 0 && Twister64::kShift % 4 == 0);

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

    bool accepted(u64 r, u64 n) const { return r <= m_lastAccepted[n]; }

    u64 remainder(u64 r, u64 n) const
    {
        const u128 fraction = m_inverse[n] * r;
        const u128 low = static_cast<u128>(static_cast<u64>(fraction)) * n;
        const u128 high = static_cast<u128>(static_cast<u64>(fraction >> 64)) * n + (low >> 64);
        return static_cast<u64>(high >> 64);
    }

private:
    using u128 = unsigned __int128;

    u64 m_lastAccepted[kLargestBase + 1] = {};
    u128 m_inverse[kLargestBase + 1] = {};
};

// Only outputs of at least 2^64 - n are ever rejected for n: the near-top
// test of a block covers every n up to 2^11.
static_assert(kLargestBase <= 2048);

// The twister's outputs in order, a block of them at a time.
class DrawStream {
public:
    explicit DrawStream(u64 seed) : m_engine(seed) {}

    // Hands the next accepted draw for each n = first + 1 .. last + 1 (i from
    // `first` to `last`, n at most 2^11) to take(i, r); rejected draws are
    // skipped, as the library's engine would have been called again. A block
    // without outputs near 2^64 rejects nothing and is handed on unchecked.
    template <class Take>
    [[gnu::always_inline]] inline void drawRun(const BoundedDraw& bounds, u32 first, u32 last, Take&& take)
    {
        u32 i = first;
        while (i <= last) {
            if (m_next == Twister64::kWords) {
                m_nearTop = m_engine.refill();
                m_next = 0;
            }
            const u64* out = m_engine.out();
            u32 p = m_next;
            if (!m_nearTop) {
                const u32 count = std::min(Twister64::kWords - p, last + 1 - i);
                for (u32 k = 0; k < count; ++k)
                    take(i + k, out[p + k]);
                i += count;
                p += count;
            }
            while (p < Twister64::kWords && i <= last) {
                const u64 r = out[p++];
                if (bounds.accepted(r, u64(i) + 1)) {
                    take(i, r);
                    ++i;
                }
            }
            m_next = p;
        }
    }

private:
    Twister64 m_engine;
    u32 m_next = Twister64::kWords;
    bool m_nearTop = false;
};

} // namespace

constinit const std::array<halton::Function, haltonDimensions> halton::functions =
    makeDispatch(std::make_integer_sequence<u32, haltonDimensions>{});

constinit const std::array<halton::PairFunction, haltonDimensions - 1> halton::pairFunctions =
    makePairDispatch(std::make_integer_sequence<u32, haltonDimensions - 1>{});

double permutedHalton(const u16* table, u32 dimension, u64 index)
{
    if (dimension >= haltonDimensions)
        return 0.0;
    return halton::functions[dimension](table, index);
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

void initHaltonPermutations(u16* table, u64 seed)
{
    static const BoundedDraw bounds;
    DrawStream draws(seed);
    u16 pi[kLargestBase];
    u32 nextDimension = 1; // base 3
    // Every m from 4 up is shuffled, prime or not: the shuffles of the
    // composites consume the engine too, and the tables depend on that.
    // Bases up to 3 keep the identity and draw nothing.
    for (u32 m = 3; m <= kLargestBase; ++m) {
        const bool kept = nextDimension < haltonDimensions && m == halton::layout[nextDimension].prime;
        if (!kept) {
            // Only the number of draws matters here, rejections included.
            draws.drawRun(bounds, 1, m - 1, [](u32, u64) {});
            continue;
        }
        for (u32 i = 0; i < m; ++i)
            pi[i] = static_cast<u16>(i);
        if (m >= 4)
            draws.drawRun(bounds, 1, m - 1, [&](u32 i, u64 r) {
                const u32 j = static_cast<u32>(bounds.remainder(r, u64(i) + 1));
                std::swap(pi[i], pi[j]);
            });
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
