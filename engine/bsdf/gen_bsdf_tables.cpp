// Build tool: computes the internal BSDF tables (bsdf_table_cells.h says what
// each value means) and writes them as a C++ source that embeds the two
// compressed blobs the engine unpacks on first use.
//
//   gen_bsdf_tables <output .cpp> [samples per cell]
//
// Blob 1, unpacked: one compressed block whose payload is 65,536 records of
// three little-endian f32 (x, y, z) in cell order (row-major: roughness row,
// then cosine column). Blob 2, unpacked: 32 compressed blocks of 65,536
// little-endian f32 each, two per relative-IOR slice: the denser table's
// slice, then the rarer table's. A block is '.', '1', '.', u64 LE unpacked
// size, '.', u64 LE stored size, '.', then the zlib stream. Each unpacked blob
// is compressed once more as a whole for embedding.
//
// The result depends only on the sample count: cells are seeded by their
// index, so the thread count does not matter.

#include <zlib.h>

#include <atomic>
#include <cmath>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/bsdf/bsdf_table_cells.h"

namespace {

using namespace ox::tovra::bsdfcells;
using Bytes = std::vector<unsigned char>;

static_assert(std::endian::native == std::endian::little, "the tables are written as little-endian f32");

constexpr int kCells = kSide * kSide;

// Values are kept to 2^-14 (well below the integration noise): the dropped
// low bits would only be noise, and without them the blobs pack to a
// fraction of the size.
float quantise(double v) { return static_cast<float>(std::round(v * 16384.0) / 16384.0); }

bool deflateBytes(const unsigned char* data, size_t size, Bytes& out)
{
    uLongf packed = compressBound(static_cast<uLong>(size));
    out.resize(packed);
    if (compress2(out.data(), &packed, data, static_cast<uLong>(size), Z_BEST_COMPRESSION) != Z_OK)
        return false;
    out.resize(packed);
    return true;
}

void putU64(Bytes& out, unsigned long long v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Appends one compressed block holding the floats.
bool appendBlock(Bytes& out, const std::vector<float>& values)
{
    const size_t size = values.size() * sizeof(float);
    Bytes packed;
    if (!deflateBytes(reinterpret_cast<const unsigned char*>(values.data()), size, packed))
        return false;
    out.push_back('.');
    out.push_back('1');
    out.push_back('.');
    putU64(out, size);
    out.push_back('.');
    putU64(out, packed.size());
    out.push_back('.');
    out.insert(out.end(), packed.begin(), packed.end());
    return true;
}

// The bytes as adjacent string literals: printable characters as they are,
// the rest as three-digit octal escapes (which end by length, so a digit may
// follow).
void appendLiteral(std::string& out, const Bytes& bytes)
{
    out += "    \"";
    size_t column = 0;
    for (unsigned char b : bytes) {
        if (column >= 120) {
            out += "\"\n    \"";
            column = 0;
        }
        if (b >= 0x20 && b < 0x7f && b != '"' && b != '\\' && b != '?') {
            out += static_cast<char>(b);
            ++column;
        } else {
            char esc[6];
            std::snprintf(esc, sizeof esc, "\\%03o", b);
            out += esc;
            column += 4;
        }
    }
    out += "\"";
}

void appendResource(std::string& out, const char* symbol, const Bytes& packed, size_t inflated)
{
    const std::string s(symbol);
    out += "extern const unsigned char " + s + "[];\n";
    out += "extern const unsigned long long " + s + "Size;\n";
    out += "extern const unsigned long long " + s + "InflatedSize;\n";
    out += "const unsigned char " + s + "[] =\n";
    appendLiteral(out, packed);
    out += ";\n";
    out += "const unsigned long long " + s + "Size = " + std::to_string(packed.size()) + "ull;\n";
    out += "const unsigned long long " + s + "InflatedSize = " + std::to_string(inflated) + "ull;\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <output.cpp> [samples per cell]\n", argv[0]);
        return 2;
    }
    const unsigned samples = argc == 3 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1597u;
    if (samples < 16) {
        std::fprintf(stderr, "gen_bsdf_tables: too few samples (%u)\n", samples);
        return 2;
    }

    std::vector<float> reflect(static_cast<size_t>(kCells) * 3);
    std::vector<std::vector<float>> denser(kSlices, std::vector<float>(kCells));
    std::vector<std::vector<float>> rarer(kSlices, std::vector<float>(kCells));

    // Rows are handed out one at a time; each cell writes only its own entries.
    std::atomic<int> nextRow{0};
    auto worker = [&] {
        for (int ri = nextRow++; ri < kSide; ri = nextRow++) {
            for (int ci = 0; ci < kSide; ++ci) {
                const CellValues v = computeCell(ri, ci, samples, true);
                const size_t i = static_cast<size_t>(ri) * kSide + static_cast<size_t>(ci);
                reflect[3 * i + 0] = quantise(v.x);
                reflect[3 * i + 1] = quantise(v.y);
                reflect[3 * i + 2] = quantise(v.z);
                for (int s = 0; s < kSlices; ++s) {
                    denser[s][i] = quantise(v.denser[s]);
                    rarer[s][i] = quantise(v.rarer[s]);
                }
            }
        }
    };
    unsigned threads = std::thread::hardware_concurrency();
    threads = threads == 0 ? 1 : (threads > 64 ? 64 : threads);
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();

    Bytes blob1, blob2;
    bool ok = appendBlock(blob1, reflect);
    for (int s = 0; s < kSlices && ok; ++s)
        ok = appendBlock(blob2, denser[s]) && appendBlock(blob2, rarer[s]);
    Bytes packed1, packed2;
    ok = ok && deflateBytes(blob1.data(), blob1.size(), packed1) && deflateBytes(blob2.data(), blob2.size(), packed2);
    if (!ok) {
        std::fprintf(stderr, "gen_bsdf_tables: compression failed\n");
        return 1;
    }

    std::string out;
    out += "// Generated by gen_bsdf_tables (" + std::to_string(samples) + " samples per cell); do not edit.\n";
    out += "namespace ox::tovra::resources {\n";
    appendResource(out, "bsdfBlobReflectZ", packed1, blob1.size());
    appendResource(out, "bsdfBlobDielectricZ", packed2, blob2.size());
    out += "} // namespace ox::tovra::resources\n";

    // Write only when changed, so an unchanged table does not rebuild its users.
    {
        std::ifstream old(argv[1], std::ios::binary);
        const std::string previous((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
        if (previous == out)
            return 0;
    }
    std::ofstream o(argv[1], std::ios::binary | std::ios::trunc);
    o << out;
    return o ? 0 : 1;
}
