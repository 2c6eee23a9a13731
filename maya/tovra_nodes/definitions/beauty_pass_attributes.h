/*
 * Maps a long name to the one call that creates the matching attribute on a node class chosen by
 * the template parameter. Callers walk their own lists of names and call add once for each, so the
 * sequence of creation belongs to them and the arguments belong here. Each branch returns after
 * its match, so a call creates at most one attribute. A name that matches nothing falls off the
 * end without a report, which means that a misspelt list entry shows only as an attribute that was
 * not created.
 */
#pragma once
// The attributes of the beauty pass, made one by name, so that the development
// beauty passes create the same attributes, with the same arguments, in their
// own orders.

#include <string_view>

#include "src/node.h"
#include "src/node_attributes.h"

namespace ox::tovra_maya::nodes::beauty_pass_attributes {

// Creates the beauty pass's attribute of that long name on T; a name that is
// not one of them creates nothing.
template <class T>
void add(std::string_view name)
{
    // T must offer a static nodeTypeInfo() and a static attribute(name) that can be assigned to.
    // Both come from T, so the same branch fills a separate slot in each pass class.
    const NodeTypeInfo* info = &T::nodeTypeInfo();
    const MObject none;
    // The bounce attributes are signed because their default, -1, is also their lowest value. It
    // lies below any real count, so readers must handle it apart from 0. All seven bounce limits
    // share these numbers; keep them in step when changing one.
    if (name == "bouncesSpecular") {
        T::attribute("bouncesSpecular") = addIntAttribute(info, "bouncesSpecular", "Specular", none, true, false, nullptr, -1, -1, 250, -1, 10);
        return;
    }
    if (name == "denoiserTextureStrength") {
        T::attribute("denoiserTextureStrength") = addRealAttribute(
        info, "denoiserTextureStrength", "Texture Strength", none, true, false, nullptr, 100, 0, 100, 0, 100);
        return;
    }
    // The choices are not listed here: the call names a set of values by its identifier, and the
    // default is given as the text of an entry.
    if (name == "colorSpace") {
        T::attribute("colorSpace") = addColorSpaceAttribute(info, "colorSpace", "Color Space", none, true, false, nullptr,
        "renderPass_colorSpace_enumValues", "Maya Display Transform");
        return;
    }
    if (name == "bouncesVolumetric") {
        T::attribute("bouncesVolumetric") = addIntAttribute(info, "bouncesVolumetric", "Volumetric", none, true, false, nullptr, -1, -1, 250, -1, 10);
        return;
    }
    // A link to another node, not a path string. Its label is the same as that of overridePath, so
    // only the long name tells the two apart.
    if (name == "denoisedOverridePath") {
        T::attribute("denoisedOverridePath") = addMessageAttribute(info, "denoisedOverridePath", "Override Path", none, true, false, nullptr);
        return;
    }
    // The first list holds the keys, the second the labels shown for them; the default "never" is
    // a key.
    if (name == "denoiseImage") {
        T::attribute("denoiseImage") = addEnumAttribute(info, "denoiseImage", "Denoise Image", none, true, false, nullptr,
        "never", {"never", "atEachUpdate", "atEnd"}, {"Never", "At each update", "At end of rendering"});
        return;
    }
    if (name == "bouncesTransparent") {
        T::attribute("bouncesTransparent") = addIntAttribute(info, "bouncesTransparent", "Transparent", none, true, false, nullptr, -1, -1, 250, -1, 10);
        return;
    }
    if (name == "outputName") {
        T::attribute("outputName") = addStringAttribute(info, "outputName", "Name", none, true, false, nullptr, "");
        return;
    }
    if (name == "overridePath") {
        T::attribute("overridePath") = addMessageAttribute(info, "overridePath", "Override Path", none, true, false, nullptr);
        return;
    }
    // A real from 0 to 100, with the narrower range equal to the outer limits, as for the other
    // percentage-like settings here.
    if (name == "causticSharpness") {
        T::attribute("causticSharpness") = addRealAttribute(
        info, "causticSharpness", "Caustic Sharpness", none, true, false, nullptr, 0, 0, 100, 0, 100);
        return;
    }
    if (name == "filterOutliers") {
        T::attribute("filterOutliers") = addRealAttribute(info, "filterOutliers", "Filter Outliers", none, true, false, nullptr, 0, 0, 100, 0, 100);
        return;
    }
    if (name == "bouncesScattering") {
        T::attribute("bouncesScattering") = addIntAttribute(info, "bouncesScattering", "Scattering", none, true, false, nullptr, -1, -1, 250, -1, 10);
        return;
    }
    // Unlike the key-based enums, this one stores explicit integers, and the default is one of
    // those integers rather than a position. From 1 upwards the value counts steps of ten minutes:
    // 3 is "Each 30 min." and the default 1 is "Each 10 min.". Values and labels pair up by
    // position, 22 of each, so an entry must be added to both lists.
    if (name == "saveImage") {
        T::attribute("saveImage") = addIntEnumAttribute(info, "saveImage", "Save Image", none, true, false, nullptr, 1,
        {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
        {"Never", "At end of rendering", "Each 10 min.", "Each 20 min.", "Each 30 min.", "Each 40 min.",
            "Each 50 min.", "Each 60 min.", "Each 70 min.", "Each 80 min.", "Each 90 min.", "Each 100 min.",
            "Each 110 min.", "Each 120 min.", "Each 130 min.", "Each 140 min.", "Each 150 min.", "Each 160 min.",
            "Each 170 min.", "Each 180 min.", "Each 190 min.", "Each 200 min."});
        return;
    }
    if (name == "denoisedOutputName") {
        T::attribute("denoisedOutputName") = addStringAttribute(info, "denoisedOutputName", "Output Name", none, true, false, nullptr, "");
        return;
    }
    // The same values as saveImage with another meaning: from 1 upwards the number is the level
    // itself, so 5 is "From level 5". The default 0 is "At end of rendering", the second entry.
    if (name == "saveKfi") {
        T::attribute("saveKfi") = addIntEnumAttribute(info, "saveKfi", "Save KFI", none, true, false, nullptr, 0,
        {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
        {"Never", "At end of rendering", "From level 1", "From level 2", "From level 3", "From level 4",
            "From level 5", "From level 6", "From level 7", "From level 8", "From level 9", "From level 10",
            "From level 11", "From level 12", "From level 13", "From level 14", "From level 15", "From level 16",
            "From level 17", "From level 18", "From level 19", "From level 20"});
        return;
    }
    if (name == "resume") {
        T::attribute("resume") = addEnumAttribute(info, "resume", "Resume", none, true, false, nullptr, "byHash",
        {"byHash", "byName", "disabled"}, {"By hash", "By name", "Disabled"});
        return;
    }
    // The default is the second key, not the first; since it is given by name, reordering the list
    // does not change it.
    if (name == "caustics") {
        T::attribute("caustics") = addEnumAttribute(info, "caustics", "Compute", none, true, false, nullptr,
        "complexityBased", {"all", "complexityBased", "onlyDirect", "none"},
        {"All", "Complexity Based", "Only Direct", "None"});
        return;
    }
    // The keys include the leading dot, so code that compares or appends the extension must expect
    // ".png", not "png".
    if (name == "outputExt") {
        T::attribute("outputExt") = addEnumAttribute(info, "outputExt", "Ext", none, true, false, nullptr, ".png",
        {".png", ".jpg", ".bmp", ".tga", ".tif", ".iff", ".dpx", ".exr", ".hdr"},
        {".png", ".jpg", ".bmp", ".tga", ".tif", ".iff", ".dpx", ".exr", ".hdr"});
        return;
    }
    // The stored value is the bit depth itself, so 8 here means the entry "8 bit", not an index.
    if (name == "outputDepth") {
        T::attribute("outputDepth") = addIntEnumAttribute(info, "outputDepth", "Depth", none, true, false, nullptr, 8,
        {8, 16, 32}, {"8 bit", "16 bit", "32 bit"});
        return;
    }
    // The narrower range ends at 240, but much larger values are admitted.
    if (name == "timeLimit") {
        T::attribute("timeLimit") = addRealAttribute(
        info, "timeLimit", "Time Limit", none, true, false, nullptr, 0, 0, 100000000000.0, 0, 240);
        return;
    }
    // The lower limit is 1, so a complexity of 0 cannot be set.
    if (name == "causticsComplexity") {
        T::attribute("causticsComplexity") = addUIntAttribute(info, "causticsComplexity", "Complexity", none, true, false, nullptr, 50, 1, 100, 1, 100);
        return;
    }
    // A real, not an integer, so fractional limits such as 0.5 are admitted.
    if (name == "samplesLimit") {
        T::attribute("samplesLimit") = addRealAttribute(info, "samplesLimit", "Samples Limit", none, true, false, nullptr, 0, 0, 99999, 0, 10);
        return;
    }
    if (name == "alpha") {
        T::attribute("alpha") = addEnumAttribute(info, "alpha", "Alpha", none, true, false, nullptr, "disabled",
        {"disabled", "embedded"}, {"Disabled", "Embedded"});
        return;
    }
    if (name == "devRaster") {
        T::attribute("devRaster") = addBoolAttribute(info, "devRaster", "Dev Raster", none, true, false, nullptr, false);
        return;
    }
    // Two keys, with "orvane" as the default; the labels differ from the keys only in their
    // capitals.
    if (name == "solver") {
        T::attribute("solver") = addEnumAttribute(info, "solver", "Solver", none, true, false, nullptr, "orvane",
        {"orvane", "quorin"}, {"Orvane", "Quorin"});
        return;
    }
    if (name == "bouncesDiffuse") {
        T::attribute("bouncesDiffuse") = addIntAttribute(info, "bouncesDiffuse", "Diffuse", none, true, false, nullptr, -1, -1, 250, -1, 10);
        return;
    }
    if (name == "clampGlossyInd") {
        T::attribute("clampGlossyInd") = addRealAttribute(info, "clampGlossyInd", "Clamp Glossy Ind", none, true, false, nullptr, 25, 0, 100, 0, 100);
        return;
    }
    // The default 100 is the outer maximum and lies outside the narrower range of 1 to 25.
    if (name == "targetLevel") {
        T::attribute("targetLevel") = addUIntAttribute(info, "targetLevel", "Target Level", none, true, false, nullptr, 100, 1, 100, 1, 25);
        return;
    }
    if (name == "bouncesGlossy") {
        T::attribute("bouncesGlossy") = addIntAttribute(info, "bouncesGlossy", "Glossy", none, true, false, nullptr, -1, -1, 250, -1, 10);
        return;
    }
    if (name == "bouncesRefraction") {
        T::attribute("bouncesRefraction") = addIntAttribute(info, "bouncesRefraction", "Refraction", none, true, false, nullptr, -1, -1, 250, -1, 10);
        return;
    }
    // Whole steps from 1 to 10, with 6 as the default.
    if (name == "targetNoise") {
        T::attribute("targetNoise") = addUIntAttribute(info, "targetNoise", "Target Noise", none, true, false, nullptr, 6, 1, 10, 1, 10);
        return;
    }
}

} // namespace ox::tovra_maya::nodes::beauty_pass_attributes
