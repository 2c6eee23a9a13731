#pragma once
// Soft assertions: a failed condition while rendering is counted and its text
// kept, and the render goes on. The first three texts of a batch and the
// latest after them are kept; once a batch has three failures the run loop
// reports it in one log line (reportAssertions) and starts a new batch
// (clearAssertions).

#include <array>
#include <string>

#include <ox/types.h>

namespace ox::tovra {

// Counts one failure of `condition` (its source text, a string literal: the
// pointer is kept, never copied) and keeps it in the first free slot among
// 0, 1, 2, else in slot 3, replacing the latest. Lock-free, called by render
// workers; two concurrent records may race for slot 3 and the later wins.
// A null text is kept as "".
void recordAssertion(const char* condition);

// Starts a new batch: count 0, all slots empty, not reported.
void clearAssertions();

// False while fewer than three failures are recorded. Otherwise logs the batch
// once as "Assertions: <count>, 0: .., 1: .., 2: .., L: .." (an empty slot as
// an empty text) and returns true, also on later calls until clearAssertions.
bool reportAssertions();

struct AssertionRecord {
    static constexpr int slotCount = 4;
    u64 failures = 0;                            // total failures since the last clear
    int usedSlots = 0;                           // slots holding a text (0..4)
    std::array<std::string, slotCount> texts{}; // slots 0..3 (3: the latest after the first three)
};

// A copy of the current record.
AssertionRecord assertionRecord();

// The same as clearAssertions (kept for existing callers).
void resetAssertions();

} // namespace ox::tovra
