/*
 * Checks the environment switch before the processor and caches the answer, so later changes to
 * the variable have no effect.
 */
#include "engine/runtime/lane_dispatch.h"

#include <ox/os.h>

namespace ox::tovra {

bool avx2Lanes()
{
    static const bool chosen = [] {
        if (os::getEnv(kLaneFormSwitch) == "portable")
            return false;
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return chosen;
}

} // namespace ox::tovra
