#pragma once
#include <maya/MAttributeParameterMapping.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MShaderInstance.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

namespace MHWRender {

// Which drawing back-ends an override supports (bits).
enum DrawAPI {
    kNone = 0,
    kOpenGL = 1 << 0,
    kDirectX11 = 1 << 1,
    kOpenGLCoreProfile = 1 << 2,
    kAllDevices = kOpenGL | kDirectX11 | kOpenGLCoreProfile,
};

// The viewport's stand-in for a texture or utility node: the fragment that
// draws it and the values the override feeds it. Viewport 2.0 asks
// fragmentName whenever it builds the shader, then getCustomMappings; at each
// draw updateDG runs before updateShader.
class TOVRA_HOST_API MPxShadingNodeOverride {
public:
    explicit MPxShadingNodeOverride(const MObject& object);
    virtual ~MPxShadingNodeOverride();

    virtual DrawAPI supportedDrawAPIs() const;
    virtual bool allowConnections() const;
    virtual MString fragmentName() const = 0;
    // Mappings beyond the ones of attributes named like the parameters.
    virtual void getCustomMappings(MAttributeParameterMappingList& mappings);
    // The fragment output that feeds a connection; empty for the default.
    virtual MString outputForConnection(const MPlug& sourcePlug, const MPlug& destinationPlug);
    // Whether a change of the plug needs the shader built again (false here).
    virtual bool valueChangeRequiresFragmentRebuild(const MPlug* plug) const;
    virtual void updateDG();
    virtual void updateShader(MShaderInstance& shader, const MAttributeParameterMappingList& mappings);

private:
    MPxShadingNodeOverride(const MPxShadingNodeOverride&) = delete;
    MPxShadingNodeOverride& operator=(const MPxShadingNodeOverride&) = delete;
};

} // namespace MHWRender
