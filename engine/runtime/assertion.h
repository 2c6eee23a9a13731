#pragma once
// Soft assertions: a failed condition while rendering is counted and its text
// kept, and the render goes on. The counter and the last texts are read by the
// engine's diagnostics (and by tests).

#include <array>
#include <string>

#include <ox/types.h>

namespace ox::tovra {

// Counts one failure of `condition` (its source text) and keeps the text in the
// first free of four slots; when all four are in use the fourth is overwritten.
// Thread-safe; never throws. A null text is kept as "".
void recordAssertion(const char* condition);

struct AssertionRecord {
    static constexpr int slotCount = 4;
    u64 failures = 0;                            // total failures since the last reset
    int usedSlots = 0;                           // slots holding a text (0..4)
    std::array<std::string, slotCount> texts{}; // in the order recorded
};

// A copy of the current record.
AssertionRecord assertionRecord();

// Clears the counter and the slots.
void resetAssertions();

} // namespace ox::tovra
