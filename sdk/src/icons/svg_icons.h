#pragma once
// The SDK's built-in icons: SVG documents compressed into the module at build
// time (svg/*.svg, drawn by make_icons.py) and inflated one by one, on the
// first request for each, into byte vectors that live as long as the process.
//
// The getters and the table of them are generated (tovra_embed --getters);
// this header gives the generated code its types and its inflation step.

#include <mutex>

#include <ox/ds/vector.h>
#include <ox/types.h>

namespace ox::tovra_sdk::impl {

// One icon's document: UTF-8 with a byte-order mark, no terminating zero.
using SvgBytes = ds::Vector<unsigned char>;
// Yields an icon's bytes, inflating them on its first call. Every call returns
// the same vector.
using SvgGetter = const SvgBytes& (*)();

struct SvgIconEntry {
    const char* key; // icon name + "_svg"
    SvgGetter getter;
};

// The built-in icons in registry order (generated).
extern const SvgIconEntry builtinSvgIcons[];
extern const unsigned long long builtinSvgIconsCount;

// Fills bytes from the zlib stream exactly once per process (whoever calls
// first inflates; concurrent first callers wait for it) and returns it. A
// stream that fails to inflate leaves the vector empty.
const SvgBytes& inflateSvgIcon(SvgBytes& bytes, std::once_flag& once, const unsigned char* stream, u64 size,
                               u64 rawSize);

// The names the generated source is written against.
using EmbeddedBytes = SvgBytes;
using EmbeddedEntry = SvgIconEntry;
inline const SvgBytes& inflateEmbedded(SvgBytes& bytes, std::once_flag& once, const unsigned char* stream,
                                       unsigned long long size, unsigned long long rawSize)
{
    return inflateSvgIcon(bytes, once, stream, size, rawSize);
}

// How many icons have been inflated so far in this process: each inflation
// counts once, so a second request for an icon leaves it unchanged.
u64 svgIconInflations();

} // namespace ox::tovra_sdk::impl
