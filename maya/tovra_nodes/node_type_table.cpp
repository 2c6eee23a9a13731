// The plug-in's node types as records: one row of data per type and the
// builders that turn a row into its type's NodeTypeInfo.
//
// A row gives the low byte of the type id, whether the type is deprecated, its
// family (which fixes the classification, the draw classification and the kind
// of viewport override) and its base types without the "tovra" prefix, direct
// bases first, then each base's own ancestors depth-first. The type ids and
// names are stored in users' scene files: they never change.

#include <cstring>
#include <string>

#include "tovra_nodes/node_classes.h"
#include "src/node_type_info.h"
#include "tovra_nodes/type_words.h"

namespace ox::tovra_maya::nodes {

namespace {

enum class Family {
    Utility,        // no override
    Surface,        // surface shader, surface shading override
    Texture,        // 2d texture, surface shading override
    TextureShading, // 2d texture, shading node override with its own fragments
    TexformShading, // texture-space transform, shading node override
};

struct NodeTypeRow {
    const char* mayaTypeName;
    unsigned int typeIdLow;
    bool deprecated;
    Family family;
    const char* baseTypes; // space-separated, without "tovra"
};

// clang-format off
const NodeTypeRow kNodeTypeRows[] = {
    {"tovraAces",                 93, false, Family::Utility,       "Tonemapping"},
    {"tovraAlbedoPass",           53, false, Family::Utility,       "RenderPass"},
    {"tovraAlphaPass",            62, false, Family::Utility,       "RenderPass"},
    {"tovraAreaLight",           120, false, Family::Utility,       "Light Procedural Geometry"},
    {"tovraBeautyPass",            1, false, Family::Utility,       "RenderPass"},
    {"tovraBeautyPassDev2",      121, true , Family::Utility,       "BeautyPass RenderPass"},
    {"tovraBeautyPassOrvaneDev", 122, true , Family::Utility,       "BeautyPass RenderPass"},
    {"tovraBevel",               109, false, Family::Utility,       ""},
    {"tovraBitmapTexture",       123, true , Family::Texture,       "Texture"},
    {"tovraBlendMaterial",        51, false, Family::Surface,       "Material"},
    {"tovraBlobSystem",          124, true , Family::Utility,       "Procedural Geometry"},
    {"tovraBox",                 125, false, Family::Utility,       "Procedural Geometry"},
    {"tovraBumpMap",               2, false, Family::TextureShading, "NormalTexture FileTexture Texture Texture3d InputImagePath InputPath Path"},
    {"tovraCamera",                3, false, Family::Utility,       ""},
    {"tovraCameraResponse",       94, false, Family::Utility,       "Tonemapping"},
    {"tovraCarPaint",            118, false, Family::Surface,       "Smart Material"},
    {"tovraCeramic",              73, true , Family::Surface,       "Smart Material"},
    {"tovraChecker",               4, false, Family::TextureShading, "Texture3d Texture"},
    {"tovraClipPlane",           126, false, Family::Utility,       "Procedural Geometry"},
    {"tovraColor",                58, false, Family::TextureShading, "Texture"},
    {"tovraColorBlend",           89, false, Family::Texture,       "Texture"},
    {"tovraColorDome",             6, false, Family::Utility,       "Environment"},
    {"tovraColorRamp",           114, false, Family::Texture,       "Texture"},
    {"tovraCompare",             115, false, Family::Utility,       "Maths"},
    {"tovraComplexIor",           66, false, Family::Texture,       "Texture InputPath Path"},
    {"tovraComplexLayer",         70, true , Family::Texture,       "Layer ComplexIor Surface Medium Texture InputPath Path"},
    {"tovraComplexMaterial",      69, true , Family::Surface,       "Substrate Surface ComplexIor Material Texture InputPath Path"},
    {"tovraComplexSheet",         71, true , Family::Surface,       "Material ComplexLayer Layer Surface Medium ComplexIor Texture InputPath Path"},
    {"tovraConductor",             8, false, Family::Surface,       "Substrate Surface Material"},
    {"tovraCylinder",            127, false, Family::Utility,       "Procedural Geometry"},
    {"tovraDateTime",              9, false, Family::Utility,       "Maths"},
    {"tovraDecimalTime",          80, false, Family::Utility,       "Maths"},
    {"tovraDielectric",           10, false, Family::Surface,       "Substrate Surface Medium Material"},
    {"tovraDir",                  59, false, Family::Utility,       ""},
    {"tovraDirectionalLight",    128, false, Family::Utility,       "Light Procedural Geometry"},
    {"tovraDisk",                 12, false, Family::Utility,       "Procedural Geometry"},
    {"tovraDisplacementMap",     101, false, Family::TextureShading, "NormalTexture FileTexture Texture Texture3d InputImagePath InputPath Path"},
    {"tovraEmitter",              14, false, Family::Surface,       "Material InputPath Path"},
    {"tovraEmitterProjector",     47, false, Family::Utility,       ""},
    {"tovraFalseColor",           95, false, Family::Utility,       "Tonemapping"},
    {"tovraFalsePass",           106, true , Family::Utility,       "RenderPass"},
    {"tovraFileTexture",          15, false, Family::TextureShading, "Texture3d InputImagePath Texture InputPath Path"},
    {"tovraFilmGrain",            97, false, Family::Utility,       "PostEffect"},
    {"tovraFilmicHable",          96, false, Family::Utility,       "Tonemapping"},
    {"tovraFilterCaustics",       16, false, Family::Utility,       ""},
    {"tovraFlakes",              116, false, Family::Texture,       "NormalTexture Texture3d Texture"},
    {"tovraGlass",                55, true , Family::Surface,       "Smart Material"},
    {"tovraGrass",               107, false, Family::Utility,       "Modifier"},
    {"tovraGrassPlane",          129, true , Family::Utility,       "Plane Procedural Geometry"},
    {"tovraGratingFilter",        11, false, Family::Utility,       "LensFilter"},
    {"tovraGrid",                 76, false, Family::TextureShading, "Texture3d Texture"},
    {"tovraGroundPlane",          77, false, Family::Utility,       "Procedural Geometry"},
    {"tovraHair",                130, true , Family::Utility,       "Modifier"},
    {"tovraIesLight",            102, false, Family::Utility,       "Light InputPath Procedural Geometry Path"},
    {"tovraImageDome",            17, false, Family::Utility,       "Environment InputImagePath InputPath Path"},
    {"tovraInputImagePath",       18, false, Family::Utility,       "InputPath Path"},
    {"tovraInputPath",            19, false, Family::Utility,       "Path"},
    {"tovraInstancer",           131, false, Family::Utility,       "Xform"},
    {"tovraInvert",               83, false, Family::Utility,       "Maths"},
    {"tovraLambert",              20, true , Family::Surface,       "Material"},
    {"tovraLayer",                21, false, Family::Utility,       "Surface Medium"},
    {"tovraLightPass",           105, false, Family::Utility,       "RenderPass"},
    {"tovraLiveLights",          104, false, Family::Utility,       ""},
    {"tovraLocation",             22, false, Family::Utility,       ""},
    {"tovraMaterialPass",         49, false, Family::Utility,       "RenderPass"},
    {"tovraMayaTexform",          23, false, Family::TexformShading, "Texform Texture"},
    {"tovraMetal",                74, true , Family::Surface,       "Smart Material"},
    {"tovraNdFilter",             24, false, Family::Utility,       "LensFilter"},
    {"tovraNoise",               110, false, Family::Texture,       "Texture3d Texture"},
    {"tovraNormalMap",            25, false, Family::TextureShading, "NormalTexture FileTexture Texture Texture3d InputImagePath InputPath Path"},
    {"tovraNormalPass",           26, false, Family::Utility,       "RenderPass"},
    {"tovraNumber",               60, false, Family::Utility,       "Maths"},
    {"tovraObjectPass",           50, false, Family::Utility,       "RenderPass"},
    {"tovraOrenNayar",            27, false, Family::Surface,       "Substrate Material"},
    {"tovraOutputImagePath",      28, false, Family::Utility,       "OutputPath Path"},
    {"tovraOutputPath",           29, false, Family::Utility,       "Path"},
    {"tovraPbr",                  84, false, Family::Surface,       "Smart Material InputImagePath InputPath Path"},
    {"tovraPercent",              92, false, Family::Utility,       "Maths"},
    {"tovraPlane",               132, false, Family::Utility,       "Procedural Geometry"},
    {"tovraPlastic",              72, true , Family::Surface,       "Smart Material"},
    {"tovraPointLight",          133, false, Family::Utility,       "Light Procedural Geometry"},
    {"tovraPolygon",             134, false, Family::Utility,       "Procedural Geometry"},
    {"tovraPolypropylene",        78, true , Family::Surface,       "Smart Material"},
    {"tovraPrincipled",           85, true , Family::Surface,       "Smart Material"},
    {"tovraQuickMaterial",        99, false, Family::Surface,       "Smart Material"},
    {"tovraRampInOut",            30, false, Family::Utility,       "Maths"},
    {"tovraRandomColor",          31, false, Family::Texture,       "Texture"},
    {"tovraRandomNumber",        108, false, Family::Utility,       "Random Maths"},
    {"tovraRegion",               52, false, Family::Utility,       ""},
    {"tovraReinhard",             64, false, Family::Utility,       "Tonemapping"},
    {"tovraRenderFlags",          57, false, Family::Utility,       ""},
    {"tovraRgbXform",             32, false, Family::TextureShading, "Texture"},
    {"tovraRibbon",              135, true , Family::Utility,       "Procedural Geometry"},
    {"tovraScalarOp",             86, false, Family::Utility,       "Maths"},
    {"tovraScalarToVector",       33, false, Family::Utility,       "Maths"},
    {"tovraScatter",              34, true , Family::Utility,       "Modifier"},
    {"tovraScattering",           35, false, Family::Utility,       ""},
    {"tovraScratches",           117, false, Family::Texture,       "NormalTexture Texture3d Texture"},
    {"tovraSensor",               36, false, Family::Utility,       ""},
    {"tovraSensorNoise",          98, false, Family::Utility,       "PostEffect"},
    {"tovraSettings",             37, false, Family::Utility,       ""},
    {"tovraShadowPass",           65, false, Family::Utility,       "RenderPass"},
    {"tovraSheet",                38, false, Family::Surface,       "Material Layer Surface Medium"},
    {"tovraSkyDome",              68, false, Family::Utility,       "Environment SolarContext Maths"},
    {"tovraSmoothNormals",        81, true , Family::Utility,       "Modifier"},
    {"tovraSpd",                  90, false, Family::Texture,       "Maths Texture"},
    {"tovraSpectrum",             39, true , Family::Utility,       ""},
    {"tovraSphere",              136, false, Family::Utility,       "Procedural Geometry"},
    {"tovraSpheres",             137, true , Family::Utility,       "Procedural Plane Geometry"},
    {"tovraSpotLight",           138, false, Family::Utility,       "Light Procedural Geometry"},
    {"tovraString",               61, false, Family::Utility,       ""},
    {"tovraSubdivision",         103, false, Family::Utility,       "Modifier"},
    {"tovraSubsurface",           79, false, Family::Surface,       "Substrate Material"},
    {"tovraSun",                  67, false, Family::Utility,       "DirectionalLight SolarContext Light Procedural Geometry Maths"},
    {"tovraTangentPass",          54, false, Family::Utility,       "RenderPass"},
    {"tovraTemperature",          91, false, Family::Texture,       "Maths Texture"},
    {"tovraTerrain",             139, true , Family::Utility,       "Plane Procedural Geometry"},
    {"tovraTexform",              40, false, Family::TexformShading, "Texture"},
    {"tovraThickLens",            41, false, Family::Utility,       "Lens"},
    {"tovraThicknessMap",         42, false, Family::Texture,       "Texture3d Texture"},
    {"tovraThinFilm",              5, false, Family::Utility,       ""},
    {"tovraThinLens",             43, false, Family::Utility,       "Lens"},
    {"tovraTimeSpan",             44, true , Family::Utility,       "Maths"},
    {"tovraTriplanar",           111, false, Family::Texture,       "Texture3d Texture"},
    {"tovraUber",                 87, false, Family::Surface,       "Smart Material"},
    {"tovraUrethane",             75, true , Family::Surface,       "Smart Material"},
    {"tovraUvPass",              113, false, Family::Utility,       "RenderPass"},
    {"tovraVectorOp",             88, false, Family::Utility,       "Maths"},
    {"tovraVectorToScalar",       45, false, Family::Utility,       "Maths"},
    {"tovraVisionTone",          119, false, Family::Utility,       "Tonemapping"},
    {"tovraVolumetricMaterial",  100, false, Family::Surface,       "Material"},
    {"tovraVoronoi",             112, false, Family::Texture,       "NormalTexture Texture3d Texture"},
    {"tovraWater",                56, true , Family::Surface,       "Smart Material"},
    {"tovraZPass",                46, false, Family::Utility,       "RenderPass"},};
// clang-format on

const NodeTypeRow* findRow(const char* mayaTypeName)
{
    for (const NodeTypeRow& row : kNodeTypeRows)
        if (std::strcmp(row.mayaTypeName, mayaTypeName) == 0)
            return &row;
    return nullptr;
}

ox::ds::Vector<MString> baseTypeList(const char* words)
{
    ox::ds::Vector<MString> list;
    forEachWord(words, [&](const ox::String& word) {
        const ox::String name = ox::String("tovra") + word;
        list.push_back(MString(name.buf()));
    });
    return list;
}

// Classification and draw classification of a type from its family. A
// deprecated type is filed under "deprecated/" in the render-node part only;
// its draw classification stays that of a current type.
void classify(NodeTypeInfo& info, const NodeTypeRow& row)
{
    const std::string name = row.mayaTypeName;
    const std::string node = std::string("rendernode/tovra/") + (row.deprecated ? "deprecated/" : "");
    std::string prefix;
    std::string draw;
    switch (row.family) {
    case Family::Utility:
        info.classification = MString((node + "utility/general/" + name).c_str());
        return;
    case Family::Surface:
        prefix = "shader/surface:" + node + "shader/surface/" + name + ":";
        draw = "drawdb/shader/surface/" + name;
        break;
    case Family::Texture:
        prefix = "texture/2d:" + node + "texture/2d/" + name + ":";
        draw = "drawdb/texture/2d/" + name;
        break;
    case Family::TextureShading:
        prefix = "texture/2d:" + node + "texture/2d/" + name + ":";
        draw = "drawdb/shader/texture/2d/" + name;
        break;
    case Family::TexformShading:
        prefix = node + "texture/2d/" + name + ":";
        draw = "drawdb/shader/texture/2d/" + name;
        break;
    }
    info.classification = MString((prefix + draw).c_str());
    info.drawClassification = MString(draw.c_str());
    info.registrantId = MString((name + "Shader").c_str());
}

NodeTypeInfo makeNodeTypeInfo(const char* mayaTypeName, const char* engineTypeName, NodeCreatorFunction creator,
    NodeInitializerFunction initializer, SurfaceOverrideCreatorFunction surfaceOverrideCreator,
    ShadingOverrideCreatorFunction shadingOverrideCreator)
{
    NodeTypeInfo info;
    const NodeTypeRow* row = findRow(mayaTypeName);
    if (!row)
        return info; // every class has its row; the tests hold the two lists together
    info.engineTypeName = MString(engineTypeName);
    info.mayaTypeName = MString(mayaTypeName);
    info.deprecated = row->deprecated;
    info.baseTypes = baseTypeList(row->baseTypes);
    fillAcceptedTypes(info);
    info.typeId = MTypeId(kTypeIdPrefix, row->typeIdLow);
    info.creator = creator;
    info.initializer = initializer;
    info.nodeType = 0;
    classify(info, *row);
    info.surfaceOverrideCreator = surfaceOverrideCreator;
    info.shadingOverrideCreator = shadingOverrideCreator;
    return info;
}

} // namespace

#define TOVRA_BUILDER(Class, engine, surfaceOverride, shadingOverride)                                        \
    NodeTypeInfo& Class::nodeTypeInfo()                                                                        \
    {                                                                                                          \
        static NodeTypeInfo info =                                                                             \
            makeNodeTypeInfo(#Class, engine, &Class::creator, &Class::initialize, surfaceOverride, shadingOverride); \
        return info;                                                                                           \
    }
#define TOVRA_NODE_BUILDER(Class, engine) TOVRA_BUILDER(Class, engine, nullptr, nullptr)
#define TOVRA_SURFACE_SHADER_BUILDER(Class, engine, colour) \
    TOVRA_BUILDER(Class, engine, &Class##Shader::creator, nullptr)
#define TOVRA_SHADING_NODE_BUILDER(Class, engine) TOVRA_BUILDER(Class, engine, nullptr, &Class##Shader::creator)

TOVRA_NODE_CLASSES(TOVRA_NODE_BUILDER, TOVRA_SURFACE_SHADER_BUILDER, TOVRA_SHADING_NODE_BUILDER,
    TOVRA_SHADING_NODE_BUILDER)

NodeTypeTable& buildNodeTypeTable()
{
    static NodeTypeTable table = [] {
        struct Pair {
            MString mayaTypeName;
            NodeTypeInfo info;
        };
        ox::ds::Vector<Pair> pairs;
#define TOVRA_PAIR(Class, ...) pairs.push_back(Pair{MString(#Class), Class::nodeTypeInfo()});
        TOVRA_NODE_CLASSES(TOVRA_PAIR, TOVRA_PAIR, TOVRA_PAIR, TOVRA_PAIR)
#undef TOVRA_PAIR
        NodeTypeTable built;
        for (const Pair& p : pairs)
            built.set(p.mayaTypeName, p.info);
        return built;
    }();
    return table;
}

} // namespace ox::tovra_maya::nodes
