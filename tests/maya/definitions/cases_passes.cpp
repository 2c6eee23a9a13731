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

// Follows the same path as materialCase, with no surface shader block, with childrenAffect
// switched off and with the attributes whose kind departs from the definition gathered into
// ownKinds. The creation order is taken by value, which lets the shared lists below be passed in
// again and again: the move inside empties only the copy.
template <class T>
TypeCase passCase(const char* typeName, size_t affects, std::vector<const char*> creationOrder,
    std::vector<Difference> differences = {})
{
    // Static and a deque for the sake of the pointers in the returned case: they must stay valid
    // after the return and after later push_backs.
    static std::deque<expected::DefinitionTable> tables;
    tables.push_back(
        expected::tableFromDefinitions(T::nodeTypeInfo().engineTypeName.asChar(), creationOrder, differences));
    TypeCase c{typeName, &T::nodeTypeInfo, &T::attribute, &T::initialize, &T::creator, &tables.back().rows,
        &tables.back().enums, nullptr, affects, {}};
    c.childrenAffect = false;
    c.creationOrder = std::move(creationOrder);
    // The names are derived from the differences, so a kind that departs is declared in one place.
    // With dev2Differences() this yields the three guiding switches; with the other lists in use
    // here it yields nothing, as they have no Kind row.
    for (const Difference& d : differences)
        if (d.column == Column::Kind)
            c.ownKinds.push_back(d.longName);
    return c;
}

// Every pass writes its image in the host's display transform unless told otherwise.
std::vector<Difference> passDifferences(bool sampled = false)
{
    std::vector<Difference> out = {
        {"colorSpace", Column::Default, "Maya Display Transform", {}, {}, {},
            "the host's own display transform, where the engine would choose by itself"},
    };
    // Only for types whose list holds "samples"; the flag goes together with kSampledPass. Keys
    // and labels are the same strings, and the counts jump from 1 to 16.
    if (sampled)
        out.push_back({"samples", Column::Enumeration, nullptr, {}, {"1", "16", "32", "64", "128", "256", "512", "1024"},
            {"1", "16", "32", "64", "128", "256", "512", "1024"},
            "host scene files hold the counts the passes have always offered, without 2, 4 or 8"});
    return out;
}

// The first development pass also holds its guiding switches as free text, as
// its host scene files do.
std::vector<Difference> dev2Differences()
{
    // beautyPassDifferences() is defined further down, outside the unnamed namespace, so this call
    // relies on its declaration in an included header. Starting from its result keeps the colour
    // space and solver rows in common with the beauty pass.
    std::vector<Difference> out = beautyPassDifferences();
    for (const char* name : {"guiding_directLighting", "guiding_directionalLights", "guiding_russianRoulette"})
        out.push_back({name, Column::Kind, nullptr, {}, {}, {}, "a free-text switch: \"on\" unless set otherwise",
            expected::Kind::String});
    return out;
}

// The two lists differ only by "samples" at the end. Names such as "outputName" and "outputExt"
// are settings, not node outputs, which is why the cases using these lists expect no
// attributeAffects calls.
const std::vector<const char*> kSampledPass = {
    "outputName", "overridePath", "colorSpace", "outputExt", "outputDepth", "samples"};
const std::vector<const char*> kUnsampledPass = {"outputName", "overridePath", "colorSpace", "outputExt", "outputDepth"};

#define PASS_CASE(Class, ...) passCase<Class>(#Class, __VA_ARGS__)

} // namespace

std::vector<Difference> beautyPassDifferences()
{
    // Called without the sampled flag because the beauty passes have "samplesLimit" and no
    // "samples". The main road's beauty pass uses this function as well, so a row added here
    // reaches three types.
    std::vector<Difference> out = passDifferences();
    out.push_back({"solver", Column::Enumeration, nullptr, {}, {"orvane", "quorin"}, {"Orvane", "Quorin"},
        "the host offers the two solvers its scene files know, not the definition's guided one"});
    return out;
}

std::vector<TypeCase> passCases()
{
    std::vector<TypeCase> cases;
    cases.push_back(PASS_CASE(tovraAlbedoPass, 0, kSampledPass, passDifferences(true)));
    cases.push_back(PASS_CASE(tovraAlphaPass, 0, kSampledPass, passDifferences(true)));
    cases.push_back(PASS_CASE(tovraMaterialPass, 0, kSampledPass, passDifferences(true)));
    cases.push_back(PASS_CASE(tovraNormalPass, 0, kSampledPass, passDifferences(true)));
    cases.push_back(PASS_CASE(tovraObjectPass, 0, kSampledPass, passDifferences(true)));
    cases.push_back(PASS_CASE(tovraTangentPass, 0, kSampledPass, passDifferences(true)));
    cases.push_back(PASS_CASE(tovraZPass, 0, kSampledPass, passDifferences(true)));
    // Starts from the unsampled differences although the pass has "samples": passing true would
    // add the common counts, and the attribute would then have two Enumeration rows. The three
    // rows pushed here share a name but each covers a different column.
    std::vector<Difference> shadow = passDifferences();
    shadow.push_back({"samples", Column::Enumeration, nullptr, {},
        {"64", "128", "256", "512", "1024", "2048", "4096", "8192"},
        {"64", "128", "256", "512", "1024", "2048", "4096", "8192"},
        "shadows want many more samples; the host offers the shadow pass's own counts"});
    // The number is the count itself, the third entry of the list above, and not its position,
    // which would be 2. It goes into the numeric slot, so the text slot stays null.
    shadow.push_back({"samples", Column::Default, nullptr, {256}, {}, {}, "the shadow pass's own count"});
    shadow.push_back({"samples", Column::Range, nullptr, {0, 8192, 0, 1}, {}, {}, "derived from the host's counts"});
    cases.push_back(PASS_CASE(tovraShadowPass, 0, kSampledPass, shadow));
    cases.push_back(PASS_CASE(tovraFalsePass, 0, kUnsampledPass, passDifferences()));
    cases.push_back(PASS_CASE(tovraUvPass, 0, kUnsampledPass, passDifferences()));
    cases.push_back(PASS_CASE(tovraLightPass, 0,
        {"outputName", "excludes", "overridePath", "colorSpace", "outputExt", "outputDepth", "includes"},
        passDifferences()));
    cases.push_back(PASS_CASE(tovraBeautyPassDev2, 0,
        {"bouncesSpecular", "denoiserTextureStrength", "colorSpace", "bouncesVolumetric", "denoisedOverridePath",
            "denoiseImage", "bouncesTransparent", "radianceDepth", "outputName", "overridePath", "causticSharpness",
            "uniqueUnion", "filterOutliers", "bouncesScattering", "saveImage", "denoisedOutputName", "saveKfi",
            "resume", "caustics", "outputExt", "outputDepth", "timeLimit", "causticsComplexity", "samplesLimit",
            "disableMis", "alpha", "importanceDepth", "devRaster", "solver", "bouncesDiffuse", "clampGlossyInd",
            "targetLevel", "bouncesGlossy", "guiding", "guiding_directLighting", "guiding_directionalLights",
            "guiding_russianRoulette", "engineMode", "bouncesRefraction", "targetNoise"},
        dev2Differences()));
    // The order is this type's own: "outputDepth" comes before "outputExt" here, while the other
    // passes have them the other way round. A list copied from another beauty pass would not
    // match.
    cases.push_back(PASS_CASE(tovraBeautyPassOrvaneDev, 0,
        {"bouncesSpecular", "denoiserTextureStrength", "colorSpace", "bouncesVolumetric", "real2",
            "denoisedOverridePath", "denoiseImage", "bouncesTransparent", "outputName", "overridePath",
            "causticSharpness", "filterOutliers", "bouncesScattering", "string4", "string2", "string3", "saveImage",
            "denoisedOutputName", "saveKfi", "resume", "caustics", "outputDepth", "outputExt", "timeLimit",
            "causticsComplexity", "samplesLimit", "alpha", "devRaster", "string1", "solver", "bouncesDiffuse",
            "clampGlossyInd", "targetLevel", "bouncesGlossy", "real1", "real3", "bouncesRefraction", "targetNoise",
            "real4"},
        beautyPassDifferences()));
    cases.push_back(PASS_CASE(tovraRenderFlags, 0,
        {"captureShadows", "visibleInReflection", "visibleToCamera", "castShadows", "boolean", "visibleInRefraction",
            "visibleToIndirect"}));
    cases.push_back(PASS_CASE(tovraRegion, 0, {"blowUpRestricted", "offset", "blowUp", "size"}));
    return cases;
}

} // namespace ox::tovra_maya::nodes
