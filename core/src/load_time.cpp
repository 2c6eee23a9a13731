// The core's process-wide objects and the exported build time.

#include "load_time.h"

#include <ox/export.h>

#include "ox_build_info.h"

namespace ox::impl {

namespace {

// 0: not built yet, 1: alive, 2: destroyed. Constant-initialised, so it is valid
// before any constructor of any unit has run.
std::atomic<int> g_tablesState{0};

LoadTimeTables& tablesInstance()
{
    // A function-local object is built exactly once, also when another unit's
    // load-time initialiser logs before this unit was initialised.
    static LoadTimeTables tables;
    return tables;
}

// Build at load even when nothing has asked yet.
[[maybe_unused]] const bool g_builtAtLoad = (tablesInstance(), true);

} // namespace

LoadTimeTables::LoadTimeTables()
    : prefixSlashes("//")
    , prefixUnc("\\\\")
    , prefixDevice("\\\\.\\")
    , prefixLong("\\\\?\\")
    , prefixLongUnc("\\\\?\\UNC\\")
{
    g_tablesState.store(1, std::memory_order_release);
}

LoadTimeTables::~LoadTimeTables() { g_tablesState.store(2, std::memory_order_release); }

LoadTimeTables* loadTimeTables()
{
    if (g_tablesState.load(std::memory_order_acquire) == 2)
        return nullptr;
    return &tablesInstance();
}

const ox::String& pathPrefixSlashes() { return tablesInstance().prefixSlashes; }
const ox::String& pathPrefixUnc() { return tablesInstance().prefixUnc; }
const ox::String& pathPrefixDevice() { return tablesInstance().prefixDevice; }
const ox::String& pathPrefixLong() { return tablesInstance().prefixLong; }
const ox::String& pathPrefixLongUnc() { return tablesInstance().prefixLongUnc; }

bool dialogUtf8() { return tablesInstance().dialogUtf8.load(std::memory_order_relaxed); }
void setDialogUtf8(bool on) { tablesInstance().dialogUtf8.store(on, std::memory_order_relaxed); }

std::mutex& environmentLock() { return tablesInstance().environmentLock; }

} // namespace ox::impl

// Seconds since 1970-01-01 00:00 UTC at which this build was configured.
OX_C_API ox::u64 tovraMayaBuildDate() { return OX_BUILD_TIME; }
