// The material types and the auxiliary nodes they connect to. Their expected
// tables come from the engine's definitions (definition_rows.h): a case gives
// only the long names in creation order, the count of its attributeAffects
// calls and the columns that depart from the definitions on purpose.

#include <deque>

#include "definitions/definition_rows.h"
#include "definitions/type_cases.h"

namespace ox::tovra_maya::nodes {

namespace {

using expected::Difference;
using Column = expected::Difference::Column;

// Builds the expected side of one case from the engine's definitions and pairs it with the node
// class's own functions. The table is looked up by the engine type name that T reports, while
// typeName is only the class name spelled out by the macros below. It leaves ownKinds unfilled,
// which fits the differences used here: none of them touches the Kind column. A difference in that
// column would need the loop that passCase has.
template <class T>
TypeCase materialCase(const char* typeName, SurfaceShaderOutputs* (*block)(), size_t affects,
    std::vector<const char*> creationOrder, std::vector<Difference> differences = {})
{
    // The returned case holds pointers into this container, so a table must neither move nor die
    // while a case is in use. A deque keeps references to its elements valid on push_back, which a
    // vector would not, and static storage outlives the call. Each T has a container of its own,
    // and building the same case twice adds a second table without disturbing the first.
    static std::deque<expected::DefinitionTable> tables;
    // The rules argument is left out, so the default from the function's declaration applies. The
    // main road's helper passes its rules explicitly, as it serves two families.
    tables.push_back(
        expected::tableFromDefinitions(T::nodeTypeInfo().engineTypeName.asChar(), creationOrder, differences));
    // The braces fill the members by position, so this list has to follow the member order of
    // TypeCase. Both pointers are taken from back(), the table pushed just above; nothing may be
    // pushed between the two statements. A null block marks a type without the surface shader
    // outputs.
    TypeCase c{typeName, &T::nodeTypeInfo, &T::attribute, &T::initialize, &T::creator, &tables.back().rows,
        &tables.back().enums, block, affects, {}};
    // The move has to come after the table is built, since tableFromDefinitions reads the same
    // list and a moved-from vector can no longer be relied on for its contents.
    c.creationOrder = std::move(creationOrder);
    return c;
}

} // namespace

// The complex-index types keep the attributes their host scene files were
// written with, where the definitions have since moved on.
std::vector<Difference> complexIndexDifferences()
{
    // The function stands outside the unnamed namespaces because the texture cases call it too,
    // for the complex index and the complex layer. The reasons are string literals, so pointers to
    // them stay valid after the return.
    const char* const kIndexFileReason =
        "the host offers the index-file extensions the type reads, the definition the path base's whole list";
    const char* const kPresetReason = "the definition gives no labels; the host names each preset with its family";
    const char* const kInverseReason = "the host spells each inverse channel apart (\"Out G Inv\")";
    // Each row names an attribute, the column that departs, a text value, numbers, enumeration
    // keys, enumeration labels and the reason; the slots a column has no use for stay null or
    // empty. For "ext" the keys and the labels are the same four strings. For "type" the keys stay
    // empty and only the labels are given, so their order is all that ties a label to its preset.
    // The four inverse-channel rows repeat those of inverseChannels() in the texture cases, so a
    // new spelling has to go into both.
    return {
        {"ext", Column::Enumeration, nullptr, {}, {".yml", ".ior", ".txt", "*"}, {".yml", ".ior", ".txt", "*"},
            kIndexFileReason},
        {"type", Column::Enumeration, nullptr, {}, {},
            {"Use Path", "Use Data", "Metal - Aluminum", "Metal - Brass", "Metal - Copper", "Metal - Gold",
                "Metal - Iron", "Metal - Lead", "Metal - Mercury", "Metal - Platinum", "Metal - Silver",
                "Metal - Titanium", "Glass - N-BK 7 Optical (crown)", "Glass - N-BAF10 Optical (flint)",
                "Glass - Soda-lime (green)", "Glass - Soda-lime (clear)", "Glass - Soda-lime (grey)",
                "Glass - Soda-lime (bronze)", "Liquid - Water", "Liquid - Acetone", "Liquid - Benzene",
                "Plastic - Cellulose", "Plastic - NAS-21", "Plastic - Optorez 1330", "Plastic - PMMA",
                "Plastic - Polycarbonate", "Plastic - Polystyrene", "Plastic - PVP", "Plastic - Zeonex E48R",
                "Crystal - Diamond", "Crystal - Germanium", "Crystal - Ice", "Crystal - Quartz", "Crystal - Salt",
                "Crystal - Sapphire", "Crystal - Silicon", "Soot - Acetylene", "Soot - Diesel", "Soot - Propane"},
            kPresetReason},
        {"outRInv", Column::NiceName, "Out R Inv", {}, {}, {}, kInverseReason},
        {"outGInv", Column::NiceName, "Out G Inv", {}, {}, {}, kInverseReason},
        {"outBInv", Column::NiceName, "Out B Inv", {}, {}, {}, kInverseReason},
        {"outAInv", Column::NiceName, "Out A Inv", {}, {}, {}, kInverseReason},
    };
}

namespace {

// One token yields both the template argument and the type name, so the two cannot drift apart.
// The macro has to be variadic: the preprocessor does not treat braces as grouping, so each comma
// in a name list starts a new macro argument, and __VA_ARGS__ puts the list together again. Types
// built this way have "vpshader" first in their list and an "outColor".
#define MATERIAL_CASE(Class, ...) materialCase<Class>(#Class, &blockOf<Class>, __VA_ARGS__)
// For nodes that other materials connect to. Their lists hold neither "vpshader" nor "outColor",
// so there is no block to hand over.
#define AUXILIARY_CASE(Class, ...) materialCase<Class>(#Class, nullptr, __VA_ARGS__)

} // namespace

// The order of names within a list is part of the expectation: it is the order in which the node
// creates its attributes, inputs before outputs and a compound parent before its children. Sorting
// or regrouping a list changes what is tested.
std::vector<TypeCase> materialCases()
{
    std::vector<TypeCase> cases;
    // The children of a compound are written as parent, underscore, child, as in
    // "overrides_opacity", and follow their parent. This list has 36 inputs and 20 outputs, and
    // the count is 30 × 20 + 1 = 601. A new output that the inputs feed therefore raises the count
    // by many calls, not by one.
    cases.push_back(MATERIAL_CASE(tovraPbr, 601,
        {"vpshader", "normalFlipRed", "projection", "specularity", "file", "id", "borderColor", "space", "priority",
            "uvCoord", "interpolation", "opacity", "normal", "normalStrength", "variation", "normalFlipGreen",
            "xform", "bevel", "overrides", "overrides_opacity", "overrides_aniso", "overrides_normal",
            "overrides_color", "overrides_displacement", "overrides_ao", "overrides_metallic",
            "overrides_glossiness", "overrides_bump", "overrides_anisoRotation", "overrides_emission",
            "overrides_specular", "overrides_roughness", "overrides_scattering", "rgbXform", "ext", "dir",
            "outOpacityPath", "outMetallicPath", "outGlossinessPath", "outAnisoRotationPath", "outAoPath",
            "outSpecularPath", "outScatteringPath", "outFile", "outColorPath", "outAnisoPath", "outExt", "outDir",
            "outColor", "outEmissionPath", "outBumpPath", "outPath", "outDisplacementPath", "outNormalPath",
            "outSummary", "outRoughnessPath"}));
    // The list has 47 inputs and one output, yet only 39 calls are expected, so at least eight
    // inputs have no call of their own. Six of the 47 are compound parents. The count therefore
    // has to be worked out from the node's calls, not from the length of the list.
    cases.push_back(MATERIAL_CASE(tovraUber, 39,
        {"vpshader", "opacity", "bevel", "normal", "transmission", "transmission_abbe", "transmission_weight",
            "transmission_color", "transmission_anisotropy", "transmission_ior", "transmission_roughness",
            "transmission_dispersion", "transmission_depth", "transmission_rotation", "thinFilm",
            "thinFilm_applyTo", "thinFilm_ior", "thinFilm_thickness", "priority", "subsurface", "subsurface_color",
            "subsurface_anisotropy", "subsurface_scale", "subsurface_radius", "subsurface_weight", "base",
            "base_weight", "base_metallicRoughness", "base_color", "base_anisotropy", "base_metallic",
            "base_diffuseRoughness", "base_rotation", "specular", "specular_anisotropy", "specular_ior",
            "specular_rotation", "specular_weight", "specular_roughness", "id", "thinMedium",
            "thinMedium_substrate", "thinMedium_weight", "thinMedium_color", "thinMedium_anisotropy",
            "thinMedium_scattering", "thinMedium_albedo", "outColor"}));
    // A count of zero goes with a list without outputs: there is nothing an input could affect.
    // The same holds for the three auxiliary nodes that follow.
    cases.push_back(AUXILIARY_CASE(tovraLayer, 0,
        {"transmittance", "mediumOpacity", "multiScattering", "ior", "surfaceOpacity", "thinFilm",
            "scatteringRadius", "depth", "rotation", "roughness", "scattering", "anisotropy"}));
    cases.push_back(AUXILIARY_CASE(tovraBevel, 0, {"interaction", "radius", "samples"}));
    cases.push_back(AUXILIARY_CASE(tovraScattering, 0, {"color", "anisotropy", "albedo"}));
    cases.push_back(AUXILIARY_CASE(tovraThinFilm, 0, {"ior", "thickness"}));
    cases.push_back(MATERIAL_CASE(tovraDielectric, 13,
        {"vpshader", "transmittance", "opacity", "abbe", "bevel", "autoBoolean", "anisotropy", "normal", "ior",
            "layer", "thinFilm", "priority", "depth", "scatteringRadius", "rotation", "roughness", "scattering", "id",
            "dispersion", "outColor"}));
    cases.push_back(MATERIAL_CASE(tovraConductor, 8,
        {"vpshader", "opacity", "reflectance", "layer", "normal", "anisotropy", "thinFilm", "priority", "rotation",
            "roughness", "id", "bevel", "outColor"}));
    // No differences are passed, so the enumeration of "type" has to match the definition as it
    // stands, unlike the "type" of the complex-index materials below.
    cases.push_back(MATERIAL_CASE(tovraMetal, 7,
        {"vpshader", "opacity", "bevel", "normal", "color", "roughness", "priority", "type", "id", "outColor"}));
    cases.push_back(MATERIAL_CASE(tovraEmitter, 71,
        {"vpshader", "opacity", "bevel", "projector", "efficacy", "normal", "color", "energy", "caustics", "falloff",
            "diffuse", "priority", "ext", "specular", "radius", "unit", "file", "illumination", "id", "dir",
            "outColor", "outExt", "outDir", "outPath", "outFile"}));
    cases.push_back(MATERIAL_CASE(tovraSubsurface, 8,
        {"vpshader", "opacity", "bevel", "layer", "scale", "normal", "color", "anisotropy", "priority", "radius", "id",
            "outColor"}));
    cases.push_back(MATERIAL_CASE(tovraVolumetricMaterial, 9,
        {"vpshader", "opacity", "bevel", "normal", "anisotropy", "absorptionColor", "absorptionDensity", "priority",
            "scatteringDensity", "scatteringColor", "id", "outColor"}));
    cases.push_back(MATERIAL_CASE(tovraSheet, 13,
        {"vpshader", "opacity", "bevel", "normal", "mediumOpacity", "multiScattering", "ior", "transmittance",
            "roughness", "priority", "depth", "surfaceOpacity", "id", "scatteringRadius", "rotation", "thinFilm",
            "scattering", "anisotropy", "outColor"}));
    cases.push_back(MATERIAL_CASE(tovraOrenNayar, 6,
        {"vpshader", "opacity", "reflectance", "layer", "normal", "priority", "gd", "id", "bevel", "outColor"}));
    // Seven inputs and one output with 5 calls: at least two of the inputs feed nothing.
    // tovraOrenNayar lists two more inputs, "layer" and "gd", but has just one more call.
    cases.push_back(MATERIAL_CASE(tovraLambert, 5,
        {"vpshader", "opacity", "reflectance", "normal", "priority", "id", "bevel", "outColor"}));
    cases.push_back(MATERIAL_CASE(tovraBlendMaterial, 6,
        {"vpshader", "opacity", "bevel", "normal", "priority", "materials", "materials_opacity", "materials_material",
            "mixing", "id", "outColor"}));
    cases.push_back(MATERIAL_CASE(tovraCarPaint, 19,
        {"vpshader", "opacity", "bevel", "metallic", "normal", "color", "candy", "roughness", "priority", "flakes",
            "flakes_deviation", "flakes_density", "flakes_strength", "flakes_size", "scratches", "scratches_width",
            "scratches_depth", "scratches_size", "orangePeel", "orangePeel_randomness", "orangePeel_strength",
            "orangePeel_smoothness", "orangePeel_size", "id", "outColor"}));
    cases.push_back(MATERIAL_CASE(tovraQuickMaterial, 24,
        {"vpshader", "leafHue", "leafSaturation", "color", "translucence", "id", "specularity", "archGlassIor",
            "metalAnisotropy", "gemIor", "roughness", "priority", "glassDepth", "archGlassFilmColor", "type",
            "opacity", "gemType", "emitterUnit", "normal", "topcoat", "archGlassFilmWeight", "bevel", "glassIor",
            "liquidIor", "metalRotation", "liquidDepth", "emitterEnergy", "outColor"}));
    cases.push_back(MATERIAL_CASE(tovraPrincipled, 21,
        {"vpshader", "opacity", "bevel", "normal", "transmission", "transmission_color", "transmission_depth",
            "transmission_ior", "transmission_weight", "transmission_roughness", "priority", "subsurface",
            "subsurface_color", "subsurface_anisotropy", "subsurface_scale", "subsurface_radius", "subsurface_weight",
            "base", "base_color", "base_metallicRoughness", "base_weight", "base_metallic", "specular",
            "specular_ior", "specular_weight", "specular_roughness", "id", "outColor"}));
    cases.push_back(MATERIAL_CASE(tovraGlass, 7,
        {"vpshader", "opacity", "bevel", "normal", "color", "ior", "roughness", "priority", "id", "outColor"}));
    cases.push_back(MATERIAL_CASE(tovraWater, 6,
        {"vpshader", "opacity", "bevel", "normal", "color", "ior", "priority", "id", "outColor"}));
    cases.push_back(MATERIAL_CASE(tovraPlastic, 7,
        {"vpshader", "opacity", "bevel", "specularity", "normal", "color", "roughness", "priority", "id", "outColor"}));
    cases.push_back(MATERIAL_CASE(tovraPolypropylene, 7,
        {"vpshader", "opacity", "bevel", "normal", "color", "roughness", "priority", "transparency", "id",
            "outColor"}));
    cases.push_back(MATERIAL_CASE(tovraUrethane, 7,
        {"vpshader", "opacity", "bevel", "normal", "color", "translucence", "priority", "roughness", "id",
            "outColor"}));
    cases.push_back(MATERIAL_CASE(tovraCeramic, 7,
        {"vpshader", "opacity", "bevel", "specularity", "normal", "color", "roughness", "priority", "id", "outColor"}));
    // The shared differences name "ext", "type" and the four inverse channels, and each list they
    // are used with holds all six. Dropping one of these attributes from a list means dropping its
    // row as well. The list has 24 outputs, and 337 is 14 × 24 + 1; tovraComplexSheet below has
    // the same 24 and reaches 20 × 24 + 1 = 481.
    cases.push_back(MATERIAL_CASE(tovraComplexMaterial, 337,
        {"vpshader", "opacity", "bevel", "layer", "normal", "data", "anisotropy", "ignoreK", "thinFilm", "dispersion",
            "ext", "file", "uvCoord", "rotation", "roughness", "type", "id", "dir", "priority", "outHaveTabulatedData",
            "outGInv", "outRInv", "outR", "outA", "outB", "outExt", "outAInv", "outG", "outAlphaInv", "outBInv",
            "outIrcCols", "outColorInv", "outTCCols", "outAlpha", "outFile", "outDir", "outMax", "outErcCols",
            "outAverage", "outMin", "outAverageInv", "outColor", "outPath"},
        complexIndexDifferences()));
    cases.push_back(MATERIAL_CASE(tovraComplexSheet, 481,
        {"vpshader", "transmittance", "file", "thickness", "scattering", "id", "ext", "ignoreK", "thinFilm",
            "priority", "uvCoord", "type", "opacity", "normal", "ior", "roughness", "rotation", "data", "bevel",
            "mediumOpacity", "multiScattering", "surfaceOpacity", "scatteringRadius", "depth", "anisotropy", "dir",
            "outHaveTabulatedData", "outGInv", "outRInv", "outR", "outA", "outB", "outExt", "outAInv", "outG",
            "outAlphaInv", "outBInv", "outIrcCols", "outColorInv", "outTCCols", "outAlpha", "outFile", "outDir",
            "outMax", "outErcCols", "outAverage", "outMin", "outAverageInv", "outColor", "outPath"},
        complexIndexDifferences()));
    return cases;
}

} // namespace ox::tovra_maya::nodes
