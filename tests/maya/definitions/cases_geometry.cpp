// The geometry and utility types (path, text, spectrum, maths and value
// nodes). The geometry types: procedural shapes, the ground plane, grass, instancer and
// scatter, hair, ribbon and terrain, and the subdivision and smooth-normals
// modifiers. As for the materials, their rows come from the engine's
// definitions by the scene and utility types' rules; a case gives the long
// names in creation order and the columns that depart from the definitions.

#include <deque>
#include <iterator>

#include "definitions/definition_rows.h"
#include "definitions/type_cases.h"

namespace ox::tovra_maya::nodes {

namespace {

using expected::Difference;
using Column = expected::Difference::Column;

// Unlike cameraCase and lightCase, this collects no own kinds, so a Kind entry in differences
// would reach the table but not ownKinds. The count comes last and defaults to 0, so a case with a
// count but no differences must write {} before it.
template <class T>
TypeCase geometryCase(const char* typeName, std::vector<const char*> creationOrder,
    std::vector<Difference> differences = {}, size_t affects = 0)
{
    // A static local belongs to its own instantiation, so each class T has a separate deque. It
    // keeps the tables alive after the return, and adding one does not move the earlier ones that
    // cases already point into.
    static std::deque<expected::DefinitionTable> tables;
    tables.push_back(expected::tableFromDefinitions(T::nodeTypeInfo().engineTypeName.asChar(), creationOrder,
        differences, expected::Rules::SceneAndUtility));
    // tables.back() is the table just pushed, so these two addresses can be taken only after the
    // push_back above.
    TypeCase c{typeName, &T::nodeTypeInfo, &T::attribute, &T::initialize, &T::creator, &tables.back().rows,
        &tables.back().enums, nullptr, affects, {}};
    c.childrenAffect = false;
    // Must come after tableFromDefinitions, which reads the same list; moving it sooner would
    // leave that call without the names.
    c.creationOrder = std::move(creationOrder);
    return c;
}

// The arguments after the class stand in geometryCase's order: names, differences, count.
#define GEOMETRY_CASE(Class, ...) geometryCase<Class>(#Class, __VA_ARGS__)

} // namespace

std::vector<TypeCase> geometryCases()
{
    std::vector<TypeCase> cases;
    cases.push_back(GEOMETRY_CASE(tovraBox, {"topFace", "modifiers", "rounding", "sizeX", "sizeY", "sizeZ", "radius"}));
    cases.push_back(GEOMETRY_CASE(tovraClipPlane, {"modifiers", "opaque"}));
    cases.push_back(GEOMETRY_CASE(tovraCylinder, {"modifiers", "radius", "height"}));
    cases.push_back(GEOMETRY_CASE(tovraDisk, {"modifiers", "radius"}));
    cases.push_back(GEOMETRY_CASE(tovraPlane, {"modifiers", "sizeX", "sizeY"}));
    cases.push_back(GEOMETRY_CASE(tovraPolygon, {"modifiers", "radius", "sides"}));
    cases.push_back(GEOMETRY_CASE(tovraSphere, {"modifiers", "radius"}));
    cases.push_back(GEOMETRY_CASE(tovraSpheres,
        {"count", "modifiers", "lengthMax", "thicknessBase", "inclinationBase", "hairs", "sizeX", "thicknessTip",
            "curveBegin", "sizeY", "curveDuration", "lengthDeviation", "type", "curveRotation"}));
    cases.push_back(GEOMETRY_CASE(tovraBlobSystem, {"numBlobs", "modifiers"}));
    // A name without an underscore stands before the names built on it: uvTransform before its
    // three here, and channels, materials and steps likewise in tovraInstancer.
    cases.push_back(GEOMETRY_CASE(tovraGroundPlane,
        {"uvTransform", "uvTransform_rotation", "uvTransform_repeat", "uvTransform_offset", "material", "elevation",
            "modifiers"}));
    // This list ends in modifies, not the modifiers of the shapes above. The two differ by one
    // letter and tovraGrassPlane uses modifiers again, so check that name when copying a list.
    cases.push_back(GEOMETRY_CASE(tovraGrass,
        {"tipRadius", "baseRadius", "rotationVariation", "density", "lengthVariation", "material",
            "densityMultiplier", "mapping", "lengthMultiplier", "maxBlades", "bend", "stiffness", "roundness",
            "length", "rotation", "type", "modifies"}));
    cases.push_back(GEOMETRY_CASE(tovraGrassPlane,
        {"densityMax", "clumpsVariation", "clumpsDensityMean", "densityMultiplier", "lengthMultiplier",
            "curveRadiusDeviation", "lengthMax", "inclinationBase", "curveBeginDeviation", "lengthDeviation", "type",
            "clumpsDensityDeviation", "thicknessBase", "sizeX", "clumpsBlades", "curveRadiusMean", "curveBeginMean",
            "curveRotationMean", "modifiers", "thicknessTip", "curveRotationDeviation", "sizeY"}));
    cases.push_back(GEOMETRY_CASE(tovraInstancer,
        {"subdivision", "material", "visibility", "channels", "channels_channel", "channels_texture", "materials",
            "materials_material", "steps", "steps_time", "steps_xform", "renderFlags", "children"}));
    cases.push_back(GEOMETRY_CASE(tovraScatter, {"geometry", "modifies", "seed", "vertical"}));
    cases.push_back(GEOMETRY_CASE(tovraHair,
        {"segmentCount", "baseDiameter", "steps", "steps_time", "tesselate", "modifies", "tipDiameter"}));
    cases.push_back(GEOMETRY_CASE(tovraRibbon, {"modifiers"}));
    cases.push_back(GEOMETRY_CASE(tovraTerrain,
        {"map", "modifiers", "minHeight", "sizeX", "sizeY", "maxHeight", "mode"}));
    cases.push_back(GEOMETRY_CASE(tovraSubdivision,
        {"creaseMethod", "iprLevel", "triSubdiv", "vtxBoundaryInterp", "level", "maxMemory", "crease", "normals",
            "fvarLinearInterp", "modifies", "scheme"}));
    cases.push_back(GEOMETRY_CASE(tovraSmoothNormals, {"modifies", "mode"}));
    return cases;
}

std::vector<TypeCase> utilityCases()
{
    const char* const kPathOrder[] = {"ext", "dir", "file", "outFile", "outExt", "outPath", "outDir"};
    // Holds the same names as kPathOrder, but with file before dir. Creation order is part of the
    // case, so the two lists can't be merged.
    const char* const kImagePathOrder[] = {"ext", "file", "dir", "outFile", "outExt", "outPath", "outDir"};
    // geometryCase takes its list by value and moves from its own copy, so these vectors stay
    // whole and path can serve both tovraInputPath and tovraOutputPath.
    const std::vector<const char*> path(std::begin(kPathOrder), std::end(kPathOrder));
    const std::vector<const char*> imagePath(std::begin(kImagePathOrder), std::end(kImagePathOrder));
    std::vector<TypeCase> cases;
    // The {} fills the differences slot so that 12 lands in affects. Here 12 equals the three
    // names ext, dir and file times the four that begin with out.
    cases.push_back(GEOMETRY_CASE(tovraInputPath, path, {}, 12));
    cases.push_back(GEOMETRY_CASE(tovraInputImagePath, imagePath, {}, 12));
    cases.push_back(GEOMETRY_CASE(tovraOutputPath, path, {}, 12));
    // The host offers an output image path the same twelve extensions as an
    // input one, as its scene files were written.
    const std::vector<const char*> images = {
        ".png", ".jpg", ".jpeg", ".bmp", ".tga", ".tif", ".tiff", ".iff", ".dpx", ".exr", ".hdr", "*"};
    // images is given twice, so both lists of the entry read alike. Only ext departs; the other
    // six names have no difference.
    cases.push_back(GEOMETRY_CASE(tovraOutputImagePath, imagePath,
        {{"ext", Column::Enumeration, nullptr, {}, images, images,
            "the host offers the input image path's extensions, \"*\" included, where the definition lists those "
            "the renderer writes"}},
        12));
    cases.push_back(GEOMETRY_CASE(tovraString, {"value", "outValue"}, {}, 1));
    cases.push_back(GEOMETRY_CASE(tovraDir, {"dir", "outDir"}, {}, 1));
    cases.push_back(GEOMETRY_CASE(tovraSpectrum, {"fileData", "points"}));
    cases.push_back(GEOMETRY_CASE(tovraScalarOp, {"operation", "valueB", "valueA", "outValue"}, {}, 3));
    cases.push_back(GEOMETRY_CASE(tovraVectorOp, {"operation", "valueB", "valueA", "outVec3"}, {}, 3));
    // Five inputs times three outputs make 15.
    cases.push_back(GEOMETRY_CASE(
        tovraScalarToVector, {"y", "x", "all", "z", "w", "outVec3", "outVec2", "outVec4"}, {}, 15));
    // The count is not always the plain product: three inputs by seven outputs would make 21, but
    // 14 is expected. It is written by hand, so a new attribute that affects an output means
    // changing the number too.
    cases.push_back(GEOMETRY_CASE(tovraVectorToScalar,
        {"vec4", "vec2", "vec3", "outMax", "outW", "outX", "outY", "outZ", "outAverage", "outMin"}, {}, 14));
    cases.push_back(GEOMETRY_CASE(tovraNumber, {"max", "value", "min", "outPercent", "outString", "outValue"}, {}, 9));
    cases.push_back(GEOMETRY_CASE(tovraPercent, {"max", "value", "min", "outString", "outValue"}, {}, 6));
    cases.push_back(GEOMETRY_CASE(tovraRandomNumber, {"deviation", "seed", "mean", "outValue"}, {}, 2));
    cases.push_back(GEOMETRY_CASE(tovraCompare, {"a", "b", "relation", "outValue"}, {}, 3));
    // Again fewer than the product: 8, where three inputs by four outputs would make 12.
    cases.push_back(GEOMETRY_CASE(tovraInvert,
        {"scalar", "vector", "colorSpace", "outScalar", "outVec3", "outVec2", "outVec4"}, {}, 8));
    cases.push_back(GEOMETRY_CASE(tovraRampInOut, {"out", "out_start", "out_end", "unit", "in", "in_start", "in_end"},
        {{"unit", Column::Enumeration, nullptr, {}, {}, {"nm", "\u00b5m", "mm", "cm", "m"},
            "the host keeps the unit symbols as written, where the engine reads its labels back sentence-cased"}}));
    return cases;
}

} // namespace ox::tovra_maya::nodes
