#include "engine/tiki/tiki_kernels.h"

namespace ox::tovra {

// Until the estimators exist no connection adds light.
float directLightingAtVertex(float out[8], TikiCameraPathContext& /*context*/, TikiVertex& /*vertex*/)
{
    for (int k = 0; k < 8; ++k)
        out[k] = 0.0f;
    return 0.0f;
}

bool connectLightTree(float* /*inout*/, TikiCameraPathContext& /*context*/, TikiVertex& /*cameraVertex*/,
                      TikiVertex& /*lightVertex*/, bool /*gathered*/)
{
    return false;
}

void connectToCamera(TikiCameraPathContext& /*context*/, TikiVertex& /*lightVertex*/, const math::Vec3d& /*lens*/) {}

void installTikiWeights(TikiPathHooks& /*hooks*/) {}

} // namespace ox::tovra
