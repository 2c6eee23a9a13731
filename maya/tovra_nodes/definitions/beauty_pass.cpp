// Attributes of tovraBeautyPass, the main render output: solver and stop
// conditions, image and render-state saving and resuming, bounce limits,
// caustics, denoiser, alpha and the output file of the pass.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraBeautyPass::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("bouncesSpecular") =
        addIntAttribute(info, "bouncesSpecular", "Specular", none, true, false, nullptr, -1, -1, 250, -1, 10);
    attribute("denoiserTextureStrength") = addRealAttribute(
        info, "denoiserTextureStrength", "Texture Strength", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("colorSpace") = addColorSpaceAttribute(info, "colorSpace", "Color Space", none, true, false, nullptr,
        "renderPass_colorSpace_enumValues", "Maya Display Transform");
    attribute("bouncesVolumetric") =
        addIntAttribute(info, "bouncesVolumetric", "Volumetric", none, true, false, nullptr, -1, -1, 250, -1, 10);
    attribute("denoisedOverridePath") =
        addMessageAttribute(info, "denoisedOverridePath", "Override Path", none, true, false, nullptr);
    attribute("denoiseImage") = addEnumAttribute(info, "denoiseImage", "Denoise Image", none, true, false, nullptr,
        "never", {"never", "atEachUpdate", "atEnd"}, {"Never", "At each update", "At end of rendering"});
    attribute("bouncesTransparent") =
        addIntAttribute(info, "bouncesTransparent", "Transparent", none, true, false, nullptr, -1, -1, 250, -1, 10);
    attribute("outputName") = addStringAttribute(info, "outputName", "Name", none, true, false, nullptr, "");
    attribute("overridePath") = addMessageAttribute(info, "overridePath", "Override Path", none, true, false, nullptr);
    attribute("causticSharpness") = addRealAttribute(
        info, "causticSharpness", "Caustic Sharpness", none, true, false, nullptr, 0, 0, 100, 0, 100);
    attribute("filterOutliers") =
        addRealAttribute(info, "filterOutliers", "Filter Outliers", none, true, false, nullptr, 0, 0, 100, 0, 100);
    attribute("bouncesScattering") =
        addIntAttribute(info, "bouncesScattering", "Scattering", none, true, false, nullptr, -1, -1, 250, -1, 10);
    attribute("saveImage") = addIntEnumAttribute(info, "saveImage", "Save Image", none, true, false, nullptr, 1,
        {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
        {"Never", "At end of rendering", "Each 10 min.", "Each 20 min.", "Each 30 min.", "Each 40 min.",
            "Each 50 min.", "Each 60 min.", "Each 70 min.", "Each 80 min.", "Each 90 min.", "Each 100 min.",
            "Each 110 min.", "Each 120 min.", "Each 130 min.", "Each 140 min.", "Each 150 min.", "Each 160 min.",
            "Each 170 min.", "Each 180 min.", "Each 190 min.", "Each 200 min."});
    attribute("denoisedOutputName") =
        addStringAttribute(info, "denoisedOutputName", "Output Name", none, true, false, nullptr, "");
    attribute("saveKfi") = addIntEnumAttribute(info, "saveKfi", "Save KFI", none, true, false, nullptr, 0,
        {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
        {"Never", "At end of rendering", "From level 1", "From level 2", "From level 3", "From level 4",
            "From level 5", "From level 6", "From level 7", "From level 8", "From level 9", "From level 10",
            "From level 11", "From level 12", "From level 13", "From level 14", "From level 15", "From level 16",
            "From level 17", "From level 18", "From level 19", "From level 20"});
    attribute("resume") = addEnumAttribute(info, "resume", "Resume", none, true, false, nullptr, "byHash",
        {"byHash", "byName", "disabled"}, {"By hash", "By name", "Disabled"});
    attribute("caustics") = addEnumAttribute(info, "caustics", "Compute", none, true, false, nullptr,
        "complexityBased", {"all", "complexityBased", "onlyDirect", "none"},
        {"All", "Complexity Based", "Only Direct", "None"});
    attribute("outputExt") = addEnumAttribute(info, "outputExt", "Ext", none, true, false, nullptr, ".png",
        {".png", ".jpg", ".bmp", ".tga", ".tif", ".iff", ".dpx", ".exr", ".hdr"},
        {".png", ".jpg", ".bmp", ".tga", ".tif", ".iff", ".dpx", ".exr", ".hdr"});
    attribute("outputDepth") = addIntEnumAttribute(info, "outputDepth", "Depth", none, true, false, nullptr, 8,
        {8, 16, 32}, {"8 bit", "16 bit", "32 bit"});
    attribute("timeLimit") = addRealAttribute(
        info, "timeLimit", "Time Limit", none, true, false, nullptr, 0, 0, 100000000000.0, 0, 240);
    attribute("causticsComplexity") =
        addUIntAttribute(info, "causticsComplexity", "Complexity", none, true, false, nullptr, 50, 1, 100, 1, 100);
    attribute("samplesLimit") =
        addRealAttribute(info, "samplesLimit", "Samples Limit", none, true, false, nullptr, 0, 0, 99999, 0, 10);
    attribute("alpha") = addEnumAttribute(info, "alpha", "Alpha", none, true, false, nullptr, "disabled",
        {"disabled", "embedded"}, {"Disabled", "Embedded"});
    attribute("devRaster") = addBoolAttribute(info, "devRaster", "Dev Raster", none, true, false, nullptr, false);
    attribute("solver") = addEnumAttribute(info, "solver", "Solver", none, true, false, nullptr, "orvane",
        {"orvane", "quorin"}, {"Orvane", "Quorin"});
    attribute("bouncesDiffuse") =
        addIntAttribute(info, "bouncesDiffuse", "Diffuse", none, true, false, nullptr, -1, -1, 250, -1, 10);
    attribute("clampGlossyInd") =
        addRealAttribute(info, "clampGlossyInd", "Clamp Glossy Ind", none, true, false, nullptr, 25, 0, 100, 0, 100);
    attribute("targetLevel") =
        addUIntAttribute(info, "targetLevel", "Target Level", none, true, false, nullptr, 100, 1, 100, 1, 25);
    attribute("bouncesGlossy") =
        addIntAttribute(info, "bouncesGlossy", "Glossy", none, true, false, nullptr, -1, -1, 250, -1, 10);
    attribute("bouncesRefraction") =
        addIntAttribute(info, "bouncesRefraction", "Refraction", none, true, false, nullptr, -1, -1, 250, -1, 10);
    attribute("targetNoise") =
        addUIntAttribute(info, "targetNoise", "Target Noise", none, true, false, nullptr, 6, 1, 10, 1, 10);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
