#pragma once
// Bases of the viewport overrides of the drawn node types.
//
// SurfaceShaderOverride draws the surface shaders and surface textures; each
// of its subclasses (tovra<T>Shader) only maps the type's own attributes onto
// the viewport's standard surface parameters. ShadingNodeOverride is the base
// of the ten texture types drawn with their own shade fragments.
//
// ShadingNodeOverride here is the minimal form the node classes need (it keeps
// the node it draws); its fragments join it with the viewport drawing itself.

#include <maya/MObject.h>
#include <maya/MPxShadingNodeOverride.h>
#include <maya/MPxSurfaceShadingNodeOverride.h>
#include <maya/MString.h>

namespace ox::tovra_maya::nodes {

class SurfaceShaderOverride : public MHWRender::MPxSurfaceShadingNodeOverride {
public:
    explicit SurfaceShaderOverride(const MObject& node);
    ~SurfaceShaderOverride() override;

    // Every back-end.
    MHWRender::DrawAPI supportedDrawAPIs() const override;
    // The host's stock Lambert surface fragment.
    MString fragmentName() const override;

    const MObject& node() const { return nodeObject; }

protected:
    MObject nodeObject; // the node drawn, fixed at creation
};

class ShadingNodeOverride : public MHWRender::MPxShadingNodeOverride {
public:
    explicit ShadingNodeOverride(const MObject& node);
    ~ShadingNodeOverride() override;

    // Every back-end.
    MHWRender::DrawAPI supportedDrawAPIs() const override;
    // The class's own fragment; empty until the fragments are written.
    MString fragmentName() const override;

    const MObject& node() const { return nodeObject; }

protected:
    MObject nodeObject; // the node drawn, fixed at creation
};

} // namespace ox::tovra_maya::nodes
