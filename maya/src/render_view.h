#pragma once
// Final renders into image files and the host's render view: the render of
// one camera (renderCameraToFile), the copy of the latest beauty image into
// the render view (pumpRenderView) and the 0.033 s timer that drives it.
// Everything here runs on the host's main thread, except
// requestRenderViewUpdate, which the renderer calls from the engine's
// image-delivery thread.
//
// Locks: renderViewMutex first; while holding it, a copy takes the pending
// flag's own mutex or the renderer's image mutex, never both at once.
#include <maya/MStatus.h>

#include <mutex>

#include <ox/math.h>
#include <ox/path.h>
#include <ox/string.h>
#include <ox/types.h>
#include <tovra_sdk/handles.h>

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

// An image has arrived that the render view has not shown yet.
void requestRenderViewUpdate();
bool isRenderViewUpdatePending();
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

// Results of renderCameraToFile.
enum FinalRenderResult : int { kRendered = 0, kRenderFailed = 1, kRenderCancelled = 2 };

// Renders the host camera into the image file, showing the render in the
// render view and the main progress bar; the engine is left emptied and
// interactive afterwards. A render the engine refused or that failed (an
// error it reported, or its failed state) is kRenderFailed, with the
// engine's message in an error box and the log.
int renderCameraToFile(const String& camera, const Path& imagePath);

// The scene set-up of a final render: camera, output folder, name and
// extension, size and region, applied to the freshly exported scene.
struct FinalRenderSetup {
    const String& camera;
    const String& outputDir;
    const String& outputName;
    const String& outputExt;
    const u32& width;
    const u32& height;

    bool operator()(tovra_sdk::Scene scene) const;
};

} // namespace ox::tovra_maya
