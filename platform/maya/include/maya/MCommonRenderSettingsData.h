#pragma once
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTime.h>
#include <maya/MTypes.h>

// The render settings every renderer shares, as read from the render globals.
class TOVRA_HOST_API MCommonRenderSettingsData {
public:
    enum MpathType {
        kRelativePath = 0,
        kFullPathTmp = 1,
        kFullPathImage = 2,
    };

    MCommonRenderSettingsData() = default;

    bool isAnimated() const;
    // The image file of a frame: the images folder (kFullPathImage) or none
    // (kRelativePath), then the prefix (the scene name when empty) with its
    // <Scene>, <Camera> and <RenderLayer> tokens filled, the frame number
    // padded to framePadding when animated, and the extension.
    MString getImageName(MpathType pathType, const MTime& frame, const MString& sceneName,
        const MString& cameraName, const MString& fileExtension, const MObject& layer = MObject::kNullObj,
        bool createFolder = true, MStatus* status = nullptr) const;

    // The image file prefix.
    MString name;
    MTime frameStart;
    MTime frameEnd;
    MTime frameBy;
    unsigned int width = 640;
    unsigned int height = 480;
    float pixelAspectRatio = 1.0f;
    float deviceAspectRatio = 1.333f;
    unsigned int framePadding = 1;
    int imageFormat = 7;
    MString customExt;
    bool animation = false;
    bool renderAll = true;
};
