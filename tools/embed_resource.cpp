// Build tool: compresses a resource file with zlib and writes it as a C++ source
// holding the compressed bytes, so the module carries the resource and inflates
// it on first use.
//
//   tovra_embed [--raw] <input file> <output .cpp> <namespace> <symbol>
//
// With --raw the input is already one zlib stream (compressed at development
// time, with settings of its own) and is embedded unchanged; the tool inflates
// it once to check it and to learn the inflated length.
//
// defines, in <namespace>:
//   extern const unsigned char <symbol>[];    // the zlib stream
//   extern const unsigned long long <symbol>Size;         // its length
//   extern const unsigned long long <symbol>InflatedSize; // the input's length

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The length that one whole zlib stream inflates to; false when the bytes are
// not exactly one complete stream.
bool inflatedLength(const std::vector<unsigned char>& packed, unsigned long long& length)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<unsigned char*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    unsigned char chunk[1 << 16];
    length = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        length += sizeof chunk - z.avail_out;
    }
    const bool whole = status == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole;
}

} // namespace

int main(int argc, char** argv)
{
    const bool raw = argc > 1 && std::string(argv[1]) == "--raw";
    if (raw) {
        --argc;
        ++argv;
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s [--raw] <input> <output.cpp> <namespace> <symbol>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tovra_embed: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    std::vector<unsigned char> packed;
    unsigned long long inflated = data.size();
    if (raw) {
        if (!inflatedLength(data, inflated)) {
            std::fprintf(stderr, "tovra_embed: %s is not one whole zlib stream\n", argv[1]);
            return 1;
        }
        packed = data;
    } else {
        uLongf packedSize = compressBound(static_cast<uLong>(data.size()));
        packed.resize(packedSize);
        if (compress2(packed.data(), &packedSize, data.data(), static_cast<uLong>(data.size()),
                      Z_DEFAULT_COMPRESSION) != Z_OK) {
            std::fprintf(stderr, "tovra_embed: cannot compress %s\n", argv[1]);
            return 1;
        }
        packed.resize(packedSize);
    }

    std::string out;
    out += "// Generated from " + std::string(argv[1]) + " by tovra_embed; do not edit.\n";
    out += "namespace " + std::string(argv[3]) + " {\n";
    out += "extern const unsigned char " + std::string(argv[4]) + "[];\n";
    out += "extern const unsigned long long " + std::string(argv[4]) + "Size;\n";
    out += "extern const unsigned long long " + std::string(argv[4]) + "InflatedSize;\n";
    out += "const unsigned char " + std::string(argv[4]) + "[] = {";
    char num[8];
    for (size_t i = 0; i < packed.size(); ++i) {
        out += (i % 20 == 0) ? "\n    " : " ";
        std::snprintf(num, sizeof num, "%u,", packed[i]);
        out += num;
    }
    out += "\n};\n";
    out += "const unsigned long long " + std::string(argv[4]) + "Size = " + std::to_string(packed.size()) + "ull;\n";
    out += "const unsigned long long " + std::string(argv[4]) + "InflatedSize = " + std::to_string(inflated) + "ull;\n";
    out += "} // namespace " + std::string(argv[3]) + "\n";

    // Write only when changed, so an unchanged resource does not rebuild its users.
    std::ifstream old(argv[2], std::ios::binary);
    const std::string previous((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (previous == out)
        return 0;
    std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
    o << out;
    return o ? 0 : 1;
}
