#pragma once
#include <maya/MDagPath.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

// One pixel of the render view.
struct RV_PIXEL {
    float r;
    float g;
    float b;
    float a;
};

// One extra image (AOV) handed to the render view beside the main pixels.
struct RV_AOV {
    MString name;
    unsigned int numberOfChannels = 4;
    float* pixels = nullptr;
};

// The host's render view window, the target of final renders.
class TOVRA_HOST_API MRenderView {
public:
    static bool doesRenderEditorExist();
    static MStatus setCurrentCamera(const MDagPath& camera);
    static MStatus startRender(unsigned int width, unsigned int height, bool doNotClearBackground = false,
        bool immediateFeedback = false);
    static MStatus startRegionRender(unsigned int imageWidth, unsigned int imageHeight, unsigned int regionLeft,
        unsigned int regionRight, unsigned int regionBottom, unsigned int regionTop, bool doNotClearBackground = false,
        bool immediateFeedback = false);
    // Rows from bottom (minY) to top (maxY), each from minX to maxX, four
    // floats a pixel; the AOVs, when given, cover the same tile.
    static MStatus updatePixels(unsigned int minX, unsigned int maxX, unsigned int minY, unsigned int maxY,
        RV_PIXEL* pixels, bool isHdr = false, unsigned int numberOfAovs = 0, RV_AOV* aovs = nullptr);
    static MStatus refresh(unsigned int minX, unsigned int maxX, unsigned int minY, unsigned int maxY);
    static MStatus endRender();
    // Whether the view outlines the tiles being updated.
    static MStatus setDrawTileBoundary(bool drawTileBoundary);
    static MStatus getRenderRegion(unsigned int& left, unsigned int& right, unsigned int& bottom, unsigned int& top);
};
