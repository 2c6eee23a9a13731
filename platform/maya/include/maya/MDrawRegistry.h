#pragma once
#include <maya/MObject.h>
#include <maya/MPxShadingNodeOverride.h>
#include <maya/MPxSurfaceShadingNodeOverride.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

namespace MHWRender {

// Registry of the viewport overrides, keyed by draw classification and
// registrant id.
class TOVRA_HOST_API MDrawRegistry {
public:
    typedef MPxSurfaceShadingNodeOverride* (*SurfaceShadingNodeOverrideCreator)(const MObject& object);
    typedef MPxShadingNodeOverride* (*ShadingNodeOverrideCreator)(const MObject& object);

    static MStatus registerSurfaceShadingNodeOverrideCreator(const MString& drawClassification,
        const MString& registrantId, SurfaceShadingNodeOverrideCreator creator);
    static MStatus deregisterSurfaceShadingNodeOverrideCreator(const MString& drawClassification,
        const MString& registrantId);
    static MStatus registerShadingNodeOverrideCreator(const MString& drawClassification,
        const MString& registrantId, ShadingNodeOverrideCreator creator);
    static MStatus deregisterShadingNodeOverrideCreator(const MString& drawClassification,
        const MString& registrantId);
};

} // namespace MHWRender
