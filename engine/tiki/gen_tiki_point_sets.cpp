// Build tool: writes the Tiki sampler's 64 point sets as 64 consecutive binary
// blocks (the system's block framing: 21-byte head, then a zlib stream), each
// inflating to 4,096 little-endian (u16 x, u16 y) cells of a 64 x 64 grid.
//
//   gen_tiki_point_sets <output file>
//
// A set orders the cells by a scrambled base-4 digit reversal: entry i's
// coarsest quadrant comes from i's lowest base-4 digit, the next quadrant
// from the next digit, and so on, each digit mapped through a permutation of
// the four quadrants chosen per tree node from a fixed seed. Every aligned
// run of 4^k entries then holds one cell in each square of the 2^k x 2^k
// grid (k = 1 to 6), while the positions inside the squares stay random.
// The output depends only on the seeds below, so every build embeds the same
// bytes.

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int setCount = 64;
constexpr int cellsPerSet = 4096;
constexpr int levels = 6; // 4^6 = 4096 cells, 2^6 = 64 per axis

// A small fixed mixer: the permutation of a tree node only has to look random
// and be the same on every build machine.
std::uint64_t mix(std::uint64_t v)
{
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdull;
    v ^= v >> 33;
    v *= 0xc4ceb9fe1a85ec53ull;
    v ^= v >> 33;
    return v;
}

// Permutation number 0-23 of the quadrants {0, 1, 2, 3}.
std::array<int, 4> permutation(unsigned n)
{
    std::array<int, 4> items = {0, 1, 2, 3};
    std::array<int, 4> out{};
    unsigned left = 4;
    for (int i = 0; i < 4; ++i) {
        const unsigned pick = n % left;
        n /= left;
        out[i] = items[pick];
        for (unsigned j = pick; j + 1 < left; ++j)
            items[j] = items[j + 1];
        --left;
    }
    return out;
}

// Cell (x, y) of entry i in set s.
void cellOf(int s, unsigned i, unsigned& x, unsigned& y)
{
    x = 0;
    y = 0;
    // node names the quadrant path chosen so far (coarse to fine), starting
    // with a marker bit so that paths of different length differ.
    std::uint64_t node = 1;
    for (int level = 0; level < levels; ++level) {
        const unsigned digit = (i >> (2 * level)) & 3u;
        const std::uint64_t h = mix((std::uint64_t(s) << 40) ^ (std::uint64_t(level) << 32) ^ node ^ 0x7469b1c3u);
        const int quadrant = permutation(static_cast<unsigned>(h % 24))[digit];
        x = (x << 1) | unsigned(quadrant & 1);
        y = (y << 1) | unsigned(quadrant >> 1);
        node = (node << 2) | unsigned(quadrant);
    }
}

void putU64(std::vector<unsigned char>& out, std::uint64_t v)
{
    for (int b = 0; b < 8; ++b)
        out.push_back(static_cast<unsigned char>(v >> (8 * b)));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_tiki_point_sets <output file>\n");
        return 2;
    }
    std::vector<unsigned char> out;
    for (int s = 0; s < setCount; ++s) {
        std::vector<unsigned char> raw;
        raw.reserve(cellsPerSet * 4);
        std::vector<bool> used(cellsPerSet, false);
        for (unsigned i = 0; i < cellsPerSet; ++i) {
            unsigned x;
            unsigned y;
            cellOf(s, i, x, y);
            if (used[y * 64 + x]) {
                std::fprintf(stderr, "gen_tiki_point_sets: set %d repeats cell (%u, %u)\n", s, x, y);
                return 1;
            }
            used[y * 64 + x] = true;
            raw.push_back(static_cast<unsigned char>(x));
            raw.push_back(0);
            raw.push_back(static_cast<unsigned char>(y));
            raw.push_back(0);
        }
        uLongf stored = compressBound(static_cast<uLong>(raw.size()));
        std::vector<unsigned char> z(stored);
        if (compress2(z.data(), &stored, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
            std::fprintf(stderr, "gen_tiki_point_sets: compression failed\n");
            return 1;
        }
        out.push_back('.');
        out.push_back('1');
        out.push_back('.');
        putU64(out, raw.size());
        out.push_back('.');
        putU64(out, stored);
        out.push_back('.');
        out.insert(out.end(), z.begin(), z.begin() + static_cast<long>(stored));
    }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "gen_tiki_point_sets: cannot write %s\n", argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "gen_tiki_point_sets: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
