#pragma once
// A ceiling on the bytes of one pixel block of the engine's image buffers
// (0: none); larger blocks are refused as the system refuses memory it does
// not have. It lets tests take the out-of-memory paths without exhausting
// memory. Process-wide.

#include <ox/types.h>

namespace ox::tovra::detail {

void setPixelBlockLimit(u64 bytes);

// The bytes a render's pixel buffers may take in all; a render that needs more
// is refused before it allocates anything. By default the machine's physical
// memory (0 when unknown: no budget). Setting 0 brings the default back.
u64 renderMemoryBudget();
void setRenderMemoryBudget(u64 bytes);

} // namespace ox::tovra::detail
