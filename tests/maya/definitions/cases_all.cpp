/*
 * Joins the cases of the eight groups into one list, in the order named, built on the first call
 * and kept for the life of the program.
 */
#include "definitions/type_cases.h"

namespace ox::tovra_maya::nodes {

const std::vector<TypeCase>& typeCases()
{
    static const std::vector<TypeCase> cases = [] {
        std::vector<TypeCase> all;
        for (auto group : {mainRoadCases, materialCases, textureCases, lightCases, cameraCases, passCases,
                 geometryCases, utilityCases})
            for (TypeCase& c : group())
                all.push_back(std::move(c));
        return all;
    }();
    return cases;
}

} // namespace ox::tovra_maya::nodes
