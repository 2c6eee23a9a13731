/*
 * Both accessors keep a function-local static vector and pass it to one shared helper with their
 * blob's packed bytes, packed size and inflated size; the helper fills it when needed and returns
 * a reference to that same vector.
 */
#include "engine/data/bsdf_blobs.h"

#include <ox/compress.h>

namespace ox::tovra {

namespace resources {
// Generated at build time by gen_bsdf_tables.
extern const unsigned char bsdfBlobReflectZ[];
extern const unsigned long long bsdfBlobReflectZSize;
extern const unsigned long long bsdfBlobReflectZInflatedSize;
extern const unsigned char bsdfBlobDielectricZ[];
extern const unsigned long long bsdfBlobDielectricZSize;
extern const unsigned long long bsdfBlobDielectricZInflatedSize;
} // namespace resources

namespace {

const ds::Vector<unsigned char>& unpackOnce(ds::Vector<unsigned char>& bytes, const unsigned char* packed,
                                            unsigned long long size, unsigned long long inflated)
{
    // Emptiness doubles as the not-yet-unpacked mark, so there is no separate flag; once filled,
    // the vector is not assigned again here, which keeps pointers into it valid.
    if (bytes.empty())
        bytes = ox::decompress(packed, size, false, inflated);
    return bytes;
}

} // namespace

const ds::Vector<unsigned char>& internalBsdfBlob1()
{
    static ds::Vector<unsigned char> bytes;
    return unpackOnce(bytes, resources::bsdfBlobReflectZ, resources::bsdfBlobReflectZSize,
                      resources::bsdfBlobReflectZInflatedSize);
}

const ds::Vector<unsigned char>& internalBsdfBlob2()
{
    static ds::Vector<unsigned char> bytes;
    return unpackOnce(bytes, resources::bsdfBlobDielectricZ, resources::bsdfBlobDielectricZSize,
                      resources::bsdfBlobDielectricZInflatedSize);
}

} // namespace ox::tovra
