// Attributes of tovraBeautyPass, the main render output: solver and stop
// conditions, image and render-state saving and resuming, bounce limits,
// caustics, denoiser, alpha and the output file of the pass.

#include "tovra_nodes/definitions/beauty_pass_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraBeautyPass::initialize()
{
    static const char* const kOrder[] = {
        "bouncesSpecular",
        "denoiserTextureStrength",
        "colorSpace",
        "bouncesVolumetric",
        "denoisedOverridePath",
        "denoiseImage",
        "bouncesTransparent",
        "outputName",
        "overridePath",
        "causticSharpness",
        "filterOutliers",
        "bouncesScattering",
        "saveImage",
        "denoisedOutputName",
        "saveKfi",
        "resume",
        "caustics",
        "outputExt",
        "outputDepth",
        "timeLimit",
        "causticsComplexity",
        "samplesLimit",
        "alpha",
        "devRaster",
        "solver",
        "bouncesDiffuse",
        "clampGlossyInd",
        "targetLevel",
        "bouncesGlossy",
        "bouncesRefraction",
        "targetNoise",
    };
    for (const char* name : kOrder)
        beauty_pass_attributes::add<tovraBeautyPass>(name);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
