#pragma once
#include <maya/MObject.h>
#include <maya/MPxSurfaceShadingNodeOverride.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

namespace MHWRender {

// The viewport's stand-in for a texture or utility node.
class TOVRA_HOST_API MPxShadingNodeOverride {
public:
    explicit MPxShadingNodeOverride(const MObject& object);
    virtual ~MPxShadingNodeOverride();

    virtual DrawAPI supportedDrawAPIs() const;
    virtual MString fragmentName() const = 0;
    virtual bool allowConnections() const;

private:
    MPxShadingNodeOverride(const MPxShadingNodeOverride&) = delete;
    MPxShadingNodeOverride& operator=(const MPxShadingNodeOverride&) = delete;
};

} // namespace MHWRender
