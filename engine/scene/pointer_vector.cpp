/*
 * Sizes the storage in bytes and returns elements; PointerVector::append does the allocating.
 */
#include "engine/scene/pointer_vector.h"

namespace ox::tovra {

u64 grownPointerCapacity(u64 size, u64 capacity)
{
    constexpr u64 kStep = 4194304; // 4 MiB
    constexpr u64 kHalfStep = 2097152;
    const u64 need = 8 * size + 8;
    const u64 old = 8 * capacity;
    u64 bytes = 16;
    if (need > 16) {
        u64 p = 1;
        while (p < need)
            p <<= 1;
        // With 2 of 2 elements used, need is 24 and p is 32; 24 is not below 24, so 64 bytes.
        bytes = need < p / 4 * 3 ? p : 2 * p;
    }
    if (bytes > old && bytes - old > kStep) {
        // Huge tables grow by whole steps instead of doubling.
        bytes = old / kStep * kStep + kStep;
        // From 7 MiB the next boundary, 8 MiB, adds only 1 MiB, so the result is 10 MiB.
        if (bytes - old < kHalfStep)
            bytes += kHalfStep;
    }
    return (bytes + 7) / 8;
}

} // namespace ox::tovra
