// The events of a pass solver: each notify operation hands one call per
// observer to the solver's ObserverSystem, which calls the observers on the
// posting thread after releasing its own lock. The pass name is read when the
// event is posted.

#include <algorithm>
#include <cmath>
#include <limits>

#include <ox/log.h>

#include "engine/solvers/pass_solver_base.h"

namespace ox::tovra {

bool holdsLight(const ImageRgb& sums)
{
    const u64 n = sums.empty() ? 0 : sums.pixelCount();
    for (u64 i = 0; i < n; ++i) {
        const math::RgbT<float>& p = sums.pixels[i];
        for (const float c : {p.r, p.g, p.b})
            if (c > 0.0f && std::isfinite(c))
                return true;
    }
    return false;
}

void reportBlackImage(bool sampled)
{
    if (sampled)
        logWarning("The rendered image is black: no light reached the camera.");
    else
        logWarning("The rendered image is black: the render traced no sample.");
}

void PassSolverBase::notifyStarted()
{
    const String name = passName();
    notify([&](TovraObserver* o) { o->onStarted(name); });
}

void PassSolverBase::notifyError(const String& message)
{
    const String name = passName();
    notify([&](TovraObserver* o) { o->onError(name, message); });
}

void PassSolverBase::postImage(const tovra_sdk::Image& image, const String& name)
{
    {
        // Under the request mutex: a write an observer asks for from its
        // image event is kept, and carried out below with this image made.
        std::lock_guard<std::recursive_mutex> lock(context_.requests.mutex);
        if (!image.isValid())
            return; // nothing to show yet; a pending write waits for the next image
        const String target = name.isEmpty() ? passName() : name;
        notify([&](TovraObserver* o) { o->onImage(target, image); });
    }
    servicePendingWrite();
}

bool PassSolverBase::servicePendingWrite()
{
    ImageRequests& requests = context_.requests;
    String path;
    u64 depth = 0;
    String space;
    {
        std::lock_guard<std::recursive_mutex> lock(requests.mutex);
        if (requests.path.isEmpty())
            return false;
        // Copies: the writer may be slow, and a failed write is not retried.
        path = requests.path;
        depth = requests.depth;
        space = requests.colorSpace;
        requests.path = String();
        requests.write = false;
    }
    return writeImageFile(path, depth, space, nullptr);
}

void PassSolverBase::notifyRenderProgress(float value, u32 benchmark, i32 targetNoise,
                                          const tovra_sdk::RenderCounts* counts)
{
    const double seconds = context_.renderTimer.elapsed();
    const u64 elapsed = seconds > 0.0 ? static_cast<u64>(seconds) : 0;
    // The title hosts know a render's timed progress by, whichever solver
    // posts it.
    const String title("Orvane");
    const tovra_sdk::Progress progress =
        counts != nullptr ? tovra_sdk::Progress(title, double(value), elapsed, u64(benchmark), i64(targetNoise), *counts)
                          : tovra_sdk::Progress(title, double(value), elapsed, u64(benchmark), i64(targetNoise));
    const String name = passName();
    notify([&](TovraObserver* o) { o->onProgress(name, progress); });
}

void PassSolverBase::notifyStopping()
{
    if (finished || context_.stopping.exchange(true))
        return;
    const String name = passName();
    notify([&](TovraObserver* o) { o->onStopping(name); });
}

void PassSolverBase::notifyAborting()
{
    if (finished || context_.aborting.exchange(true))
        return;
    const String name = passName();
    notify([&](TovraObserver* o) { o->onAborting(name); });
}

void PassSolverBase::notifyStopped()
{
    // Finished is set under the request mutex once no write is pending, so
    // a write request either sees `finished` and writes at once, or is
    // carried out here with the last image made; none is left behind. The
    // write comes first: whoever waits for `finished` then finds it done.
    for (;;) {
        servicePendingWrite();
        std::lock_guard<std::recursive_mutex> lock(context_.requests.mutex);
        if (context_.requests.path.isEmpty()) {
            markFinished();
            break;
        }
    }
    reportFinishedImage();
    // Posted without the request mutex. The solver is finished already: the
    // runner may be starting the next pass while observers hear of this one.
    if (!interactive()) {
        const String name = passName();
        notify([&](TovraObserver* o) { o->onStopped(name); });
    }
    settleRunEnd(kStopPosted);
}

void PassSolverBase::notifyRunEnded() { settleRunEnd(kRunEnded); }

void PassSolverBase::settleRunEnd(u8 part)
{
    const u8 before = runEndParts_.fetch_or(part);
    if ((before | part) != (kStopPosted | kRunEnded) || before == (kStopPosted | kRunEnded))
        return;
    if (!interactive())
        notify([](TovraObserver* o) { o->onStopped(String()); });
}

} // namespace ox::tovra
