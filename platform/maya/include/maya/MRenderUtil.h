#pragma once
#include <maya/MCommonRenderSettingsData.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

class TOVRA_HOST_API MRenderUtil {
public:
    // From "defaultRenderGlobals" and its resolution node.
    static void getCommonRenderSettings(MCommonRenderSettingsData& data);
    static MString relativeFileName(const MString& absFileName, MStatus* status = nullptr);
    // The file a texture names, as the host finds it: the name itself when it
    // is a readable file, else the name under the project folder and its
    // "sourceimages" folder. True with exactName set when found; frame
    // numbers and tiles are not substituted by this host.
    static bool exactFileTextureName(const MString& fileName, bool useFrameExtension,
        const MString& currentFrameExtension, const MString& fileNodeName, MString& exactName,
        MStatus* status = nullptr);
};
