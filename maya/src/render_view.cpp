/*
 * Copies the interactive render's newest image into Maya's Render View. The timer callback looks
 * for a pending update and an open editor, then pump takes the lock, lowers the pending flag and
 * runs the copy; a failed copy raises the flag again, so a later tick retries. RenderViewState,
 * guarded by renderViewMutex, remembers the region and the size of the started render between
 * copies, so a new render is started only when none is open or the image size changes.
 */
#include "src/render_view.h"

#include <maya/MFnDependencyNode.h>
#include <maya/MImage.h>
#include <maya/MItDag.h>
#include <maya/MRenderView.h>

#include <algorithm>
#include <vector>

#include <ox/log.h>

#include "src/renderer.h"
#include "src/host_queries.h"

namespace ox::tovra_maya {
namespace {

// A region of zero size stands for the whole image, not for an empty selection.
bool isWhole(const math::RegionT<int>& r) { return r.width == 0 && r.height == 0; }

bool sameRegion(const math::RegionT<int>& a, const math::RegionT<int>& b)
{
    return a.width == b.width && a.height == b.height && a.x == b.x && a.y == b.y;
}

// The copy itself; renderViewMutex is held and the pending flag already taken.
MStatus copyLatestImage()
{
    RenderViewState& s = renderViewState();
    if (!engine().running())
        return MS::kSuccess;
    const tovra_sdk::Node pass = liveScene().beautyPass();
    if (!pass)
        return MS::kFailure;
    MImage image;
    // No image to be had yet is not an error: returning success keeps pump from raising the flag
    // again.
    if (!renderer()->passImage(pass.name(), s.region, image))
        return MS::kSuccess;
    unsigned int w = 0;
    unsigned int h = 0;
    if (!image.getSize(w, h) || w == 0 || h == 0)
        return MS::kSuccess;
    // Pixels of another type give a null pointer and fail below, since the code after this reads
    // four floats per pixel.
    float* pixels = image.pixelType() == MImage::kFloat ? image.floatPixels() : nullptr;
    if (!pixels)
        return MS::kFailure;

    const bool whole = isWhole(s.region);
    bool regionMode = !whole;
    if (s.regionChanged) {
        regionMode = true;
        if (!whole && sameRegion(s.region, s.previousRegion))
            return MS::kSuccess;
        s.previousRegion = s.region;
        s.regionChanged = false;
    }

    RegionBounds bounds;
    std::vector<RV_PIXEL> part;
    // Works without conversion because RV_PIXEL is four floats, the same layout as the image's
    // RGBA.
    RV_PIXEL* drawn = reinterpret_cast<RV_PIXEL*>(pixels);
    if (whole) {
        bounds = {false, 0, w - 1, 0, h - 1};
    } else {
        bounds = regionBounds(s.region, w, h);
        // A region with no inside, or none inside the image, draws nothing.
        if (bounds.empty)
            return MS::kSuccess;
        // Both bounds are inclusive, so minX = 11 and maxX = 58 make 48 columns.
        const u32 partWidth = bounds.maxX - bounds.minX + 1;
        const u32 partHeight = bounds.maxY - bounds.minY + 1;
        part.resize(std::size_t(partWidth) * partHeight);
        for (u32 row = 0; row < partHeight; ++row) {
            // Skips minY + row full image rows, then minX pixels, at four floats each. In an image
            // 100 wide with minX = 11 and minY = 51, the first row starts at float (5100 + 11) * 4
            // = 20444.
            const float* from = pixels + (std::size_t(bounds.minY + row) * w + bounds.minX) * 4;
            std::copy(from, from + std::size_t(partWidth) * 4, reinterpret_cast<float*>(part.data() + std::size_t(row) * partWidth));
        }
        drawn = part.data();
    }

    if (!s.started || s.storedWidth != w || s.storedHeight != h) {
        // A render of the old size is ended before one of the new size begins.
        if (s.started)
            MRenderView::endRender();
        const MDagPath camera = findMayaCameraOfSceneCamera();
        if (camera.isValid())
            MRenderView::setCurrentCamera(camera);
        s.started = true;
        s.storedWidth = w;
        s.storedHeight = h;
        const MStatus started = regionMode
            ? MRenderView::startRegionRender(w, h, bounds.minX, bounds.maxX, bounds.minY, bounds.maxY, true, true)
            : MRenderView::startRender(w, h, true, true);
        if (!started) {
            logError("An error occurred in !MRenderView::startRender.");
            return MS::kFailure;
        }
        MRenderView::setDrawTileBoundary(false);
    }
    if (!MRenderView::updatePixels(bounds.minX, bounds.maxX, bounds.minY, bounds.maxY, drawn, false /* isHdr */,
            0 /* numberOfAovs */)) {
        logError("An error occurred in !MRenderView::updatePixels.");
        return MS::kFailure;
    }
    if (!MRenderView::refresh(bounds.minX, bounds.maxX, bounds.minY, bounds.maxY)) {
        logError("An error occurred in !MRenderView::refresh.");
        return MS::kFailure;
    }
    return MS::kSuccess;
}

MStatus pump(bool evenWithoutUpdate)
{
    // The mutex is not recursive, so no caller may hold it already.
    std::lock_guard<std::mutex> lock(renderViewMutex());
    if (!isInteractive())
        return MS::kSuccess;
    // Lowered before the image is read: one that arrives during the copy
    // raises it again and is shown by the next copy.
    if (!takeRenderViewUpdate() && !evenWithoutUpdate)
        return MS::kSuccess;
    const MStatus status = copyLatestImage();
    if (!status)
        requestRenderViewUpdate();
    return status;
}

} // namespace

std::mutex& renderViewMutex()
{
    static std::mutex mutex;
    return mutex;
}

RenderViewState& renderViewState()
{
    static RenderViewState state;
    return state;
}

void clearRenderViewState()
{
    std::lock_guard<std::mutex> lock(renderViewMutex());
    RenderViewState& s = renderViewState();
    // Makes the next copy start a new render and set the camera again. The region is kept.
    s.started = false;
    s.storedWidth = 0;
    s.storedHeight = 0;
}

RegionBounds regionBounds(const math::RegionT<int>& region, u32 width, u32 height)
{
    RegionBounds b;
    if (width == 0 || height == 0)
        return b;
    // Signed 64-bit: a narrow region gives an inside of negative size, a
    // region beyond the image edges outside it.
    const i64 left = std::max<i64>(i64(region.x) + 1, 0);
    const i64 right = std::min<i64>(i64(region.x) + i64(region.width) - 2, i64(width) - 1);
    const i64 top = std::max<i64>(i64(region.y) + 1, 0);
    const i64 bottom = std::min<i64>(i64(region.y) + i64(region.height) - 2, i64(height) - 1);
    if (left > right || top > bottom)
        return b;
    b.empty = false;
    b.minX = u32(left);
    b.maxX = u32(right);
    b.minY = u32(i64(height) - 1 - bottom);
    b.maxY = u32(i64(height) - 1 - top);
    return b;
}

MStatus pumpRenderView() { return pump(false); }

MStatus pumpRenderViewNow() { return pump(true); }

void renderViewTimerCallback(float, float, void*)
{
    // Tested without taking the mutex, so an idle tick costs little; pump takes the flag properly
    // under the lock.
    if (!isRenderViewUpdatePending())
        return;
    // Without a render editor the image stays pending until one opens.
    if (!MRenderView::doesRenderEditorExist())
        return;
    pumpRenderView();
}

MDagPath findMayaCameraOfSceneCamera()
{
    renderer();
    const String name = liveScene().camera().name();
    if (name.isEmpty())
        return MDagPath();
    for (MItDag it(MItDag::kDepthFirst, MFn::kCamera); !it.isDone(); it.next()) {
        MDagPath path;
        if (!it.getPath(path))
            continue;
        // Compares plain node names without their DAG path, so if several cameras share the name,
        // the first one met depth-first is returned.
        if (String(MFnDependencyNode(path.node()).name().asUTF8()) == name)
            return path;
    }
    return MDagPath();
}

} // namespace ox::tovra_maya
