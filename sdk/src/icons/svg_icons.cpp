#include "icons/svg_icons.h"

#include <atomic>

#include <ox/compress.h>
#include <ox/log.h>

namespace ox::tovra_sdk::impl {

namespace {
std::atomic<u64> inflations{0};
} // namespace

const SvgBytes& inflateSvgIcon(SvgBytes& bytes, std::once_flag& once, const unsigned char* stream, u64 size,
                               u64 rawSize)
{
    std::call_once(once, [&] {
        bytes = ox::decompress(stream, size, false, rawSize);
        inflations.fetch_add(1, std::memory_order_relaxed);
        if (bytes.size() != rawSize) {
            // A damaged stream would only come from a broken build; an empty
            // icon reads as "none" everywhere, which is the safe fallback.
            ox::logError("Built-in icon failed to inflate (%llu of %llu bytes).",
                         static_cast<unsigned long long>(bytes.size()), static_cast<unsigned long long>(rawSize));
            bytes.clear();
        }
    });
    return bytes;
}

u64 svgIconInflations()
{
    return inflations.load(std::memory_order_relaxed);
}

} // namespace ox::tovra_sdk::impl
