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
};
