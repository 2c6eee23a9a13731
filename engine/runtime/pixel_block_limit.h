#pragma once
// A ceiling on the bytes of one pixel block of the engine's image buffers
// (0: none); larger blocks are refused as the system refuses memory it does
// not have. It lets tests take the out-of-memory paths without exhausting
// memory. Process-wide.

#include <ox/types.h>

namespace ox::tovra::detail {

void setPixelBlockLimit(u64 bytes);

// The bytes a render's pixel buffers may take in all; a render that needs more
// is refused before it allocates anything. By default the memory the process
// can take now (os::availableMemory: what the machine has free, within the
// process's control group and address-space limits; 0 when unknown: no
// budget), read afresh at every call. Setting 0 brings the default back.
u64 renderMemoryBudget();
void setRenderMemoryBudget(u64 bytes);

} // namespace ox::tovra::detail
