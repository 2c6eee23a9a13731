// The types of the main road: the file texture and the colour, the render
// settings, the beauty pass and the camera. Like the other groups, their
// expected tables come from the engine's definitions (definition_rows.h): a
// case gives the long names in creation order, the count of its
// attributeAffects calls, the engine inputs no attribute stands for and the
// columns that depart from the definitions on purpose, so that a host default,
// range, nice name or enumeration drifting from its definition fails here.

#include <deque>

#include "definitions/definition_rows.h"
#include "definitions/type_cases.h"

namespace ox::tovra_maya::nodes {

namespace {

using expected::Difference;
using Column = expected::Difference::Column;

// The textures follow the texture types' rules; the settings, beauty pass and
// camera those of the scene types, whose inputs feed no outputs.
enum class Family { Texture, Scene };

template <class T>
TypeCase mainRoadCase(const char* typeName, Family family, size_t affects, std::vector<const char*> creationOrder,
    std::vector<Difference> differences = {}, std::vector<const char*> engineOnly = {})
{
    static std::deque<expected::DefinitionTable> tables;
    tables.push_back(expected::tableFromDefinitions(T::nodeTypeInfo().engineTypeName.asChar(), creationOrder,
        differences, family == Family::Scene ? expected::Rules::SceneAndUtility : expected::Rules::Materials));
    TypeCase c{typeName, &T::nodeTypeInfo, &T::attribute, &T::initialize, &T::creator, &tables.back().rows,
        &tables.back().enums, nullptr, affects, {}};
    c.childrenAffect = family == Family::Texture;
    c.creationOrder = std::move(creationOrder);
    c.engineOnly = std::move(engineOnly);
    for (const Difference& d : differences)
        if (d.column == Column::Kind)
            c.ownKinds.push_back(d.longName);
    return c;
}

#define MAIN_ROAD_CASE(Class, ...) mainRoadCase<Class>(#Class, __VA_ARGS__)

} // namespace

std::vector<TypeCase> mainRoadCases()
{
    std::vector<TypeCase> cases;
    cases.push_back(MAIN_ROAD_CASE(tovraFileTexture, Family::Texture, 325,
        {"borderColor", "strictAlpha", "projection", "space", "invert", "colorSpace", "variation", "ext",
            "interpolation", "file", "uvCoord", "xform", "dir", "orientation", "outR", "outGInv", "outRInv", "outA",
            "outB", "outExt", "outAInv", "outG", "outAlphaInv", "outBInv", "outColorInv", "outAlpha", "outFile",
            "outDir", "outMax", "outAspect", "outVector", "outAverage", "outMin", "outRes", "outColorSpace",
            "outVectorInv", "outAverageInv", "outColor", "outPath"},
        inverseChannels()));
    cases.push_back(MAIN_ROAD_CASE(tovraColor, Family::Texture, 48,
        {"color", "variation", "uvCoord", "outMax", "outR", "outAverage", "outColorInv", "outColor",
            "outAverageInv", "outRInv", "outMin", "outAlpha", "outA", "outB", "outAInv", "outG", "outAlphaInv",
            "outGInv", "outBInv"},
        inverseChannels()));
    cases.push_back(MAIN_ROAD_CASE(tovraSettings, Family::Scene, 0,
        {"iprNavigation", "colorSpace", "displacement", "outputName", "priority", "iprThreads", "sun",
            "noiseAndGrain", "liveLights", "environment", "camera", "beautyPass", "iprPreview", "displayImage",
            "iprSubdivLevel", "overrideMaterial", "subdivLevel", "iprScale", "extraPasses", "threads",
            "defaultMaterial", "iprDenoise", "falseColor", "maxSubdivLevel", "bevel", "useGpu", "groundPlane",
            "outputDir"},
        {{"colorSpace", Column::Default, "Maya Display Transform", {}, {}, {},
            "the host's own display transform, which the exporter resolves, where the engine displays in sRGB"}},
        // The colour configuration is the host's, written at export; the
        // instance limits and the RGB spectra keep the engine's defaults.
        {"ocioConfig", "maxInstances", "maxInstanceNesting", "rgbSpectra"}));
    cases.push_back(MAIN_ROAD_CASE(tovraBeautyPass, Family::Scene, 0,
        {"bouncesSpecular", "denoiserTextureStrength", "colorSpace", "bouncesVolumetric", "denoisedOverridePath",
            "denoiseImage", "bouncesTransparent", "outputName", "overridePath", "causticSharpness", "filterOutliers",
            "bouncesScattering", "saveImage", "denoisedOutputName", "saveKfi", "resume", "caustics", "outputExt",
            "outputDepth", "timeLimit", "causticsComplexity", "samplesLimit", "alpha", "devRaster", "solver",
            "bouncesDiffuse", "clampGlossyInd", "targetLevel", "bouncesGlossy", "bouncesRefraction", "targetNoise"},
        beautyPassDifferences()));
    cases.push_back(MAIN_ROAD_CASE(tovraCamera, Family::Scene, 0,
        {"shutter", "pinhole", "projection", "sensor", "exposureMode", "zoom", "roll", "lens", "preset", "ev",
            "resolution", "region"}));
    return cases;
}

} // namespace ox::tovra_maya::nodes
