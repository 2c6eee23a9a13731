// Attributes of the two development beauty passes: the beauty pass's own,
// each in its place, and what each adds for trying out the engine (modes,
// depths and guiding switches; free values for the orvane solver).

#include "tovra_nodes/definitions/beauty_pass_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

using Dev2 = tovraBeautyPassDev2;
using OrvaneDev = tovraBeautyPassOrvaneDev;

// Builds two variants of the beauty pass by walking a list of names and handing each to addDev,
// which creates the variant's own attribute or passes the name on to the shared
// beauty_pass_attributes::add. The lists fix the sequence of creation and the specialisations of
// addDev hold the arguments of the extra attributes. The guiding compound is the one nested case:
// its children are made by a callback while the compound is created, so they do not appear in the
// list.
void initializeGuiding(MFnCompoundAttribute& guiding)
{
    static const char* const kSwitches[][2] = {
        {"guiding_directLighting", "Direct Lighting"},
        {"guiding_directionalLights", "Directional Lights"},
        {"guiding_russianRoulette", "Russian Roulette"},
    };
    // The switches are strings with the default "on", not booleans, so whatever reads them has to
    // compare text. Passing the compound's object as the parent is what nests them under guiding.
    for (const auto& s : kSwitches)
        Dev2::attribute(s[0]) =
            addStringAttribute(&Dev2::nodeTypeInfo(), s[0], s[1], guiding.object(), true, false, nullptr, "on");
}

// Creates one attribute of the development pass T: its own, or the beauty pass's.
template <class T>
void addDev(std::string_view name);

// The primary template is declared without a body, so each pass type needs its own specialisation,
// placed before the initialize methods that use it.
template <>
void addDev<Dev2>(std::string_view name)
{
    const NodeTypeInfo* info = &Dev2::nodeTypeInfo();
    const MObject none;
    // The two depths share the limits 0 to 40 but not the default: radianceDepth starts at 1,
    // importanceDepth at 0.
    if (name == "radianceDepth")
        Dev2::attribute("radianceDepth") =
            addUIntAttribute(info, "radianceDepth", "Radiance Depth", none, true, false, nullptr, 1, 0, 40, 0, 40);
    else if (name == "uniqueUnion")
        Dev2::attribute("uniqueUnion") =
            addBoolAttribute(info, "uniqueUnion", "Unique Union", none, true, false, nullptr, false);
    else if (name == "disableMis")
        Dev2::attribute("disableMis") =
            addBoolAttribute(info, "disableMis", "Disable MIS", none, true, false, nullptr, false);
    else if (name == "importanceDepth")
        Dev2::attribute("importanceDepth") = addUIntAttribute(
            info, "importanceDepth", "Importance Depth", none, true, false, nullptr, 0, 0, 40, 0, 40);
    else if (name == "guiding")
        Dev2::attribute("guiding") =
            addCompoundAttribute(info, "guiding", "Guiding", none, true, false, nullptr, initializeGuiding);
    else if (name == "engineMode")
        Dev2::attribute("engineMode") = addEnumAttribute(info, "engineMode", "Engine Mode", none, true, false,
            nullptr, "fennic", {"fennic", "bpt", "ppt", "ptdl", "ptmis", "lt", "ppm", "qmc", "ipr"},
            {"[fennic]", "[BPT]", "[PPT]", "[PTDL]", "[PTMIS]", "[LT]", "[PPM]", "[QMC]", "[IPR]"});
    else
        beauty_pass_attributes::add<Dev2>(name);
}

// The numbered attributes differ only in name and label, so two tables and two loops stand in for
// eight branches.
template <>
void addDev<OrvaneDev>(std::string_view name)
{
    const NodeTypeInfo* info = &OrvaneDev::nodeTypeInfo();
    const MObject none;
    static const char* const kReals[][2] = {{"real1", "Real1"}, {"real2", "Real2"}, {"real3", "Real3"}, {"real4", "Real4"}};
    static const char* const kTexts[][2] = {
        {"string1", "String1"}, {"string2", "String2"}, {"string3", "String3"}, {"string4", "String4"}};
    // name is a string_view, so the comparison is by text and not by pointer.
    for (const auto& r : kReals)
        if (name == r[0]) {
            // All four reals start at 0 and admit a million either way, with a narrower range of
            // -10 to 10.
            OrvaneDev::attribute(r[0]) =
                addRealAttribute(info, r[0], r[1], none, true, false, nullptr, 0, -1000000, 1000000, -10, 10);
            return;
        }
    for (const auto& t : kTexts)
        if (name == t[0]) {
            OrvaneDev::attribute(t[0]) = addStringAttribute(info, t[0], t[1], none, true, false, nullptr, "");
            return;
        }
    // Reached only when neither table holds the name, so real and string names do not go through
    // the shared list.
    beauty_pass_attributes::add<OrvaneDev>(name);
}

} // namespace

MStatus tovraBeautyPassDev2::initialize()
{
    // The beauty pass's 31 names with six more set among them. A new attribute needs both an entry
    // here and a branch in addDev or the shared add; an entry alone creates nothing, and a branch
    // alone is not called.
    static const char* const kOrder[] = {"bouncesSpecular", "denoiserTextureStrength", "colorSpace",
        "bouncesVolumetric", "denoisedOverridePath", "denoiseImage", "bouncesTransparent", "radianceDepth",
        "outputName", "overridePath", "causticSharpness", "uniqueUnion", "filterOutliers", "bouncesScattering",
        "saveImage", "denoisedOutputName", "saveKfi", "resume", "caustics", "outputExt", "outputDepth", "timeLimit",
        "causticsComplexity", "samplesLimit", "disableMis", "alpha", "importanceDepth", "devRaster", "solver",
        "bouncesDiffuse", "clampGlossyInd", "targetLevel", "bouncesGlossy", "guiding", "engineMode",
        "bouncesRefraction", "targetNoise"};
    for (const char* name : kOrder)
        addDev<Dev2>(name);
    return MS::kSuccess;
}

MStatus tovraBeautyPassOrvaneDev::initialize()
{
    // Eight extra names among the shared 31. This is not the plain beauty pass order with
    // insertions: outputDepth comes before outputExt here, so the list cannot be generated from
    // the other one.
    static const char* const kOrder[] = {"bouncesSpecular", "denoiserTextureStrength", "colorSpace",
        "bouncesVolumetric", "real2", "denoisedOverridePath", "denoiseImage", "bouncesTransparent", "outputName",
        "overridePath", "causticSharpness", "filterOutliers", "bouncesScattering", "string4", "string2", "string3",
        "saveImage", "denoisedOutputName", "saveKfi", "resume", "caustics", "outputDepth", "outputExt", "timeLimit",
        "causticsComplexity", "samplesLimit", "alpha", "devRaster", "string1", "solver", "bouncesDiffuse",
        "clampGlossyInd", "targetLevel", "bouncesGlossy", "real1", "real3", "bouncesRefraction", "targetNoise",
        "real4"};
    for (const char* name : kOrder)
        addDev<OrvaneDev>(name);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
