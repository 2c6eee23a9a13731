// The render passes, the render flags and the region. Like the material cases,
// their expected tables come from the engine's definitions: a case gives the
// long names in creation order, the count of its attributeAffects calls and
// the columns that depart from the definitions on purpose.

#include <deque>

#include "definitions/definition_rows.h"
#include "definitions/type_cases.h"

namespace ox::tovra_maya::nodes {

namespace {

using expected::Difference;
using Column = expected::Difference::Column;

template <class T>
TypeCase passCase(const char* typeName, size_t affects, std::vector<const char*> creationOrder,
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

#define PASS_CASE(Class, ...) passCase<Class>(#Class, __VA_ARGS__)

} // namespace

std::vector<TypeCase> passCases()
{
    std::vector<TypeCase> cases;
    cases.push_back(PASS_CASE(tovraRenderFlags, 0,
        {"captureShadows", "visibleInReflection", "visibleToCamera", "castShadows", "boolean", "visibleInRefraction",
            "visibleToIndirect"}));
    cases.push_back(PASS_CASE(tovraRegion, 0, {"blowUpRestricted", "offset", "blowUp", "size"}));
    return cases;
}

} // namespace ox::tovra_maya::nodes
