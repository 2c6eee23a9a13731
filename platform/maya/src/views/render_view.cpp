// The render view as a recording frame buffer: each render is one frame that
// tests read back through tovra_host::renderViewFrames.
#include "core/host_state.h"

#include <maya/MRenderView.h>

using namespace tovra_host::detail;

bool MRenderView::doesRenderEditorExist()
{
    // Takes only the state mutex and makes no main-thread check, unlike setCurrentCamera below.
    // The answer follows the host's mode: true for interactive, false for a batch host.
    std::lock_guard lock(state().mutex);
    return state().mayaState == MGlobal::kInteractive;
}

MStatus MRenderView::setCurrentCamera(const MDagPath& camera)
{
    // The camera is only validated here. Nothing is stored, so the recorded frames hold no trace
    // of which camera was set.
    checkMainThread("MRenderView::setCurrentCamera");
    return camera.isValid() && camera.hasFn(MFn::kCamera) ? MS::kSuccess : MS::kInvalidParameter;
}

MStatus MRenderView::startRender(unsigned int width, unsigned int height, bool doNotClearBackground,
    bool immediateFeedback)
{
    // Region bounds are inclusive, so 640 by 480 becomes 0..639 and 0..479. The zero guards stop
    // an unsigned wrap to a huge bound; a zero size is then refused by startRegionRender.
    return startRegionRender(width, height, 0, width ? width - 1 : 0, 0, height ? height - 1 : 0,
        doNotClearBackground, immediateFeedback);
}

MStatus MRenderView::startRegionRender(unsigned int imageWidth, unsigned int imageHeight, unsigned int regionLeft,
    unsigned int regionRight, unsigned int regionBottom, unsigned int regionTop, bool doNotClearBackground, bool)
{
    checkMainThread("MRenderView::startRender");
    // All checks run before any state changes, so a refused call adds no frame and leaves the
    // current one open. Because bounds are inclusive, a 640-wide image accepts regionRight 639 and
    // refuses 640.
    if (imageWidth == 0 || imageHeight == 0 || imageWidth > 65536 || imageHeight > 65536 || regionLeft > regionRight
        || regionBottom > regionTop || regionRight >= imageWidth || regionTop >= imageHeight)
        return MS::kInvalidParameter;
    HostState& s = state();
    std::lock_guard lock(s.mutex);
    tovra_host::RenderViewFrame frame;
    frame.width = imageWidth;
    frame.height = imageHeight;
    // The old picture is carried over only if the last frame has exactly the same size. A 320 by
    // 240 render after a 640 by 480 one starts from zeros even when the caller asks to keep the
    // background.
    const bool keep = doNotClearBackground && !s.frames.empty() && s.frames.back().width == imageWidth
        && s.frames.back().height == imageHeight;
    // The previous pixels are copied, so later tiles leave the earlier frame's record as it was.
    // In the other branch the product is widened to size_t first, since 65536 * 65536 * 4 does not
    // fit in 32 bits.
    if (keep)
        frame.pixels = s.frames.back().pixels;
    else
        frame.pixels.assign(std::size_t(imageWidth) * imageHeight * 4, 0.0f);
    s.frames.push_back(std::move(frame));
    s.frameOpen = true;
    s.region[0] = regionLeft;
    s.region[1] = regionRight;
    s.region[2] = regionBottom;
    s.region[3] = regionTop;
    return MS::kSuccess;
}

MStatus MRenderView::updatePixels(unsigned int minX, unsigned int maxX, unsigned int minY, unsigned int maxY,
    RV_PIXEL* pixels, bool, unsigned int numberOfAovs, RV_AOV* aovs)
{
    checkMainThread("MRenderView::updatePixels");
    HostState& s = state();
    std::lock_guard lock(s.mutex);
    // An open frame implies a non-empty list, because startRegionRender sets frameOpen only after
    // its push_back. That makes the back() below valid.
    if (!s.frameOpen)
        return MS::kFailure;
    tovra_host::RenderViewFrame& frame = s.frames.back();
    // A tile outside the image would write past the frame.
    // The view shows only the main image; AOVs are checked and not kept.
    if (numberOfAovs > 0 && !aovs)
        return MS::kInvalidParameter;
    for (unsigned int i = 0; i < numberOfAovs; ++i)
        if (!aovs[i].pixels || aovs[i].numberOfChannels == 0)
            return MS::kInvalidParameter;
    if (!pixels || minX > maxX || minY > maxY || maxX >= frame.width
        || maxY >= frame.height)
        return MS::kInvalidParameter;
    // Bounds are inclusive, hence the +1: columns 10 to 19 make a tile 10 wide. The tile's rows
    // are read as packed, with no padding between them.
    const unsigned int tileWidth = maxX - minX + 1;
    for (unsigned int y = minY; y <= maxY; ++y) {
        for (unsigned int x = minX; x <= maxX; ++x) {
            const RV_PIXEL& p = pixels[std::size_t(y - minY) * tileWidth + (x - minX)];
            // The source index is relative to the tile, the target index to the whole image. In a
            // 640-wide frame, x = 3 and y = 2 land at float (2 * 640 + 3) * 4 = 5132.
            float* out = &frame.pixels[(std::size_t(y) * frame.width + x) * 4];
            out[0] = p.r;
            out[1] = p.g;
            out[2] = p.b;
            out[3] = p.a;
        }
    }
    // Counts accepted tiles only, since every refusal returns earlier.
    ++frame.updates;
    return MS::kSuccess;
}

MStatus MRenderView::refresh(unsigned int minX, unsigned int maxX, unsigned int minY, unsigned int maxY)
{
    checkMainThread("MRenderView::refresh");
    std::lock_guard lock(state().mutex);
    if (!state().frameOpen)
        return MS::kFailure;
    // Checks the rectangle against the open frame and changes nothing: neither the pixels nor the
    // update count move.
    const tovra_host::RenderViewFrame& frame = state().frames.back();
    return minX <= maxX && minY <= maxY && maxX < frame.width && maxY < frame.height ? MS::kSuccess
                                                                                     : MS::kInvalidParameter;
}

MStatus MRenderView::endRender()
{
    checkMainThread("MRenderView::endRender");
    std::lock_guard lock(state().mutex);
    if (!state().frameOpen)
        return MS::kFailure;
    // The frame stays in the list for readback. Clearing frameOpen makes further updatePixels,
    // refresh or endRender calls fail until the next start.
    state().frames.back().ended = true;
    state().frameOpen = false;
    return MS::kSuccess;
}

MStatus MRenderView::getRenderRegion(unsigned int& left, unsigned int& right, unsigned int& bottom, unsigned int& top)
{
    std::lock_guard lock(state().mutex);
    // Tests for any frame rather than an open one, so the last region can still be read after
    // endRender. On failure the four outputs are left untouched.
    if (state().frames.empty())
        return MS::kFailure;
    left = state().region[0];
    right = state().region[1];
    bottom = state().region[2];
    top = state().region[3];
    return MS::kSuccess;
}

// A recording view draws no tile outlines: nothing to switch.
MStatus MRenderView::setDrawTileBoundary(bool)
{
    checkMainThread("MRenderView::setDrawTileBoundary");
    return MS::kSuccess;
}
