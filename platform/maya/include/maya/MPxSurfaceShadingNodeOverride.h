#pragma once
#include <maya/MObject.h>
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

// The viewport's stand-in for a surface shader node: a shade fragment and how
// the node's attributes feed it.
class TOVRA_HOST_API MPxSurfaceShadingNodeOverride {
public:
    explicit MPxSurfaceShadingNodeOverride(const MObject& object);
    virtual ~MPxSurfaceShadingNodeOverride();

    virtual DrawAPI supportedDrawAPIs() const;
    virtual MString fragmentName() const = 0;
    virtual MString primaryColorParameter() const;
    virtual MString transparencyParameter() const;
    virtual MString bumpAttribute() const;
    virtual bool allowConnections() const;

private:
    MPxSurfaceShadingNodeOverride(const MPxSurfaceShadingNodeOverride&) = delete;
    MPxSurfaceShadingNodeOverride& operator=(const MPxSurfaceShadingNodeOverride&) = delete;
};

} // namespace MHWRender
