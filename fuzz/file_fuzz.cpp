// Fuzz target over the readers that take bytes from outside: compressed blocks
// (binary and text form, through ox::File and through decompress), the binary
// value readers of ox::File and the typed-buffer reader. Every input must end
// in a success or a clean failure: no crash, overrun or unbounded allocation.

#include <cstddef>
#include <cstdint>
#include <string>

#include <ox/compress.h>
#include <ox/file.h>
#include <ox/math.h>
#include <ox/string_io.h>

#include "scratch_file.h"

namespace {

void readBlocks(const std::string& path, ox::File::Format format)
{
    ox::File f;
    if (!f.open(path.c_str(), ox::File::Read, format))
        return;
    ox::ds::Vector<unsigned char> v;
    // Each successful block moves forward, so this ends with the file.
    while (!f.eof() && f.read(v, ox::Compression::Zlib)) {
    }
}

void readValues(const std::string& path)
{
    ox::File f;
    if (!f.openReadBinary(path.c_str()))
        return;
    bool b;
    int i;
    double d;
    ox::String s;
    ox::StringIO io;
    ox::math::MatT<4, double> m;
    ox::math::VecT<3, double> v3;
    while (!f.eof()) {
        const ox::u64 before = f.pos();
        f >> b >> i >> d >> s >> io >> m >> v3;
        if (f.pos() == before)
            break;
    }
}

void readBuffers(const std::string& path, ox::File::Format format)
{
    float vec3[4 * 3];
    unsigned char rgba[4 * 4];
    short shorts[8];
    ox::File f;
    if (!f.open(path.c_str(), ox::File::Read, format))
        return;
    ox::BufRef a(vec3, ox::DataType::Vec3f, 4);
    ox::BufRef b(rgba, ox::DataType::Rgba8, 4);
    ox::BufRef c(shorts, ox::DataType::Int16, 4, 4);
    f.read(a);
    f.read(b);
    f.read(c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Direct decoders over memory.
    ox::decompress(data, size, false, 0);
    ox::decompress(data, size, true, 0);
    ox::String error;
    ox::decompress(data, size, error, 0);
    ox::ds::Vector<unsigned char> whole(size, true, 0);
    for (size_t k = 0; k < size; ++k)
        whole[k] = data[k];
    ox::Compression c;
    ox::u64 stored = 0, uncompressed = 0;
    unsigned char* payload = nullptr;
    if (ox::File::decodeRawFileData(whole, c, stored, uncompressed, payload) && c == ox::Compression::Zlib)
        ox::decompress(payload, stored, false, uncompressed);

    // The same bytes as a file.
    const fuzz_support::ScratchInput input("input.bin", data, size);
    if (!input.ok())
        return 0;
    readBlocks(input.path(), ox::File::Binary);
    readBlocks(input.path(), ox::File::Text);
    readValues(input.path());
    readBuffers(input.path(), ox::File::Binary);
    readBuffers(input.path(), ox::File::Text);
    return 0;
}
