// The light types, the emitter projector and the environments. Like the material cases, their
// expected tables come from the engine's definitions: a case gives the long
// names in creation order, the count of its attributeAffects calls and the
// columns that depart from the definitions on purpose.

#include <deque>

#include "definitions/definition_rows.h"
#include "definitions/type_cases.h"

namespace ox::tovra_maya::nodes {

namespace {

using expected::Difference;
using Column = expected::Difference::Column;

template <class T>
TypeCase lightCase(const char* typeName, size_t affects, std::vector<const char*> creationOrder,
    std::vector<Difference> differences = {})
{
    static std::deque<expected::DefinitionTable> tables;
    tables.push_back(
        expected::tableFromDefinitions(T::nodeTypeInfo().engineTypeName.asChar(), creationOrder, differences));
    TypeCase c{typeName, &T::nodeTypeInfo, &T::attribute, &T::initialize, &T::creator, &tables.back().rows,
        &tables.back().enums, nullptr, affects, {}};
    c.childrenAffect = false;
    c.creationOrder = std::move(creationOrder);
    return c;
}

#define LIGHT_CASE(Class, ...) lightCase<Class>(#Class, __VA_ARGS__)

} // namespace

std::vector<TypeCase> lightCases()
{
    std::vector<TypeCase> cases;
    cases.push_back(LIGHT_CASE(tovraAreaLight, 0,
        {"modifiers", "color", "sizeX", "falloff", "sizeY", "shape", "intensity", "multiplier", "output", "sides"}));
    cases.push_back(LIGHT_CASE(tovraPointLight, 0, {"color", "intensity", "modifiers", "multiplier"}));
    cases.push_back(LIGHT_CASE(tovraSpotLight, 0,
        {"modifiers", "penumbra", "color", "intensity", "radius", "multiplier", "aperture", "output"}));
    cases.push_back(
        LIGHT_CASE(tovraDirectionalLight, 0, {"modifiers", "color", "intensity", "multiplier", "output", "size"}));
    cases.push_back(LIGHT_CASE(tovraEmitterProjector, 0, {"aperture", "energy"}));
    cases.push_back(LIGHT_CASE(tovraIesLight, 36,
        {"modifiers", "rotationZ", "rotationY", "rotationX", "color", "intensity", "ext", "file", "multiplier", "dir",
            "outFile", "outExt", "outPath", "outDir"}));
    cases.push_back(LIGHT_CASE(tovraColorDome, 0,
        {"luminance", "zenith", "altitude", "hemispherical", "horizon", "multiplier"}));
    cases.push_back(LIGHT_CASE(tovraImageDome, 40,
        {"luminance", "projection", "overrides", "overrides_illumination", "overrides_reflection",
            "overrides_background", "overrides_refraction", "multiplier", "ext", "scale", "hemispherical", "file",
            "offset", "interpolation", "dir", "xform", "outFile", "outExt", "outPath", "outDir"}));
    return cases;
}

} // namespace ox::tovra_maya::nodes
