// The light types, the emitter projector, the environments and the nodes of
// date, time and place. Like the material cases, their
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

// The differences serve twice: the whole list goes to tableFromDefinitions, and the names of its
// Kind entries also go into ownKinds.
template <class T>
TypeCase lightCase(const char* typeName, size_t affects, std::vector<const char*> creationOrder,
    std::vector<Difference> differences = {})
{
    static std::deque<expected::DefinitionTable> tables;
    tables.push_back(
        expected::tableFromDefinitions(T::nodeTypeInfo().engineTypeName.asChar(), creationOrder, differences));
    // The case stores addresses inside tables.back(), hence the push_back first, and hence a
    // deque, whose growth at the end leaves earlier tables where they are.
    TypeCase c{typeName, &T::nodeTypeInfo, &T::attribute, &T::initialize, &T::creator, &tables.back().rows,
        &tables.back().enums, nullptr, affects, {}};
    c.childrenAffect = false;
    c.creationOrder = std::move(creationOrder);
    // For tovraSkyDome the list holds lowerDome, city and outAngles; lowerDome is an Enumeration
    // entry and is skipped, so city and outAngles are added.
    for (const Difference& d : differences)
        if (d.column == Column::Kind)
            c.ownKinds.push_back(d.longName);
    return c;
}

// The sky dome and the sun share the solar context's date, time and place.
std::vector<Difference> solarDifferences(std::vector<Difference> own)
{
    // own is taken by value, so the shared entries go behind the caller's and a list the caller
    // keeps is left unchanged. ColorSpace serves here as the kind of a value held as text; it has
    // nothing to do with colour.
    own.push_back({"city", Column::Kind, nullptr, {}, {}, {},
        "the cities are the node library's list; the host holds the chosen one as text", expected::Kind::ColorSpace});
    own.push_back({"outAngles", Column::Kind, nullptr, {}, {}, {},
        "the host gives the sun's two angles one connection point", expected::Kind::Real});
    return own;
}

// Everything after the class goes to lightCase unchanged, so the count comes before the names
// here, where GEOMETRY_CASE takes it last.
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
    // ext, file, dir and the four outputs are also the names of the path nodes, but the count here
    // is 36, not their 12, so it can't be carried over from them.
    cases.push_back(LIGHT_CASE(tovraIesLight, 36,
        {"modifiers", "rotationZ", "rotationY", "rotationX", "color", "intensity", "ext", "file", "multiplier", "dir",
            "outFile", "outExt", "outPath", "outDir"}));
    cases.push_back(LIGHT_CASE(tovraLiveLights, 0, {"groups", "groups_elements", "groups_multiplier"}));
    cases.push_back(LIGHT_CASE(tovraColorDome, 0,
        {"luminance", "zenith", "altitude", "hemispherical", "horizon", "multiplier"}));
    cases.push_back(LIGHT_CASE(tovraImageDome, 40,
        {"luminance", "projection", "overrides", "overrides_illumination", "overrides_reflection",
            "overrides_background", "overrides_refraction", "multiplier", "ext", "scale", "hemispherical", "file",
            "offset", "interpolation", "dir", "xform", "outFile", "outExt", "outPath", "outDir"}));
    // Only lowerDome is this type's own difference; solarDifferences adds the other two after it.
    cases.push_back(LIGHT_CASE(tovraSkyDome, 48,
        {"useDst", "city", "direction", "turbidity", "hour", "lowerDome", "sunShadows", "location", "longitude",
            "dateTime", "second", "groundAlbedo", "horizon", "year", "latitude", "rotation", "month", "day", "minute",
            "hemispherical", "outUtcOffset", "outAngles", "outXform", "outDir"},
        solarDifferences({{"lowerDome", Column::Enumeration, nullptr, {}, {},
            {"Render black", "Render ground", "Extend horizon", "Reflect top dome"},
            "the definition gives no labels; the host says what each choice renders"}})));
    // The sun has no differences of its own, so it passes an empty list and gets just the two
    // shared entries.
    cases.push_back(LIGHT_CASE(tovraSun, 48,
        {"useDst", "city", "direction", "modifiers", "hour", "color", "multiplier", "intensity", "longitude", "month",
            "second", "location", "horizon", "year", "latitude", "output", "rotation", "dateTime", "day", "minute",
            "size", "outUtcOffset", "outAngles", "outXform", "outDir"},
        solarDifferences({})));
    // Spells out the city entry instead of calling solarDifferences, which would also name
    // outAngles, an attribute this type does not list. The count of 3 equals latitude, city and
    // longitude, each paired with outUtcOffset.
    cases.push_back(LIGHT_CASE(tovraLocation, 3, {"latitude", "city", "longitude", "outUtcOffset"},
        {{"city", Column::Kind, nullptr, {}, {}, {},
            "the cities are the node library's list; the host holds the chosen one as text",
            expected::Kind::ColorSpace}}));
    cases.push_back(LIGHT_CASE(tovraDateTime, 0, {"useDst", "hour", "month", "second", "year", "day", "minute"}));
    cases.push_back(LIGHT_CASE(tovraDecimalTime, 3, {"time", "outHour", "outMinute", "outSecond"}));
    // The count is 0 although the list has names beginning with out, unlike tovraDecimalTime
    // above, whose 3 equals time paired with each of its three outputs.
    cases.push_back(LIGHT_CASE(tovraTimeSpan, 0,
        {"hours", "seconds", "minutes", "days", "years", "outHours", "formatted", "outMinutes", "outSeconds"}));
    return cases;
}

} // namespace ox::tovra_maya::nodes
