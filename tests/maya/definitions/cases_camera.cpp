// The camera's lenses, sensor, tonemapping and filters. Like the material
// cases, their expected tables come from the engine's definitions: a case
// gives the long names in creation order, the count of its attributeAffects
// calls and the columns that depart from the definitions on purpose.

#include <deque>

#include "definitions/definition_rows.h"
#include "definitions/type_cases.h"

namespace ox::tovra_maya::nodes {

namespace {

using expected::Difference;
using Column = expected::Difference::Column;

// Builds the case for one node class T. The engine type name in T's own type info picks the
// definition that the expected rows and enums come from. Of T's functions only nodeTypeInfo is
// called here; the others are just stored as pointers in the case.
template <class T>
TypeCase cameraCase(const char* typeName, size_t affects, std::vector<const char*> creationOrder,
    std::vector<Difference> differences = {})
{
    // The case keeps plain pointers into its table, so the table must outlive this call and stay
    // where it is. A deque's push_back leaves earlier elements in place, where a growing vector
    // would relocate them; calling cameraCases() again adds a table without upsetting the first
    // pointers.
    static std::deque<expected::DefinitionTable> tables;
    tables.push_back(
        expected::tableFromDefinitions(T::nodeTypeInfo().engineTypeName.asChar(), creationOrder, differences));
    TypeCase c{typeName, &T::nodeTypeInfo, &T::attribute, &T::initialize, &T::creator, &tables.back().rows,
        &tables.back().enums, nullptr, affects, {}};
    c.childrenAffect = false;
    c.creationOrder = std::move(creationOrder);
    // Names the attributes whose kind departs from the definition. An Enumeration entry, such as
    // the one for ndNumber, is passed over.
    for (const Difference& d : differences)
        if (d.column == Column::Kind)
            c.ownKinds.push_back(d.longName);
    return c;
}

// #Class makes the case's name from the class itself, so the two can't drift apart. The
// preprocessor splits a braced list at its commas, and __VA_ARGS__ puts the pieces back together.
#define CAMERA_CASE(Class, ...) cameraCase<Class>(#Class, __VA_ARGS__)

} // namespace

std::vector<TypeCase> cameraCases()
{
    std::vector<TypeCase> cases;
    cases.push_back(CAMERA_CASE(tovraThinLens, 0,
        {"aperture", "aperture_shape", "aperture_diffraction", "aperture_rotation", "aperture_blades", "shift", "steps",
            "steps_focalLen", "steps_focusDist", "steps_fStop", "steps_time", "vignetting", "vignetting_optical",
            "vignetting_natural", "filters"}));
    // The order is each type's own: the aperture, steps and vignetting names are those of
    // tovraThinLens, yet aperture comes seventh here and first there.
    cases.push_back(CAMERA_CASE(tovraThickLens, 0,
        {"abbe", "shift", "thickness", "dispersion", "radius", "filters", "aperture", "aperture_shape",
            "aperture_diffraction", "aperture_rotation", "aperture_blades", "steps", "steps_focalLen",
            "steps_focusDist", "steps_fStop", "steps_time", "vignetting", "vignetting_optical",
            "vignetting_natural"}));
    cases.push_back(CAMERA_CASE(tovraSensor, 0,
        {"filmFit", "tonemapping", "pixelAspect", "sharpness", "iso", "bloom", "bloom_apply", "bloom_vertical",
            "bloom_uniform", "size"}));
    cases.push_back(CAMERA_CASE(tovraSensorNoise, 0, {"chromaticity", "type", "weight"}));
    cases.push_back(CAMERA_CASE(tovraFilmGrain, 0, {"deviation", "averageRadius", "chromaticity"}));
    cases.push_back(CAMERA_CASE(tovraCameraResponse, 0, {"exposureBias", "model", "burn"}));
    // Only some grades are exact in single precision: 0.5 and 0.25 are, but 0.01 is stored as
    // about 0.0099999998, so text made from the engine's number need not read "0.01". The list
    // runs from the largest value down.
    cases.push_back(CAMERA_CASE(tovraNdFilter, 0, {"ndNumber"},
        {{"ndNumber", Column::Enumeration, nullptr, {},
            {"1", "0.5", "0.25", "0.125", "0.0625", "0.03125", "0.015625", "0.01", "0.0078125", "0.00390625", "0.0025",
                "0.001953125", "0.001", "0.00048828125", "0.000244140625", "0.000158489319", "0.000122070312",
                "0.0001", "0.00001"},
            {}, "the engine keeps the grades in single precision; the host records them as written"}}));
    cases.push_back(CAMERA_CASE(tovraGratingFilter, 0,
        {"opacity", "lineThickness", "lineSpacing", "type", "randomLines", "rotation", "resolution"}));
    cases.push_back(CAMERA_CASE(tovraFilterCaustics, 0, {"indirect", "direct"}));
    cases.push_back(CAMERA_CASE(tovraAces, 0, {"exposureBias"}));
    cases.push_back(CAMERA_CASE(tovraFilmicHable, 0,
        {"shoulder", "shoulder_strength", "exposureBias", "linear", "linear_strength", "linear_angle", "whitePoint",
            "type", "toe", "toe_strength", "toe_numerator", "toe_denominator"}));
    cases.push_back(CAMERA_CASE(tovraReinhard, 0, {"exposureBias", "burn"}));
    cases.push_back(CAMERA_CASE(tovraVisionTone, 0, {"exposureBias", "vibrance", "contrast"}));
    cases.push_back(CAMERA_CASE(tovraFalseColor, 0, {"exposureBias", "gamma"}));
    return cases;
}

} // namespace ox::tovra_maya::nodes
