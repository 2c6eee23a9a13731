#include "engine/tiki/tiki_importons.h"

#include "engine/tiki/tiki_kernels.h"

namespace ox::tovra {

// Until the radius pass exists every pixel's radius is 0.
float preprocessRadii(TikiImportons& /*importons*/, TikiThread* /*threads*/, u32 /*threadCount*/)
{
    return 1e-7f;
}

bool gatherPhotons(float* /*out*/, TikiCameraPathContext& /*context*/, TikiVertex& /*vertex*/)
{
    return false;
}

} // namespace ox::tovra
