#pragma once
// The host's render view: the copy of the latest beauty image into it
// (pumpRenderView) and the 0.033 s timer that drives it, both on the host's
// main thread. The renderer raises the pending flag (renderer.h) from the
// engine's image-delivery thread; a copy lowers it.
//
// Locks: renderViewMutex first; while holding it, a copy takes the pending
// flag's own mutex or the renderer's image mutex, never both at once.
#include <maya/MDagPath.h>
#include <maya/MStatus.h>

#include <mutex>

#include <ox/math.h>
#include <ox/path.h>
#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra_maya {

struct RenderViewState {
    // Started by a copy and not cleared since, with the size it was started at.
    bool started = false;
    u32 storedWidth = 0;
    u32 storedHeight = 0;
    // The region of the last image fetched (width, height, left, top; top
    // counted from the image's top row); all zero is the whole image.
    math::RegionT<int> region;
    // The region accepted at the last region change.
    math::RegionT<int> previousRegion;
    // Set by a change of the interactive region, cleared when an image of a
    // new region has been accepted.
    bool regionChanged = false;
};

std::mutex& renderViewMutex();
// Guarded by renderViewMutex.
RenderViewState& renderViewState();

// The next image starts the render view again; the region fields stay.
void clearRenderViewState();

// Copies the beauty pass's latest image into the render view when one is
// pending. The pending flag is lowered before the image is read and raised
// again when the copy fails, so an image that arrives meanwhile is not lost.
MStatus pumpRenderView();
// The same copy whether or not an image is pending: the last image of a
// render that ended between two copies.
MStatus pumpRenderViewNow();
void renderViewTimerCallback(float elapsedTime, float lastTime, void* clientData);

// The part of an image of width x height that a region draws: its inside,
// without a border of one pixel, clipped to the image; columns and rows
// inclusive, rows counted from the bottom. Empty when nothing is left.
struct RegionBounds {
    bool empty = true;
    u32 minX = 0;
    u32 maxX = 0;
    u32 minY = 0;
    u32 maxY = 0;
};
RegionBounds regionBounds(const math::RegionT<int>& region, u32 width, u32 height);

// The host camera whose shape bears the name of the live scene's camera;
// invalid when none does. The render view names it as the camera shown.
MDagPath findMayaCameraOfSceneCamera();

} // namespace ox::tovra_maya
