#pragma once
#include <maya/MObject.h>
#include <maya/MPxShadingNodeOverride.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

namespace MHWRender {

// The viewport's stand-in for a surface shader node: a shading-node override
// that also names the parameters standing for its colour, transparency and bump.
class TOVRA_HOST_API MPxSurfaceShadingNodeOverride : public MPxShadingNodeOverride {
public:
    explicit MPxSurfaceShadingNodeOverride(const MObject& object);
    ~MPxSurfaceShadingNodeOverride() override;

    virtual MString primaryColorParameter() const;
    virtual MString transparencyParameter() const;
    virtual MString bumpAttribute() const;
};

} // namespace MHWRender
