#pragma once
// The readers log every failure; a fuzz target keeps the log quiet so the
// fuzzer's own output stays readable. Call once per input: only the first
// call subscribes.

#include <ox/log.h>

namespace fuzz_support {

inline void quietLog()
{
    static const bool subscribed = [] {
        static int context = 0;
        ox::flushStartupMessages();
        ox::subscribeLog(&context, [](void*, ox::LogType, const char*) {});
        return true;
    }();
    (void)subscribed;
}

} // namespace fuzz_support
