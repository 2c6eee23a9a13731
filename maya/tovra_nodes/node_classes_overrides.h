#pragma once
// The viewport overrides of the drawn node types.
//
// SurfaceShaderOverride draws the surface shaders and surface textures with the
// host's stock Lambert surface fragment; each of its subclasses (tovra<T>Shader)
// only says which attribute feeds that fragment's colour.
//
// ShadingNodeOverride is the base of the ten texture types drawn with shade
// fragments of their own. TextureShadingOverride does their work, in one of
// three ways fixed by the type's record: a procedural texture only names its
// fragment graph; a file texture (the file texture and the types derived from
// it) also feeds the texture, its sampler and whether a texture transform
// drives its UVs; a texture transform feeds its mode.
//
// The declaration macros at the end are used by the node classes (one per
// class of the list).

#include <maya/MAttributeParameterMapping.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPxShadingNodeOverride.h>
#include <maya/MPxSurfaceShadingNodeOverride.h>
#include <maya/MShaderInstance.h>
#include <maya/MStateManager.h>
#include <maya/MString.h>

#include <ox/string.h>

namespace ox::tovra_maya::nodes {

struct NodeTypeInfo;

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
    // The one mapping of the fragment's "color": from "vpshader" while anything
    // drives that plug, else from the class's colour attribute (kept even when
    // the type has no attribute of that name: what the viewport makes of it is
    // its own matter).
    void appendColorMapping(MHWRender::MAttributeParameterMappingList& mappings, const MObject& vpshader,
        const char* colorAttribute) const;

    MObject nodeObject; // the node drawn, fixed at creation
};

class ShadingNodeOverride : public MHWRender::MPxShadingNodeOverride {
public:
    explicit ShadingNodeOverride(const MObject& node);
    ~ShadingNodeOverride() override;

    // Every back-end.
    MHWRender::DrawAPI supportedDrawAPIs() const override;
    MString fragmentName() const override = 0;

    const MObject& node() const { return nodeObject; }

protected:
    MObject nodeObject; // the node drawn, fixed at creation
};

// The names and texts of one texture type's fragments: a function fragment,
// and for the procedural and file textures an output struct fragment and the
// graph that joins the two. Made once per class.
struct ShaderFragments {
    MString function;  // "<type>ShaderFragment"
    MString structure; // "<type>ShaderFragmentOutput", empty for a texture transform
    MString graph;     // "<type>ShaderGraph", empty for a texture transform
    ox::String functionText;
    ox::String structureText;
    ox::String graphText;
};

class TextureShadingOverride : public ShadingNodeOverride {
public:
    enum class Group { Procedural, FileTexture, TextureTransform };
    // The class's table of attribute objects by long name.
    using AttributeLookup = MObject& (*)(ox::String name);

    // Registers the fragments with the viewport's fragment manager when they
    // are not there yet; the reported fragment stays empty when the viewport
    // has no fragment manager or refuses a text.
    TextureShadingOverride(const MObject& node, const NodeTypeInfo& type, const ShaderFragments& fragments,
        AttributeLookup attribute);
    ~TextureShadingOverride() override;

    // The graph, or the one fragment of a texture transform. A file texture
    // forgets its resolved parameter names: the viewport asks this again when
    // it builds the shader anew, and the names may change with it.
    MString fragmentName() const override;
    void getCustomMappings(MHWRender::MAttributeParameterMappingList& mappings) override;
    // A file texture's fragment is rebuilt when its colour space, border colour
    // or UV input changes.
    bool valueChangeRequiresFragmentRebuild(const MPlug* plug) const override;
    void updateDG() override;
    void updateShader(MHWRender::MShaderInstance& shader,
        const MHWRender::MAttributeParameterMappingList& mappings) override;

    Group group() const { return groupOfType; }
    // The group a texture type's record puts it in.
    static Group groupOf(const NodeTypeInfo& type);
    // The fragment texts of a texture type (its group's, under its names).
    static ShaderFragments makeFragments(const NodeTypeInfo& type);

private:
    void registerFragments(const ShaderFragments& fragments);
    void readFileTexture();
    void feedFileTexture(MHWRender::MShaderInstance& shader,
        const MHWRender::MAttributeParameterMappingList& mappings);
    void convertTexture(MHWRender::MTexture& texture, const ox::String& colorSpace);

    Group groupOfType;
    AttributeLookup attribute;
    MString fragment;
    // File texture.
    MString filePath;       // the file Maya resolved, from updateDG
    MString lastColorSpace; // the colour space the texture was last converted from
    bool usesTovraTexform = false;
    const MHWRender::MSamplerState* sampler = nullptr;
    mutable MString mapParameter, samplerParameter, texformParameter;
    // Texture transform.
    int mode = 0; // 1 for "decal"
    MString modeParameter;
};

} // namespace ox::tovra_maya::nodes

// The override class of a surface shader class: its colour mapping.
#define TOVRA_SURFACE_SHADER_OVERRIDE(Class)                                               \
    class Class##Shader : public SurfaceShaderOverride {                                   \
    public:                                                                                \
        using SurfaceShaderOverride::SurfaceShaderOverride;                                \
        void getCustomMappings(MHWRender::MAttributeParameterMappingList& mappings) override; \
        static MHWRender::MPxSurfaceShadingNodeOverride* creator(const MObject& node);     \
    };

// The override class of a texture class drawn with its own fragments.
#define TOVRA_SHADING_NODE_OVERRIDE(Class)                                          \
    class Class##Shader : public TextureShadingOverride {                           \
    public:                                                                         \
        explicit Class##Shader(const MObject& node);                                \
        static MHWRender::MPxShadingNodeOverride* creator(const MObject& node);     \
    };
