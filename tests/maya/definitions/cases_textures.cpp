// The texture, pattern and projection types. As with the materials, the
// expected tables come from the engine's definitions (definition_rows.h): a
// case gives the long names in creation order, the count of its
// attributeAffects calls and the columns that depart from the definitions on
// purpose.

#include <deque>

#include "definitions/definition_rows.h"
#include "definitions/type_cases.h"

namespace ox::tovra_maya::nodes {

namespace {

using expected::Difference;
using Column = expected::Difference::Column;

// Works as materialCase does and also records engineOnly, the engine names for which the node has
// no attribute. A name belongs either in creationOrder or in engineOnly: no case here lists one in
// both. When a node gains such an attribute, its name has to move from the one list to the other.
template <class T>
TypeCase textureCase(const char* typeName, SurfaceShaderOutputs* (*block)(), size_t affects,
    std::vector<const char*> creationOrder, std::vector<Difference> differences = {},
    std::vector<const char*> engineOnly = {})
{
    // The case keeps pointers to the rows and enums of its table, so the tables need a container
    // whose elements stay put as it grows and which outlives this call.
    static std::deque<expected::DefinitionTable> tables;
    tables.push_back(
        expected::tableFromDefinitions(T::nodeTypeInfo().engineTypeName.asChar(), creationOrder, differences));
    TypeCase c{typeName, &T::nodeTypeInfo, &T::attribute, &T::initialize, &T::creator, &tables.back().rows,
        &tables.back().enums, block, affects, {}};
    c.creationOrder = std::move(creationOrder);
    c.engineOnly = std::move(engineOnly);
    return c;
}

// The outputs of the image-file base that the map types do not offer: the
// host's maps give the normal outputs only.
std::vector<const char*> imageMapEngineOnly(std::vector<const char*> more = {})
{
    // "outColor" and "outNormal" are absent because the maps do offer them and list them in their
    // creation order. A type with further names passes them in: the displacement map adds
    // "outDisplacement" to these 25 and so ends up with 26.
    std::vector<const char*> out = {"tangentFrame", "outA", "outAInv", "outAlpha", "outAlphaInv", "outAspect",
        "outAverage", "outAverageInv", "outB", "outBInv", "outColorInv", "outColorSpace", "outDir", "outExt",
        "outFile", "outG", "outGInv", "outMax", "outMin", "outPath", "outR", "outRInv", "outRes", "outVector",
        "outVectorInv"};
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

// The choice between the two macros follows the list: the types with a "vpshader" attribute use
// this one and get their block, the others use TEXTURE_CASE and get null.
#define SURFACE_TEXTURE_CASE(Class, ...) textureCase<Class>(#Class, &blockOf<Class>, __VA_ARGS__)
#define TEXTURE_CASE(Class, ...) textureCase<Class>(#Class, nullptr, __VA_ARGS__)

} // namespace

// Visible outside this file because the main road's texture cases use it. Calls without an
// argument rely on a default given where the function is declared; C++ does not allow the default
// to be repeated here. The types that use it list all four inverse channels.
std::vector<Difference> inverseChannels(std::vector<Difference> more)
{
    const char* const kReason = "the host spells each inverse channel apart (\"Out G Inv\")";
    std::vector<Difference> out = {
        {"outRInv", Column::NiceName, "Out R Inv", {}, {}, {}, kReason},
        {"outGInv", Column::NiceName, "Out G Inv", {}, {}, {}, kReason},
        {"outBInv", Column::NiceName, "Out B Inv", {}, {}, {}, kReason},
        {"outAInv", Column::NiceName, "Out A Inv", {}, {}, {}, kReason},
    };
    // The extra rows come after the four common ones, so a type with one departure of its own,
    // such as tovraTemperature, ends up with five.
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

std::vector<TypeCase> textureCases()
{
    std::vector<TypeCase> cases;
    // The count can be checked by hand: four inputs (the three children of "colors" and "uvCoord")
    // times 18 outputs, plus one, gives 73. The parent "colors" does not enter the product. The
    // other types here that have a "vpshader" also come out at one more than a multiple of their
    // outputs.
    cases.push_back(SURFACE_TEXTURE_CASE(tovraColorBlend, 73,
        {"vpshader", "colors", "colors_color", "colors_opacity", "colors_blendMode", "uvCoord", "outMax", "outR",
            "outAverage", "outColorInv", "outColor", "outVector", "outVectorInv", "outAverageInv", "outRInv",
            "outMin", "outAlpha", "outA", "outB", "outAInv", "outG", "outAlphaInv", "outGInv", "outBInv"},
        inverseChannels()));
    cases.push_back(SURFACE_TEXTURE_CASE(tovraColorRamp, 81,
        {"vpshader", "stops", "stops_color", "stops_position", "mode", "value", "uvCoord", "outMax", "outR",
            "outAverage", "outColorInv", "outColor", "outAverageInv", "outRInv", "outMin", "outAlpha", "outA",
            "outB", "outAInv", "outG", "outAlphaInv", "outGInv", "outBInv"},
        inverseChannels()));
    // Without "vpshader" the count is a plain product: 7 × 16 = 112. The list has eight inputs,
    // one more than the factor. The grid below shows the same pattern, with nine inputs and 8 × 16
    // = 128.
    cases.push_back(TEXTURE_CASE(tovraChecker, 112,
        {"projection", "space", "invert", "uvCoord", "color1", "color2", "blur", "xform", "outMax", "outR",
            "outAverageInv", "outColorInv", "outA", "outAverage", "outRInv", "outMin", "outAlpha", "outColor",
            "outB", "outAInv", "outG", "outAlphaInv", "outGInv", "outBInv"},
        inverseChannels()));
    cases.push_back(TEXTURE_CASE(tovraGrid, 128,
        {"count", "projection", "space", "color", "invert", "thickness", "background", "uvCoord", "xform",
            "outMax", "outR", "outAverageInv", "outColorInv", "outA", "outAverage", "outRInv", "outMin",
            "outAlpha", "outColor", "outB", "outAInv", "outG", "outAlphaInv", "outGInv", "outBInv"},
        inverseChannels()));
    // The empty braces stand for the differences, which have to be given to reach the engineOnly
    // parameter behind them. With just two outputs the count stays small: 16 × 2 = 32.
    cases.push_back(TEXTURE_CASE(tovraBumpMap, 32,
        {"borderColor", "map", "strictAlpha", "strength", "projection", "normal", "orientation", "invert",
            "colorSpace", "space", "variation", "xform", "ext", "file", "uvCoord", "dir", "interpolation",
            "outColor", "outNormal"},
        {}, imageMapEngineOnly()));
    cases.push_back(TEXTURE_CASE(tovraDisplacementMap, 34,
        {"borderColor", "map", "strictAlpha", "projection", "space", "orientation", "invert", "colorSpace",
            "variation", "height", "ext", "mode", "file", "offset", "uvCoord", "xform", "dir", "interpolation",
            "outColor", "outNormal"},
        {}, imageMapEngineOnly({"outDisplacement"})));
    // Takes its differences from the material cases, so a change to the preset labels there
    // reaches this type and tovraComplexLayer too. The seven inputs after "vpshader" and the 24
    // outputs give 7 × 24 + 1 = 169.
    cases.push_back(SURFACE_TEXTURE_CASE(tovraComplexIor, 169,
        {"vpshader", "data", "ignoreK", "ext", "file", "uvCoord", "type", "dir", "outHaveTabulatedData",
            "outGInv", "outRInv", "outR", "outA", "outB", "outExt", "outAInv", "outG", "outAlphaInv", "outBInv",
            "outIrcCols", "outColorInv", "outTCCols", "outAlpha", "outFile", "outDir", "outMax", "outErcCols",
            "outAverage", "outMin", "outAverageInv", "outColor", "outPath"},
        complexIndexDifferences()));
    {
        // Kept in a local first, because textureCase has no parameter for blockOutput and the
        // member has to be set before the case goes into the list.
        TypeCase flakes = SURFACE_TEXTURE_CASE(tovraFlakes, 17,
            {"vpshader", "deviation", "projection", "space", "density", "variation", "uvCoord", "size",
                "dimension", "xform", "outColor", "outNormal"},
            {},
            // The flakes offer the normal outputs, not the texture base's
            // colour channels.
            {"tangentFrame", "outA", "outAInv", "outAlpha", "outAlphaInv", "outAverage", "outAverageInv", "outB",
                "outBInv", "outColorInv", "outG", "outGInv", "outMax", "outMin", "outR", "outRInv"});
        // The type has both "outColor" and "outNormal", and its block goes with the normal. Moving
        // the case afterwards leaves its table pointers valid, as they point into the static
        // container and not into the case.
        flakes.blockOutput = "outNormal";
        cases.push_back(std::move(flakes));
    }
    cases.push_back(SURFACE_TEXTURE_CASE(tovraBitmapTexture, 77,
        {"vpshader", "borderColor", "colorSpace", "xRes", "uvCoord", "yRes", "interpolation", "outMax",
            "outAlpha", "outR", "outAverage", "outColorInv", "outColor", "outVector", "outVectorInv",
            "outAverageInv", "outRInv", "outMin", "outRes", "outA", "outB", "outAInv", "outG", "outAlphaInv",
            "outGInv", "outBInv"},
        inverseChannels(),
        // The pixels are exported from the image the node holds, not set
        // as attributes.
        {"ldrRgb", "ldrRgba", "hdrRgb", "hdrRgba"}));
    cases.push_back(SURFACE_TEXTURE_CASE(tovraComplexLayer, 409,
        {"vpshader", "transmittance", "depth", "thinFilm", "data", "multiScattering", "uvCoord", "ior", "ignoreK",
            "thickness", "scatteringRadius", "ext", "dir", "surfaceOpacity", "file", "mediumOpacity", "rotation",
            "roughness", "type", "anisotropy", "scattering", "outHaveTabulatedData", "outGInv", "outRInv", "outR",
            "outA", "outB", "outExt", "outAInv", "outG", "outAlphaInv", "outBInv", "outIrcCols", "outColorInv",
            "outTCCols", "outAlpha", "outFile", "outDir", "outMax", "outErcCols", "outAverage", "outMin",
            "outAverageInv", "outColor", "outPath"},
        complexIndexDifferences()));
    // "outValue" is an attribute of this node and so stands in its creation order, while
    // tovraVoronoi below has it among the engine-only names. Its 19 outputs give 9 × 19 + 1 = 172.
    cases.push_back(SURFACE_TEXTURE_CASE(tovraNoise, 172,
        {"vpshader", "scale", "octaves", "projection", "space", "offset", "lacunarity", "range", "amplitude",
            "uvCoord", "persistence", "xform", "outMax", "outR", "outAverageInv", "outColorInv", "outG", "outA",
            "outVector", "outVectorInv", "outAverage", "outRInv", "outMin", "outAlpha", "outColor", "outB",
            "outAInv", "outValue", "outAlphaInv", "outGInv", "outBInv"},
        inverseChannels()));
    cases.push_back(TEXTURE_CASE(tovraNormalMap, 38,
        {"borderColor", "map", "strictAlpha", "strength", "projection", "fullRangeBlue", "normal", "orientation",
            "invert", "colorSpace", "space", "variation", "flipGreen", "ext", "interpolation", "file", "uvCoord",
            "flipRed", "dir", "xform", "outColor", "outNormal"},
        {}, imageMapEngineOnly()));
    cases.push_back(TEXTURE_CASE(tovraMayaTexform, 323,
        {"mirrorU", "mirrorV", "translateFrame", "wrapU", "center", "rotateFrame", "flipV", "wrapV", "stagger",
            "repeat", "mode", "coverage", "offset", "uvCoord", "autoAspect", "rotate", "flipU", "outMax", "outAlpha",
            "outR", "outAverageInv", "outU", "outV", "outA", "outAverage", "outRInv", "outMin", "outUV", "outColor",
            "outB", "outAInv", "outG", "outAlphaInv", "outGInv", "outBInv", "outColorInv"},
        inverseChannels()));
    cases.push_back(TEXTURE_CASE(tovraRgbXform, 162,
        {"map", "saturation", "brightness", "max", "invert", "min", "hue", "uvCoord", "contrast", "outMax", "outR",
            "outAverage", "outColorInv", "outColor", "outVector", "outVectorInv", "outAverageInv", "outRInv",
            "outMin", "outAlpha", "outA", "outB", "outAInv", "outG", "outAlphaInv", "outGInv", "outBInv"},
        inverseChannels()));
    cases.push_back(SURFACE_TEXTURE_CASE(tovraRandomColor, 17,
        {"vpshader", "uvCoord", "outMax", "outR", "outAverage", "outColorInv", "outColor", "outAverageInv",
            "outRInv", "outMin", "outAlpha", "outA", "outB", "outAInv", "outG", "outAlphaInv", "outGInv",
            "outBInv"},
        inverseChannels()));
    // Three inputs fewer than tovraMayaTexform, which also has "translateFrame", "rotateFrame" and
    // "coverage". Both have 19 outputs, so the counts are 14 × 19 = 266 here and 17 × 19 = 323
    // there: each input that feeds all outputs is worth 19 calls.
    cases.push_back(TEXTURE_CASE(tovraTexform, 266,
        {"mirrorU", "mirrorV", "repeat", "wrapU", "center", "wrapV", "flipV", "flipU", "stagger", "rotate", "mode",
            "offset", "uvCoord", "autoAspect", "outMax", "outAlpha", "outR", "outAverage", "outU", "outV",
            "outColor", "outAverageInv", "outRInv", "outMin", "outUV", "outA", "outB", "outAInv", "outG",
            "outAlphaInv", "outGInv", "outBInv", "outColorInv"},
        inverseChannels()));
    // "outThickness" is a seventeenth output beside the usual sixteen, which makes the count 6 ×
    // 17 + 1 = 103.
    cases.push_back(SURFACE_TEXTURE_CASE(tovraThicknessMap, 103,
        {"vpshader", "map", "projection", "space", "max", "min", "uvCoord", "xform", "outMax", "outR",
            "outAverageInv", "outColorInv", "outA", "outAverage", "outRInv", "outThickness", "outAlpha", "outColor",
            "outB", "outMin", "outG", "outAlphaInv", "outGInv", "outBInv", "outAInv"},
        inverseChannels()));
    cases.push_back(SURFACE_TEXTURE_CASE(tovraTriplanar, 127,
        {"vpshader", "projection", "yAxis", "space", "zAxis", "xAxis", "uvCoord", "blend", "xform", "outMax", "outR",
            "outAverageInv", "outColorInv", "outA", "outVector", "outVectorInv", "outAverage", "outRInv", "outMin",
            "outAlpha", "outColor", "outB", "outAInv", "outG", "outAlphaInv", "outGInv", "outBInv"},
        inverseChannels()));
    {
        // The type has 17 inputs after "vpshader" and two outputs, and the count is 16 × 2 + 1 =
        // 33. The scratches below follow the same pattern with ten inputs: 9 × 2 + 1 = 19.
        TypeCase voronoi = SURFACE_TEXTURE_CASE(tovraVoronoi, 33,
            {"vpshader", "deviation", "saturation", "scale", "jitter", "projection", "brightness", "max", "invert",
                "min", "space", "chromatic", "smoothness", "mode", "uvCoord", "dimension", "contrast", "xform",
                "outColor", "outNormal"},
            {},
            // The cells offer the normal outputs only.
            {"tangentFrame", "outA", "outAInv", "outAlpha", "outAlphaInv", "outAverage", "outAverageInv", "outB",
                "outBInv", "outColorInv", "outG", "outGInv", "outMax", "outMin", "outR", "outRInv", "outValue",
                "outVector", "outVectorInv"});
        voronoi.blockOutput = "outNormal";
        cases.push_back(std::move(voronoi));
    }
    {
        TypeCase scratches = SURFACE_TEXTURE_CASE(tovraScratches, 19,
            {"vpshader", "scale", "projection", "space", "anisotropy", "depth", "width", "uvCoord", "rotation",
                "dimension", "xform", "outColor", "outNormal"},
            {},
            // The scratches offer the normal outputs only.
            {"tangentFrame", "outA", "outAInv", "outAlpha", "outAlphaInv", "outAverage", "outAverageInv", "outB",
                "outBInv", "outColorInv", "outG", "outGInv", "outMax", "outMin", "outR", "outRInv"});
        scratches.blockOutput = "outNormal";
        cases.push_back(std::move(scratches));
    }
    cases.push_back(SURFACE_TEXTURE_CASE(tovraSpd, 52,
        {"vpshader", "path", "type", "data", "uvCoord", "outMax", "outR", "outAverage", "outColorInv", "outColor",
            "outAverageInv", "outRInv", "outMin", "outAlpha", "outA", "outB", "outAInv", "outG", "outUnit",
            "outAlphaInv", "outGInv", "outBInv"},
        inverseChannels({{"type", Column::Enumeration, nullptr, {},
            {},
            {"Path", "Data", "Arri Compact 125W", "Arri D51 1200W", "Arri Daylight 1200W",
                "Arri Daylight 2500W @ min", "Arri Daylight 2500W @ max", "Arri M40 2500W 18\u00b0 @ min",
                "Arri M40 2500W 18\u00b0 @ max", "Arri M40 2500W 52\u00b0 @ min", "Arri M40 2500W 52\u00b0 @ max",
                "Arri LoCaster 3200K @ 100%", "Arri LoCaster 3200K @ 50%", "Arri LoCaster 6500K @ 100%",
                "Arri LoCaster 6500K @ 50%", "Arri L5-C 3200K", "Arri L5-C 6500K", "Arri L7-C 3200K",
                "Arri L7-C 6500K", "Arri 650 Plus", "Arri 1000 Plus", "Arri 2000 Plus",
                "Bron Kobold 4x40W @ 35W no ec", "Bron Kobold 4x40W @ 35W w/ec", "Bron Kobold 4x40W @ 55W no ec",
                "Bron Kobold 4x40W @ 55W w/ec", "Bron Kobold DLF 575 @ min", "Bron Kobold DLF 575 @ max",
                "Dedolight Aspherics 2 3200K", "Dedolight Aspherics 2 3400K", "Kino Flo KF32 4' no ec",
                "Kino Flo KF32 4' w/ec", "Kino Flo KF55 4' no ec", "Kino Flo KF55 4' w/ec"},
            "the host spells the LoCaster lamps as their maker does"}}),
        {"outSpectrum"}));
    // Here the extra row changes a nice name and not an enumeration, so the text slot holds
    // "Value" and the lists stay empty. Two inputs after "vpshader" and 16 outputs give 2 × 16 + 1
    // = 33.
    cases.push_back(SURFACE_TEXTURE_CASE(tovraTemperature, 33,
        {"vpshader", "value", "uvCoord", "outMax", "outR", "outAverage", "outColorInv", "outColor",
            "outAverageInv", "outRInv", "outMin", "outAlpha", "outA", "outB", "outAInv", "outG", "outAlphaInv",
            "outGInv", "outBInv"},
        inverseChannels({{"value", Column::NiceName, "Value", {}, {}, {},
            "the host names the temperature by the attribute, the definition by what it holds"}}),
        {"outSpectrum"}));
    return cases;
}

} // namespace ox::tovra_maya::nodes
