// Which host node types each engine input accepts, as the records' acceptedTypes.
//
// Two tables: the inputs that take a connection, each with the type that
// declares it, and the expansions of abstract types (the type itself, then
// every type derived from it). A record gets one entry per input declared on
// its own engine type or one of its bases. Types are written without the
// "tovra" prefix of their host names; "transform" is the host's own transform
// node, which stands for the engine's xform.

#include <cstring>

#include "src/node_type_info.h"
#include "tovra_nodes/type_words.h"

namespace ox::tovra_maya::nodes {

namespace {

// Read in one place, acceptedList, where it settles whether a listed type is looked up in
// kExpansions. The same word can therefore give different lists: "Texture" on Xform's
// channels_texture (Node) brings in the whole Texture row, while on NormalMap's map (Value) it
// gives tovraTexture alone.
enum class Kind {
    Node,  // takes node connections: abstract accepted types expand to every derived type
    Value, // takes a connection in place of a value: exactly the listed types
};

// One row of the input table. The type words in declaredOn and acceptedTypes are unprefixed and
// become host names through hostTypeName; key goes into the record exactly as written here.
struct DeclaredInput {
    const char* declaredOn;
    const char* key;
    Kind kind;
    const char* acceptedTypes; // space-separated, in order
};

// Row order matters when one type matches two rows with the same key, because fillAcceptedTypes
// keeps the first. A tovraTexform record that has tovraTexture among its bases matches both of
// their uvCoord rows; these list the same type, so there the order makes no difference. A row
// meant to narrow an input of a base type has to stand above the base's row.
const DeclaredInput kDeclaredInputs[] = {
    {"SolarContext", "direction", Kind::Node, "Xform"},
    {"SolarContext", "dateTime", Kind::Node, "DateTime"},
    {"SolarContext", "location", Kind::Node, "Location"},
    {"Xform", "material", Kind::Node, "Material"},
    {"Xform", "subdivision", Kind::Node, "Subdivision"},
    {"Xform", "materials_material", Kind::Node, "Material"},
    {"Xform", "renderFlags", Kind::Node, "RenderFlags"},
    {"Xform", "children", Kind::Node, "Xform Camera Geometry"},
    {"Xform", "channels_texture", Kind::Node, "Texture Pbr"},
    {"Geometry", "modifiers", Kind::Node, "Modifier"},
    {"GroundPlane", "material", Kind::Node, "Material"},
    {"Terrain", "map", Kind::Node, "InputImagePath"},
    {"Grass", "material", Kind::Node, "Material"},
    {"Scatter", "geometry", Kind::Node, "Geometry"},
    {"Camera", "lens", Kind::Node, "Lens"},
    {"Camera", "sensor", Kind::Node, "Sensor"},
    {"Camera", "region", Kind::Node, "Region"},
    {"Lens", "filters", Kind::Node, "LensFilter"},
    {"Sensor", "tonemapping", Kind::Node, "Tonemapping"},
    {"Texform", "uvCoord", Kind::Value, "Texform"},
    {"Texture", "uvCoord", Kind::Value, "Texform"},
    {"Spd", "path", Kind::Node, "InputPath"},
    {"NormalMap", "map", Kind::Value, "Texture"},
    {"Spectrum", "fileData", Kind::Node, "InputPath"},
    {"ThinFilm", "thickness", Kind::Value, "RampInOut ThicknessMap"},
    {"Material", "normal", Kind::Value, "NormalTexture"},
    {"Material", "bevel", Kind::Node, "Bevel"},
    {"Substrate", "layer", Kind::Node, "Layer"},
    {"Surface", "thinFilm", Kind::Node, "ThinFilm"},
    {"Medium", "scattering", Kind::Node, "Scattering"},
    {"Conductor", "reflectance", Kind::Value, "Texture Maths ComplexIor"},
    {"Dielectric", "ior", Kind::Value, "ComplexIor"},
    {"Principled", "base_color", Kind::Value, "Texture Maths ComplexIor"},
    {"Principled", "transmission_ior", Kind::Value, "ComplexIor"},
    {"Uber", "base_color", Kind::Value, "Texture Maths ComplexIor"},
    {"Uber", "thinFilm_thickness", Kind::Value, "RampInOut"},
    {"Uber", "transmission_ior", Kind::Value, "ComplexIor"},
    {"Pbr", "uvCoord", Kind::Value, "Texform"},
    {"Pbr", "rgbXform", Kind::Node, "RgbXform"},
    {"Pbr", "overrides_opacity", Kind::Value, "InputImagePath FileTexture"},
    {"Pbr", "overrides_color", Kind::Value, "InputImagePath FileTexture"},
    {"Pbr", "overrides_roughness", Kind::Value, "InputImagePath FileTexture"},
    {"Pbr", "overrides_metallic", Kind::Value, "InputImagePath FileTexture"},
    {"Pbr", "overrides_specular", Kind::Value, "InputImagePath FileTexture"},
    {"Pbr", "overrides_glossiness", Kind::Value, "InputImagePath FileTexture"},
    {"Pbr", "overrides_aniso", Kind::Value, "InputImagePath FileTexture"},
    {"Pbr", "overrides_anisoRotation", Kind::Value, "InputImagePath FileTexture"},
    {"Pbr", "overrides_bump", Kind::Value, "InputImagePath BumpMap"},
    {"Pbr", "overrides_normal", Kind::Value, "InputImagePath NormalTexture"},
    {"Pbr", "overrides_displacement", Kind::Value, "InputImagePath DisplacementMap"},
    {"Pbr", "overrides_emission", Kind::Value, "InputImagePath FileTexture"},
    {"Pbr", "overrides_scattering", Kind::Value, "InputImagePath FileTexture"},
    {"Pbr", "overrides_ao", Kind::Value, "InputImagePath FileTexture"},
    {"BlendMaterial", "materials_material", Kind::Node, "Substrate Sheet QuickMaterial Principled Uber Pbr CarPaint"},
    {"QuickMaterial", "topcoat", Kind::Node, "Layer"},
    {"QuickMaterial", "glassIor", Kind::Value, "ComplexIor"},
    {"QuickMaterial", "gemIor", Kind::Value, "ComplexIor"},
    {"QuickMaterial", "liquidIor", Kind::Value, "ComplexIor"},
    {"Emitter", "projector", Kind::Node, "EmitterProjector"},
    {"Emitter", "caustics", Kind::Node, "FilterCaustics"},
    {"Emitter", "radius", Kind::Node, "RampInOut"},
    {"Glass", "ior", Kind::Value, "ComplexIor"},
    {"Water", "ior", Kind::Value, "ComplexIor"},
    {"ImageDome", "overrides_background", Kind::Node, "Environment InputImagePath"},
    {"ImageDome", "overrides_illumination", Kind::Node, "Environment InputImagePath"},
    {"ImageDome", "overrides_reflection", Kind::Node, "Environment InputImagePath"},
    {"ImageDome", "overrides_refraction", Kind::Node, "Environment InputImagePath"},
    {"RenderPass", "overridePath", Kind::Node, "OutputImagePath"},
    {"BeautyPass", "denoisedOverridePath", Kind::Node, "OutputImagePath"},
    {"LiveLights", "groups_elements", Kind::Node, "Emitter Xform Environment Sun"},
    {"LightPass", "includes", Kind::Node, "Xform Light Emitter LiveLights"},
    {"LightPass", "excludes", Kind::Node, "Xform Light Emitter LiveLights"},
    {"Settings", "noiseAndGrain", Kind::Node, "PostEffect"},
    {"Settings", "liveLights", Kind::Node, "LiveLights"},
    {"Settings", "camera", Kind::Node, "Camera"},
    {"Settings", "environment", Kind::Node, "Environment"},
    {"Settings", "sun", Kind::Node, "Sun"},
    {"Settings", "groundPlane", Kind::Node, "GroundPlane"},
    {"Settings", "beautyPass", Kind::Node, "BeautyPass"},
    {"Settings", "defaultMaterial", Kind::Node, "Material"},
    {"Settings", "overrideMaterial", Kind::Node, "Material"},
    {"Settings", "extraPasses", Kind::Node, "RenderPass"},};

// Expansion goes one level deep: the words of a row are added as they stand and are not looked up
// again. A row must therefore name indirect descendants too, as Geometry names Light and also
// AreaLight, SpotLight and the other lights.
struct Expansion {
    const char* type;
    // The Xform row differs: it opens with transform in place of its own name, so an input that
    // accepts Xform lists transform and tovraInstancer, and no tovraXform.
    const char* expansion; // space-separated, the type itself first
};

// A new derived type has to be added to the row of each ancestor that has one. DisplacementMap,
// for example, stands in the InputImagePath, InputPath and Texture rows; left out of one, it would
// be missing from Node inputs that reach it only through that ancestor.
const Expansion kExpansions[] = {
    {"BeautyPass", "BeautyPass BeautyPassOrvaneDev BeautyPassDev2"},
    {"Environment", "Environment SkyDome ImageDome ColorDome"},
    {"Geometry", "Geometry Procedural Disk ClipPlane Plane GrassPlane Light DirectionalLight AreaLight SpotLight Terrain Ribbon Sun PointLight Box GroundPlane Mesh Cylinder BlobSystem IesLight Sphere Spheres Polygon"},
    {"InputImagePath", "InputImagePath FileTexture BumpMap Pbr NormalMap ImageDome DisplacementMap"},
    {"InputPath", "InputPath InputImagePath FileTexture BumpMap Pbr ComplexIor NormalMap ImageDome Emitter ComplexMaterial ComplexLayer IesLight ComplexSheet DisplacementMap"},
    {"Layer", "Layer Sheet ComplexLayer ComplexSheet"},
    {"Lens", "Lens ThickLens ThinLens"},
    {"LensFilter", "LensFilter NdFilter GratingFilter"},
    {"Light", "Light DirectionalLight AreaLight SpotLight Sun PointLight IesLight"},
    {"Material", "Material Polypropylene Ceramic Substrate Subsurface Lambert Dielectric Pbr Principled CarPaint QuickMaterial Emitter Sheet Plastic VolumetricMaterial ComplexMaterial Conductor Glass Uber BlendMaterial ComplexSheet Water OrenNayar Metal Urethane"},
    {"Modifier", "Modifier Grass Scatter Hair SmoothNormals Subdivision"},
    {"PostEffect", "PostEffect FilmGrain SensorNoise"},
    {"RenderPass", "RenderPass MaterialPass AlbedoPass BeautyPass BeautyPassOrvaneDev ObjectPass FalsePass TangentPass BeautyPassDev2 NormalPass AlphaPass UvPass LightPass ZPass ShadowPass"},
    {"Substrate", "Substrate Subsurface Dielectric ComplexMaterial Conductor OrenNayar"},
    {"Texture", "Texture NormalTexture Texture3d FileTexture BumpMap ColorRamp Grid ComplexIor ColorBlend NormalMap Texform MayaTexform Noise RgbXform Triplanar Color Temperature Checker ComplexMaterial ComplexLayer Scratches Spd ComplexSheet Voronoi RandomColor BitmapTexture DisplacementMap Flakes ThicknessMap"},
    {"Tonemapping", "Tonemapping FilmicHable VisionTone Reinhard Aces CameraResponse FalseColor"},
    {"Xform", "transform Instancer"},};

// Host name of a type as the tables write it.
ox::String hostTypeName(const ox::String& word)
{
    // Any other word takes the prefix, so Instancer becomes tovraInstancer. The words of
    // declaredOn come here without being expanded first, so the rows declared on Xform match
    // records named tovraXform or based on it, not transform.
    if (word == "transform")
        return word;
    return ox::String("tovra") + word;
}

// Returns the row's text, a string literal that nobody frees, or null when the type has no row.
// Null is an ordinary answer, given for Camera or Sun for instance, so the caller has to test for
// it.
const char* expansionOf(const ox::String& type)
{
    for (const Expansion& e : kExpansions)
        if (type == e.type)
            return e.expansion;
    return nullptr;
}

// Looks at the record's own name and its flat list of bases, and does not follow a base to its own
// bases; an ancestor absent from baseTypes contributes no inputs. A record named tovraDielectric
// with tovraSubstrate and tovraMaterial as bases matches the rows for ior, layer, normal and
// bevel.
bool declaresInputs(const NodeTypeInfo& info, const ox::String& declaredOn)
{
    const ox::String host = hostTypeName(declaredOn);
    if (host == ox::String(info.mayaTypeName.asUTF8()))
        return true;
    for (const MString& base : info.baseTypes)
        if (host == ox::String(base.asUTF8()))
            return true;
    return false;
}

// Builds the host names one input accepts, in table order. For overrides_background on ImageDome,
// Environment brings four names and InputImagePath seven; ImageDome is in both rows and is kept
// once, at its first place, which leaves ten.
ox::StringVector acceptedList(const DeclaredInput& input)
{
    ox::StringVector list;
    const auto add = [&](const ox::String& word) {
        const ox::String name = hostTypeName(word);
        // Compared after prefixing, so the list holds each host name once. A repeated word neither
        // adds an entry nor moves the earlier one.
        if (!list.contains(name))
            list.push_back(name);
    };
    forEachWord(input.acceptedTypes, [&](const ox::String& type) {
        // A Value input skips the lookup even when the type has a row. For a Node input, null
        // means the word stands alone: materials_material on BlendMaterial accepts Sheet without
        // ComplexSheet, as Sheet has no row, while Substrate brings its five derived types along.
        const char* expansion = input.kind == Kind::Node ? expansionOf(type) : nullptr;
        if (expansion)
            forEachWord(expansion, add);
        else
            add(type);
    });
    return list;
}

} // namespace

// Reads mayaTypeName and baseTypes, so both must be filled in before the call. It only adds to
// acceptedTypes: keys already there keep their lists, which also means that a second call on the
// same record changes nothing.
void fillAcceptedTypes(NodeTypeInfo& info)
{
    for (const DeclaredInput& input : kDeclaredInputs) {
        // A type that matches no row leaves with its acceptedTypes as they came.
        if (!declaresInputs(info, ox::String(input.declaredOn)))
            continue;
        const ox::String key(input.key);
        // An input declared on several of the type's bases is one input.
        if (info.acceptedTypes.contains(key))
            continue;
        info.acceptedTypes.set(key, acceptedList(input));
    }
}

} // namespace ox::tovra_maya::nodes
