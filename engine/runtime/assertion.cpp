/*
 * Keeps the current batch in an atomic count and four atomic text slots. Recording touches only
 * these atomics, while clearing, reporting and copying also take the mutex, so those three exclude
 * one another but do not hold up a recorder.
 */
#include "engine/runtime/assertion.h"

#include <atomic>
#include <mutex>

#include <ox/log.h>

#include "engine/runtime/load_time.h"

namespace ox::tovra {

namespace {

// Constant-initialised, so an assertion raised while another static record is
// being constructed still finds it.
std::atomic<u64> assertionCount{0};
std::atomic<const char*> assertionSlots[AssertionRecord::slotCount] = {};
bool assertionsReported = false; // guarded by assertionMutex

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

} // namespace

void recordAssertion(const char* condition)
{
    // A null pointer marks a free slot, so a null text has to become "" before it can occupy one.
    const char* text = orEmpty(condition);
    bool stored = false;
    // The exchange succeeds only on a null slot, so texts A, B, C, D, E leave A, B, C in slots 0
    // to 2 and E in slot 3.
    for (int i = 0; i < AssertionRecord::slotCount - 1 && !stored; ++i) {
        const char* expected = nullptr;
        stored = assertionSlots[i].compare_exchange_strong(expected, text);
    }
    if (!stored)
        assertionSlots[AssertionRecord::slotCount - 1].store(text);
    // Counted after the text is stored, so within a batch a count of three means slots 0 to 2 are
    // already filled.
    assertionCount.fetch_add(1);
}

void clearAssertions()
{
    const std::lock_guard lock(assertionMutex);
    assertionCount.store(0);
    for (auto& slot : assertionSlots)
        slot.store(nullptr);
    assertionsReported = false;
}

bool reportAssertions()
{
    // Tested before locking, so calls below the threshold never touch the mutex.
    if (assertionCount.load() < 3)
        return false;
    const std::lock_guard lock(assertionMutex);
    if (!assertionsReported) {
        logError("Assertions: %llu, 0: %s, 1: %s, 2: %s, L: %s",
                 static_cast<unsigned long long>(assertionCount.load()), orEmpty(assertionSlots[0].load()),
                 orEmpty(assertionSlots[1].load()), orEmpty(assertionSlots[2].load()),
                 orEmpty(assertionSlots[3].load()));
        assertionsReported = true;
    }
    return true;
}

AssertionRecord assertionRecord()
{
    const std::lock_guard lock(assertionMutex);
    AssertionRecord r;
    r.failures = assertionCount.load();
    for (int i = 0; i < AssertionRecord::slotCount; ++i) {
        const char* text = assertionSlots[i].load();
        if (text != nullptr) {
            r.texts[i] = text;
            ++r.usedSlots;
        }
    }
    return r;
}

void resetAssertions() { clearAssertions(); }

} // namespace ox::tovra
