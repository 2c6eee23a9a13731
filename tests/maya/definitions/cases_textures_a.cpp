/*
 * Supplies no texture type cases: its one function returns an empty list.
 */
#include "definitions/type_cases.h"

namespace ox::tovra_maya::nodes {

std::vector<TypeCase> textureCasesA()
{
    return {};
}

} // namespace ox::tovra_maya::nodes
