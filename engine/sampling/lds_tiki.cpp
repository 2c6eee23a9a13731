#include "engine/sampling/lds_tiki.h"

#include <bit>
#include <mutex>

#include <ox/compress.h>

namespace ox::tovra {

namespace resources {
extern const unsigned char tikiPointSets[];
extern const unsigned long long tikiPointSetsSize;
extern const unsigned long long tikiPointSetsInflatedSize;
} // namespace resources

namespace {

constexpr u64 bytesPerSet = u64(TikiSampleTable::pointsPerSet) * 4;

// A table coordinate plus jitter, kept below 1 so that an f32 sample stays
// in [0, 1) whatever the table holds.
float belowOne(float v)
{
    return v < 1.0f ? v : std::bit_cast<float>(u32(0x3f7fffffu));
}

// A 64-bit fraction as f64 in [0, 1): values within 2^-54 of 1 would round
// up to 1.
double fractionBelowOne(u64 v)
{
    const double d = static_cast<double>(v) * 0x1p-64;
    return d < 1.0 ? d : std::bit_cast<double>(u64(0x3fefffffffffffffull));
}

u64 reverseBits(u64 v)
{
    v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
    v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
    v = ((v >> 4) & 0x0f0f0f0f0f0f0f0full) | ((v & 0x0f0f0f0f0f0f0f0full) << 4);
    v = ((v >> 8) & 0x00ff00ff00ff00ffull) | ((v & 0x00ff00ff00ff00ffull) << 8);
    v = ((v >> 16) & 0x0000ffff0000ffffull) | ((v & 0x0000ffff0000ffffull) << 16);
    return (v >> 32) | (v << 32);
}

// The second dimension of the Sobol sequence as a 64-bit fraction.
u64 sobolSecond(u32 s)
{
    u64 v = u64(1) << 63;
    u64 r = 0;
    for (; s != 0; s >>= 1) {
        if ((s & 1u) != 0)
            r ^= v;
        v ^= v >> 1;
    }
    return r;
}

} // namespace

u32 tikiShuffledIndex(u32 s, u32 seed)
{
    // Bit j flips by a hash of the seed, j and the bits above j: every
    // aligned run of 2^k indices maps onto one aligned run of 2^k, so the
    // first 2^k samples of a pixel still take a whole stratified block of
    // the sequence, in an order of their own.
    u32 out = s;
    for (u32 j = 0; j < 32; ++j) {
        const u32 above = j < 31 ? s >> (j + 1) : 0u;
        u64 state = 0;
        u64 increment = 0;
        pcg32Seed(state, increment, (u64(seed) << 32) | above, j);
        if ((pcg32Step(state, increment) >> 31) != 0)
            out ^= 1u << j;
    }
    return out;
}

bool decodeTikiPointSets(const unsigned char* stream, u64 size, std::vector<u16>& cells)
{
    cells.clear();
    if (stream == nullptr || size == 0)
        return false;
    const ds::Vector<unsigned char> blocks = ox::decompress(stream, size);
    const u64 total = blocks.size();
    std::vector<u16> out;
    out.reserve(u64(TikiSampleTable::setCount) * TikiSampleTable::pointsPerSet * 2);
    u64 at = 0;
    ds::Vector<unsigned char> set;
    for (u32 k = 0; k < TikiSampleTable::setCount; ++k) {
        if (total - at < compressedBlockHeaderSize)
            return false;
        Compression c;
        u64 uncompressed = 0;
        u64 stored = 0;
        if (!decodeBlockHeader(blocks.data() + at, c, uncompressed, stored) || uncompressed != bytesPerSet ||
            stored > total - at - compressedBlockHeaderSize)
            return false;
        const u64 length = compressedBlockHeaderSize + stored;
        if (!decompressBlock(blocks.data() + at, length, set) || set.size() != bytesPerSet)
            return false;
        at += length;
        for (u64 i = 0; i < bytesPerSet; i += 2) {
            const u16 v = static_cast<u16>(set[i] | (u16(set[i + 1]) << 8));
            if (v > 63)
                return false;
            out.push_back(v);
        }
    }
    if (at != total)
        return false;
    cells = std::move(out);
    return true;
}

const std::vector<u16>& tikiPointSetCells()
{
    static std::once_flag once;
    static std::vector<u16> cells;
    std::call_once(once, [] {
        decodeTikiPointSets(resources::tikiPointSets, resources::tikiPointSetsSize, cells);
    });
    return cells;
}

bool TikiSampleTable::build(u32 w, u32 h, u32 tableSeed)
{
    seed = tableSeed;
    width = 0;
    height = 0;
    points.release();
    const u64 n = u64(w) * h;
    if (!pixelWords.create(n))
        return false;
    width = w;
    height = h;
    increment = tableIncrement;
    state = (increment + seed) * 0x5851f42d4c957f2dull + increment;
    for (u64 i = 0; i < n; ++i)
        pixelWords[i] = pcg32Step(state, increment);
    // Fisher-Yates with unbiased bounded draws. A bound past 32 bits (an
    // image no render reaches) is clamped, so each swap stays in range.
    for (u64 i = 0; n > 1 && i + 1 < n; ++i) {
        const u64 left = n - i;
        const u32 bound = left > 0xffffffffull ? 0xffffffffu : static_cast<u32>(left);
        const u32 threshold = (0u - bound) % bound;
        u32 o;
        do
            o = pcg32Step(state, increment);
        while (o < threshold);
        std::swap(pixelWords[i], pixelWords[i + o % bound]);
    }

    const std::vector<u16>& cells = tikiPointSetCells();
    if (cells.size() != u64(setCount) * pointsPerSet * 2 || !points.create(u64(setCount) * pointsPerSet))
        return false;
    for (u64 i = 0; i < points.size(); ++i)
        points[i] = math::Vec2f(static_cast<float>(cells[2 * i]) * cellScale,
                                static_cast<float>(cells[2 * i + 1]) * cellScale);
    return true;
}

void LdsSystemTiki2::Sampler::bind(TikiSampleTable* sampleTable, u32 worker)
{
    table = sampleTable;
    lightPathCounter = ~0u;
    pcg32Seed(state, increment, sampleTable != nullptr ? sampleTable->seed : 0, worker);
}

bool LdsSystemTiki2::Sampler::drawsFromTable() const
{
    return tableMode != 0 && table != nullptr && table->complete();
}

u32 LdsSystemTiki2::Sampler::nextIndex()
{
    scramble *= scrambleMultiplier;
    // The place comes from the word's top bits. Its low bits barely move
    // under the multiplier (the low two never do, as it is 1 mod 4), so they
    // would put every draw of a sample at the same place in its runs of 4
    // (or 16, ...), whose cells follow one pattern in every set: all of a
    // path's dimensions would be tied to each other through that place.
    return ((scramble >> 20) + sampleIndex) & (TikiSampleTable::pointsPerSet - 1);
}

float LdsSystemTiki2::Sampler::jitter()
{
    return static_cast<float>(pcg32Step(state, increment)) * 0x1p-38f;
}

double LdsSystemTiki2::Sampler::get1D()
{
    if (!drawsFromTable())
        return tikiToDouble(pcg32Step(state, increment));
    const u32 index = nextIndex();
    float value;
    if (pendingHalf != 0) {
        value = table->points[index + TikiSampleTable::pointsPerSet * (pendingHalf & 63u)].y;
        pendingHalf = 0;
    } else {
        value = table->points[index + TikiSampleTable::pointsPerSet * (pairCounter & 63u)].x;
        // Only the set number matters; keeping it to six bits means a long
        // path's counter can never make the pending mark read as "none".
        pendingHalf = static_cast<u16>(0x8000u | (pairCounter & 63u));
        ++pairCounter;
    }
    return belowOne(value + jitter());
}

math::Vec2d LdsSystemTiki2::Sampler::get2D()
{
    if (!drawsFromTable())
        return drawLastFirst<math::Vec2d>([this] { return tikiToDouble(pcg32Step(state, increment)); });
    const u32 index = nextIndex();
    const math::Vec2f& entry = table->points[index + TikiSampleTable::pointsPerSet * (pairCounter & 63u)];
    ++pairCounter;
    const float o1 = jitter();
    const float o2 = jitter();
    return math::Vec2d(belowOne(entry.x + o1), belowOne(entry.y + o2));
}

double LdsSystemTiki2::Sampler::startSample(u32 x, u32 y, u32 s)
{
    tableMode = 1;
    const bool inside = table != nullptr && x < table->width && y < table->height &&
                        u64(table->width) * table->height == table->pixelWords.size();
    u32 word;
    if (s % TikiSampleTable::pointsPerSet == 0 || !inside) {
        // A pixel outside the table's resolution gets a fresh word each
        // sample rather than reading or writing past the words.
        word = pcg32Step(state, increment);
        if (inside)
            table->pixelWords[u64(y) * table->width + x] = word;
    } else {
        word = table->pixelWords[u64(y) * table->width + x];
    }
    sampleIndex = s;
    scramble = word >> 5;
    pairCounter = static_cast<u16>(word & 31u);
    pendingHalf = 0;

    const math::Vec2d offset = get2D();
    pixelOffset = math::Vec2f(sampleToFloat(offset.x * 0.9999999403953552), sampleToFloat(offset.y * 0.9999999403953552));
    lens = get2D();
    firstBounce1D = get1D();

    const u32 w1 = scramble * scrambleMultiplier;
    const u32 w2 = w1 * scrambleMultiplier;
    const u32 w3 = w2 * scrambleMultiplier;
    const u32 w4 = w3 * scrambleMultiplier;
    scramble = w4;
    // The pixel offset is the table's entry at (scramble + s): taking the
    // sequence at s as well would tie the point's strata to the offset's
    // (a sub-pixel would keep seeing the same few directions). Each pixel
    // takes the sequence in its own order instead.
    const u32 index = tikiShuffledIndex(s, w1 ^ w4);
    firstBounce.x = fractionBelowOne(reverseBits(index) ^ ((u64(w1) << 32) | w2));
    firstBounce.y = fractionBelowOne(sobolSecond(index) ^ ((u64(w3) << 32) | w4));
    return firstBounce.y;
}

void LdsSystemTiki2::Sampler::startLightDims()
{
    tableMode = 0;
    ++lightPathCounter;
    if (lightPathCounter % TikiSampleTable::pointsPerSet == 0)
        lightWord = pcg32Step(state, increment);
    lightPick = tikiToDouble(pcg32Step(state, increment));
    for (math::Vec2d& pair : lightPairs)
        pair = drawLastFirst<math::Vec2d>([this] { return tikiToDouble(pcg32Step(state, increment)); });
}

} // namespace ox::tovra
