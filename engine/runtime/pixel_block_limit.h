#pragma once
// A ceiling on the bytes of one pixel block of the engine's image buffers
// (0: none); larger blocks are refused as the system refuses memory it does
// not have. It lets tests take the out-of-memory paths without exhausting
// memory. Process-wide.

#include <ox/types.h>

namespace ox::tovra::detail {

void setPixelBlockLimit(u64 bytes);

} // namespace ox::tovra::detail
