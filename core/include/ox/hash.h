#pragma once
// The one 64-bit text hash of the system. Its values are stored in scene and
// render-state files, so it must never change.

#include <ox/export.h>
#include <ox/types.h>

namespace ox {

// First word of SpookyHash V2 Hash128 with both seeds 424242.
// A null data pointer gives 0; a length of ~0 (callers pass -1) hashes up to the
// first zero byte; any other length hashes exactly that many bytes.
OX_API u64 hash(const char* data, u64 length);

// The hash-combining step of text-list, node, input and scene hashes.
inline u64 hashCombine(u64 h, u64 x)
{
    return h ^ (x + 0x9E3779B9ull + (h << 6) + (h >> 2));
}

} // namespace ox
