#include "engine/post/denoiser.h"

#include <mutex>

#include <ox/log.h>

namespace ox::tovra {

bool denoiseImage(ImageRgb& image, u32 w, u32 h, const ImageRgb* albedo, const ImageRgb* normal, bool, bool)
{
    const u64 n = u64(w) * h;
    auto tooSmall = [n](const ImageRgb* guide) { return guide && !guide->empty() && guide->pixelCount() < n; };
    if (n == 0 || image.empty() || image.pixelCount() < n || tooSmall(albedo) || tooSmall(normal))
        return false;
    // Said once: a render asks at every update, and the caller reports each
    // failure on its own.
    static std::once_flag said;
    std::call_once(said, [] { ox::logError("Denoiser not available."); });
    return false;
}

} // namespace ox::tovra
