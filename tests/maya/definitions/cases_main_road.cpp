#include "definitions/expected_main_road.h"
#include "definitions/type_cases.h"

namespace ox::tovra_maya::nodes {

std::vector<TypeCase> mainRoadCases()
{
    return {
        TYPE_CASE(tovraFileTexture, expected::kFileTexture, expected::kFileTextureEnums, nullptr, 325),
        TYPE_CASE(tovraColor, expected::kColor, expected::kColorEnums, nullptr, 48),
        TYPE_CASE(tovraSettings, expected::kSettings, expected::kSettingsEnums, nullptr, 0),
        TYPE_CASE(tovraBeautyPass, expected::kBeautyPass, expected::kBeautyPassEnums, nullptr, 0),
        TYPE_CASE(tovraCamera, expected::kCamera, expected::kCameraEnums, nullptr, 0),
    };
}

} // namespace ox::tovra_maya::nodes
