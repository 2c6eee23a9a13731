#include "engine/runtime/assertion.h"

#include <mutex>

#include "engine/runtime/load_time.h"

namespace ox::tovra {

namespace {

// Texts are copied, not kept as pointers: a caller may pass a temporary.
// Built on first use, so an assertion during another record's construction
// still finds it.
AssertionRecord& record()
{
    static AssertionRecord r;
    return r;
}

} // namespace

void recordAssertion(const char* condition)
{
    const std::lock_guard lock(assertionMutex);
    AssertionRecord& r = record();
    ++r.failures;
    const int slot = r.usedSlots < AssertionRecord::slotCount ? r.usedSlots++ : AssertionRecord::slotCount - 1;
    try {
        r.texts[slot] = condition != nullptr ? condition : "";
    } catch (...) {
        // Out of memory while keeping a text: the count still stands.
    }
}

AssertionRecord assertionRecord()
{
    const std::lock_guard lock(assertionMutex);
    return record();
}

void resetAssertions()
{
    const std::lock_guard lock(assertionMutex);
    record() = AssertionRecord{};
}

} // namespace ox::tovra
