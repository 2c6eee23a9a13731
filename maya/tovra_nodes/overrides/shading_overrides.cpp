// The viewport overrides: the surface shaders' colour mapping, and the texture
// types' fragment registration and the values they feed their fragments.

#include <maya/MFnDependencyNode.h>
#include <maya/MFragmentManager.h>
#include <maya/MImage.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlugArray.h>
#include <maya/MRenderUtil.h>
#include <maya/MRenderer.h>
#include <maya/MTextureManager.h>

#include <ox/fs.h>
#include <ox/path.h>
#include <ox/string_vector.h>
#include <tovra_sdk/color_config.h>

#include "src/conversions.h"
#include "src/host_queries.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

// The type's own name or one of its bases.
bool isOfType(const NodeTypeInfo& type, const char* name)
{
    // The base list is searched flat, without following the bases' own bases, so a distant
    // ancestor counts only if the type lists it itself.
    if (type.mayaTypeName == name)
        return true;
    for (const MString& base : type.baseTypes)
        if (base == name)
            return true;
    return false;
}

// Whether a plug-in node of the type (or of a type derived from it) drives the
// node's plug.
bool drivenByType(const MObject& node, const char* plugName, const char* typeName)
{
    // The node may have been deleted since the override was made, so the handle is checked before
    // a function set is attached.
    if (!MObjectHandle(node).isValid())
        return false;
    MStatus status;
    const MPlug plug = MFnDependencyNode(node).findPlug(MString(plugName), true, &status);
    if (status != MS::kSuccess || plug.isNull())
        return false;
    MPlugArray sources;
    // Asks for sources only, so nodes that read from this plug are not considered.
    plug.connectedTo(sources, true, false);
    for (unsigned int i = 0; i < sources.length(); ++i) {
        const MString sourceType = MFnDependencyNode(sources[i].node()).typeName();
        // Looked up in the plug-in's own table, so a source node of a type not listed there has no
        // entry and does not count.
        const NodeTypeEntry* entry = findNodeTypeInfo(nodeTypeTable(), sourceType);
        if (entry && isOfType(entry->value, typeName))
            return true;
    }
    return false;
}

// Maya may rename a fragment's parameters when it merges fragments into one shader, so values have
// to be set under the resolved name. An empty result means that there is no such name yet, and the
// callers try again at the next update.
MString resolvedName(const MHWRender::MAttributeParameterMappingList& mappings, const char* parameter)
{
    const MHWRender::MAttributeParameterMapping* mapping = mappings.findByParameterName(MString(parameter));
    return mapping ? mapping->resolvedParameterName() : MString();
}

// A parameter the override sets itself: no attribute behind it.
MHWRender::MAttributeParameterMapping customMapping(const char* parameter)
{
    // Connections are off and renaming is on, which is why these parameters have to go through
    // resolvedName() before they are set.
    return MHWRender::MAttributeParameterMapping(MString(parameter), MString(), false, true);
}

// Null when there is no viewport renderer, for example in a session without graphics;
// registerFragments then leaves the override without a fragment.
MHWRender::MFragmentManager* fragmentManager()
{
    MHWRender::MRenderer* renderer = MHWRender::MRenderer::theRenderer(true);
    return renderer ? renderer->getFragmentManager() : nullptr;
}

// Each class's fragments are made once, on first use.
template <class Class>
const ShaderFragments& fragmentsOf()
{
    // The static belongs to the template instance, so there is one set per class, shared by all
    // overrides of that class.
    static const ShaderFragments fragments = TextureShadingOverride::makeFragments(Class::nodeTypeInfo());
    return fragments;
}

} // namespace

// ---- surface shaders ---------------------------------------------------------------------------

void SurfaceShaderOverride::appendColorMapping(MHWRender::MAttributeParameterMappingList& mappings,
    const MObject& vpshader, const char* colorAttribute) const
{
    // A connected vpshader replaces the surface's own colour as the source of the "color"
    // parameter; otherwise the parameter reads colorAttribute.
    const bool connected = MPlug(nodeObject, vpshader).isConnected();
    mappings.append(MHWRender::MAttributeParameterMapping(MString("color"),
        MString(connected ? "vpshader" : colorAttribute), true, true));
}

// ---- texture types -----------------------------------------------------------------------------

TextureShadingOverride::Group TextureShadingOverride::groupOf(const NodeTypeInfo& type)
{
    // makeFragments uses this same test, so the text that was registered and the values fed to it
    // belong to the same group. Whatever matches neither name counts as procedural, including
    // types that have no fragments.
    if (isOfType(type, "tovraFileTexture"))
        return Group::FileTexture;
    if (isOfType(type, "tovraTexform"))
        return Group::TextureTransform;
    return Group::Procedural;
}

// groupOfType has to be set before registerFragments runs, which is why registration is in the
// body and not among the initialisers.
TextureShadingOverride::TextureShadingOverride(const MObject& node, const NodeTypeInfo& type,
    const ShaderFragments& fragments, AttributeLookup attributeLookup)
    : ShadingNodeOverride(node), groupOfType(groupOf(type)), attribute(attributeLookup)
{
    registerFragments(fragments);
}

TextureShadingOverride::~TextureShadingOverride()
{
    // Acquired only by feedFileTexture, so it stays null for the other groups and for file
    // textures that were never drawn. The state manager counts its users, so each acquisition
    // needs this release.
    if (sampler)
        MHWRender::MStateManager::releaseSamplerState(sampler);
}

// Sets fragment only when everything it needs is registered. On any failure the name stays as it
// was, and fragmentName hands that on.
void TextureShadingOverride::registerFragments(const ShaderFragments& fragments)
{
    MHWRender::MFragmentManager* manager = fragmentManager();
    if (!manager || fragments.function.length() == 0)
        return;
    if (groupOfType == Group::TextureTransform) {
        // The manager is shared by all nodes, so a second node of the type finds the fragment
        // already there and must not add it again. Adding returns the registered name, and
        // comparing it also catches a text whose own name differs from the expected one.
        if (!manager->hasFragment(fragments.function)
            && manager->addShadeFragmentFromBuffer(fragments.functionText.buf(), false) != fragments.function)
            return;
        fragment = fragments.function;
        return;
    }
    // Asked in order, then the missing ones added in the same order: the graph
    // names the two fragments, which must be there before it.
    bool present[3] = {manager->hasFragment(fragments.function), manager->hasFragment(fragments.structure),
        manager->hasFragment(fragments.graph)};
    if (!present[0])
        present[0] = manager->addShadeFragmentFromBuffer(fragments.functionText.buf(), false) == fragments.function;
    if (!present[1])
        present[1] = manager->addShadeFragmentFromBuffer(fragments.structureText.buf(), false) == fragments.structure;
    if (!present[2])
        present[2] = manager->addFragmentGraphFromBuffer(fragments.graphText.buf()) == fragments.graph;
    // The graph is of use only together with both of its parts, so one missing piece withholds its
    // name.
    if (present[0] && present[1] && present[2])
        fragment = fragments.graph;
}

MString TextureShadingOverride::fragmentName() const
{
    // Maya asks for the name when it builds a shader, and the resolved parameter names can differ
    // in the new one. Clearing them makes feedFileTexture look them up again instead of writing to
    // names of the old shader.
    if (groupOfType == Group::FileTexture) {
        mapParameter = MString();
        samplerParameter = MString();
        texformParameter = MString();
    }
    return fragment;
}

void TextureShadingOverride::getCustomMappings(MHWRender::MAttributeParameterMappingList& mappings)
{
    // Lists only what no attribute supplies directly. Parameters such as borderColor and uvCoord
    // are left to Maya, which matches them to attributes of the same name.
    switch (groupOfType) {
    case Group::FileTexture:
        mappings.append(customMapping("map"));
        mappings.append(customMapping("textureSampler"));
        mappings.append(customMapping("usesTovraTexform"));
        return;
    case Group::TextureTransform:
        // The attribute holds text while the fragment wants an int, so updateDG translates it and
        // updateShader sets it.
        mappings.append(customMapping("mode"));
        return;
    case Group::Procedural:
        MHWRender::MPxShadingNodeOverride::getCustomMappings(mappings);
        return;
    }
}

bool TextureShadingOverride::valueChangeRequiresFragmentRebuild(const MPlug* plug) const
{
    if (groupOfType == Group::FileTexture && plug) {
        for (const char* name : {"colorSpace", "borderColor", "uvCoord"}) {
            const MObject object = attribute(ox::String(name));
            // The null test comes first because a class without such an attribute must not match
            // by accident.
            if (!object.isNull() && *plug == MPlug(nodeObject, object))
                return true;
        }
    }
    return MHWRender::MPxShadingNodeOverride::valueChangeRequiresFragmentRebuild(plug);
}

// Reads the node's values into members, which updateShader passes on to the shader afterwards: the
// path and the transform flag for a file texture, the mode for a transform.
void TextureShadingOverride::updateDG()
{
    switch (groupOfType) {
    case Group::FileTexture:
        readFileTexture();
        return;
    case Group::TextureTransform:
        // Only the exact text "decal" gives 1. Anything else, or a node that is gone, gives 0,
        // which the fragment treats as tiling.
        mode = MObjectHandle(nodeObject).isValid()
                && getStringAttribute(MFnDependencyNode(nodeObject), MString("mode"), ox::String()) == "decal"
            ? 1
            : 0;
        return;
    case Group::Procedural:
        MHWRender::MPxShadingNodeOverride::updateDG();
        return;
    }
}

// The texture file as Maya finds it; a path relative to the saved scene's
// folder is found there as well.
void TextureShadingOverride::readFileTexture()
{
    // Cleared first, so that a return for an invalid node does not leave the previous file's path
    // behind.
    filePath = MString();
    usesTovraTexform = drivenByType(nodeObject, "uvCoord", "tovraTexform");
    if (!MObjectHandle(nodeObject).isValid())
        return;
    const MFnDependencyNode node(nodeObject);
    const ox::String dir = getStringAttribute(node, MString("dir"), ox::String());
    const ox::String file = getStringAttribute(node, MString("file"), ox::String());
    const ox::String ext = getStringAttribute(node, MString("ext"), ox::String());
    // File and extension are joined without a separator, so the dot has to be part of one of them:
    // "wood" and ".png" give "wood.png".
    const ox::String path = ox::Path::join(dir, file + ext);
    if (MRenderUtil::exactFileTextureName(toMString(path), false, MString(), MString(), filePath))
        return;
    const ox::String scene = currentScenePath().input();
    // A scene that was never saved has no file on disk and therefore no folder to search from.
    if (path.isEmpty() || scene.isEmpty() || !ox::Path::isFile(scene, true))
        return;
    ox::StringVector folders;
    folders.push_back(ox::Path::dir(scene, true));
    ox::StringVector extensions;
    extensions.push_back(ext);
    const ox::String resolved = ox::fs::resolvePath(path, folders, extensions);
    if (resolved.isEmpty() || !ox::Path::isFile(resolved, true))
        return;
    // The path that was found goes through Maya once more so that filePath has the form Maya uses;
    // if Maya does not accept it, the path is used as found.
    if (!MRenderUtil::exactFileTextureName(toMString(resolved), false, MString(), MString(), filePath))
        filePath = toMString(resolved);
}

void TextureShadingOverride::updateShader(MHWRender::MShaderInstance& shader,
    const MHWRender::MAttributeParameterMappingList& mappings)
{
    switch (groupOfType) {
    case Group::FileTexture:
        feedFileTexture(shader, mappings);
        return;
    case Group::TextureTransform:
        // Looked up on first need, since the resolved name exists only once Maya has built the
        // shader.
        if (modeParameter.length() == 0)
            modeParameter = resolvedName(mappings, "mode");
        if (modeParameter.length() != 0)
            (void)shader.setParameter(modeParameter, mode);
        return;
    case Group::Procedural:
        MHWRender::MPxShadingNodeOverride::updateShader(shader, mappings);
        return;
    }
}

void TextureShadingOverride::feedFileTexture(MHWRender::MShaderInstance& shader,
    const MHWRender::MAttributeParameterMappingList& mappings)
{
    if (mapParameter.length() == 0)
        mapParameter = resolvedName(mappings, "map");
    if (samplerParameter.length() == 0)
        samplerParameter = resolvedName(mappings, "textureSampler");
    if (texformParameter.length() == 0)
        texformParameter = resolvedName(mappings, "usesTovraTexform");
    // All three or nothing: with one name still unresolved the shader would be fed only in part,
    // so the whole step waits for the next update.
    if (mapParameter.length() == 0 || samplerParameter.length() == 0 || texformParameter.length() == 0)
        return;

    (void)shader.setParameter(texformParameter, usesTovraTexform);
    // One sampler state serves the override for its whole life, and the destructor gives it back.
    if (!sampler) {
        MHWRender::MSamplerStateDesc desc;
        desc.filter = MHWRender::MSamplerState::kAnisotropic;
        desc.maxAnisotropy = 16;
        sampler = MHWRender::MStateManager::acquireSamplerState(desc);
    }
    if (sampler)
        (void)shader.setParameter(samplerParameter, *sampler);

    MHWRender::MRenderer* renderer = MHWRender::MRenderer::theRenderer(true);
    MHWRender::MTextureManager* textures = renderer ? renderer->getTextureManager() : nullptr;
    if (!textures)
        return;
    MHWRender::MTexture* texture = textures->acquireTexture(filePath, MString(), 0, true, MString(), -1);
    // An empty assignment takes the previous image off the shader, so a file that cannot be loaded
    // does not go on showing the old one.
    if (!texture) {
        (void)shader.setParameter(mapParameter, MHWRender::MTextureAssignment());
        return;
    }
    // Converted once per colour-space text: the manager keeps the converted
    // pixels under the file's name for later acquisitions.
    if (filePath.length() != 0 && !nodeObject.isNull()) {
        const ox::String colorSpace = getStringAttribute(MFnDependencyNode(nodeObject), MString("colorSpace"),
            ox::String());
        const MString text = toMString(colorSpace);
        // The text is recorded before the conversion, so an image that cannot be read is not read
        // again at each update while the text stays the same.
        if (text != lastColorSpace) {
            lastColorSpace = text;
            convertTexture(*texture, colorSpace);
        }
    }
    MHWRender::MTextureAssignment assignment;
    assignment.texture = texture;
    (void)shader.setParameter(mapParameter, assignment);
    // Gives back the reference taken by acquireTexture; the shader holds its own once the
    // assignment is set. Released any earlier, the texture could be gone before it is assigned.
    textures->releaseTexture(texture);
}

// The file read again as 8-bit RGBA, converted to linear colour and uploaded.
// An image that cannot be read, or that no longer has the texture's size,
// leaves the texture as Maya loaded it.
void TextureShadingOverride::convertTexture(MHWRender::MTexture& texture, const ox::String& colorSpace)
{
    const ox::String path(filePath.asChar());
    ox::String source = colorSpace;
    // "auto" in any case asks the colour configuration to find a space in the file's name. If it
    // finds none, the extension decides below.
    if (source.toLower(true) == "auto")
        source = ox::tovra_sdk::ColorConfig::parseColorSpace(path, false);
    // Reached with an empty attribute as well as after an "auto" without result. The extension is
    // lowered first, so wall.PNG is read as sRGB and wall.exr as linear.
    if (source.isEmpty()) {
        const ox::String ext = ox::Path::ext(path, false).toLower(true);
        source = ext == "png" || ext == "jpg" || ext == "tga" || ext == "bmp" ? ox::String("sRGB")
                                                                              : ox::String("linear");
    }
    MImage image;
    unsigned int width = 0;
    unsigned int height = 0;
    if (image.readFromFile(filePath, MImage::kByte) != MS::kSuccess || image.getSize(width, height) != MS::kSuccess)
        return;
    // The buffer belongs to the image and is converted in place, so the image has to outlive the
    // upload.
    unsigned char* pixels = image.pixels();
    // The upload replaces the whole texture from this buffer and takes its extent from the
    // texture, so a smaller image would be read past its end.
    if (!pixels || width != texture.width() || height != texture.height())
        return;
    // Through the SDK's colour configuration, the one the render uses, so the
    // viewport and the render agree on a texture's colours; the image
    // library's own configuration, asked with an empty name, knows only its
    // built-in spaces and would leave every OCIO-named space unconverted.
    // A pair without a conversion leaves the pixels as they are; they are
    // uploaded all the same.
    ox::tovra_sdk::ColorConfig::transformRgba8(pixels, width, height, source, ox::String("linear"));
    (void)texture.update(pixels, false);
}

// ---- the classes -------------------------------------------------------------------------------

#define TOVRA_NO_OVERRIDE(Class, engine)

// Defines getCustomMappings for one surface class. The third argument names the attribute that
// supplies the colour, and a null there stands for "color".
#define TOVRA_DEFINE_SURFACE_OVERRIDE(Class, engine, colour)                                   \
    void Class##Shader::getCustomMappings(MHWRender::MAttributeParameterMappingList& mappings) \
    {                                                                                          \
        static const char* const colorAttribute = colour;                                      \
        appendColorMapping(mappings, Class::attribute(ox::String("vpshader")),                 \
            colorAttribute ? colorAttribute : "color");                                        \
    }

// Defines the constructor of one texture override, handing the base class what it cannot know: the
// type's description, its shared fragments, and the function that finds attributes by name.
#define TOVRA_DEFINE_SHADING_OVERRIDE(Class, engine)                                                 \
    Class##Shader::Class##Shader(const MObject& node)                                                \
        : TextureShadingOverride(node, Class::nodeTypeInfo(), fragmentsOf<Class>(), &Class::attribute) \
    {                                                                                                \
    }

// Runs the class list with one macro per kind of node: the first kind gets nothing, the second a
// colour mapping, and the last two the same constructor. A class added to the list under one of
// these kinds gets its definition here without further code.
TOVRA_NODE_CLASSES(TOVRA_NO_OVERRIDE, TOVRA_DEFINE_SURFACE_OVERRIDE, TOVRA_DEFINE_SHADING_OVERRIDE,
    TOVRA_DEFINE_SHADING_OVERRIDE)

} // namespace ox::tovra_maya::nodes
