// The extension attributes' vocabulary: accepted node types and enum items.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/extensions.h"

using namespace ox::tovra_maya;

namespace {

// Checks the fixed lists behind the extension attributes: the node types each one accepts, and the
// labels and ids of its enum items. Every list is looked up by a text key and copied into standard
// strings for comparison. Labels and ids live in separate lists that are paired by index alone, so
// their order and length have to stay in step.
std::vector<std::string> texts(const ox::ds::Vector<ox::String>& v)
{
    std::vector<std::string> out;
    for (const ox::String& s : v)
        out.push_back(s.buf());
    return out;
}

} // namespace

TEST(LoadTimeTables, ConcreteTypes)
{
    const char* keys[] = {"tovraEmitter", "tovraCamera", "tovraLens", "tovraSensor", "tovraTonemapping",
        "tovraLensFilters", "tovraIesLight", "tovraDisplacement", "tovraGrass"};
    for (const char* key : keys)
        EXPECT_TRUE(hasConcreteTypes(key)) << key;
    EXPECT_EQ(texts(concreteTypesOf("tovraLensFilters")), (std::vector<std::string>{"tovraNdFilter", "tovraGratingFilter"}));
    // The key itself is not among its concrete types: "tovraLens" gives the thin and the thick
    // lens, without a plain "tovraLens".
    EXPECT_EQ(texts(concreteTypesOf("tovraLens")), (std::vector<std::string>{"tovraThinLens", "tovraThickLens"}));
    const auto tonemapping = texts(concreteTypesOf("tovraTonemapping"));
    // Ends the test on a wrong size, so front() below is not called on an empty vector.
    ASSERT_EQ(tonemapping.size(), 5u);
    EXPECT_EQ(tonemapping.front(), "tovraAces");
    EXPECT_TRUE(hasConcreteTypes("tovraGrass"));
    EXPECT_EQ(texts(concreteTypesOf("tovraDisplacement")), (std::vector<std::string>{"tovraDisplacementMap"}));
}

TEST(LoadTimeTables, LabelsPairWithIds)
{
    // Index 0 pairs "Disabled" with "never", and index 1 pairs "Enabled" with "atEnd": the id
    // cannot be worked out from the label.
    EXPECT_EQ(texts(extensionEnumLabels("tovraDiffraction")), (std::vector<std::string>{"Disabled", "Enabled"}));
    EXPECT_EQ(texts(extensionEnumValues("tovraDiffraction")), (std::vector<std::string>{"never", "atEnd"}));
    EXPECT_EQ(texts(extensionEnumValues("tovraExposureMode")),
        (std::vector<std::string>{"aperture", "shutter", "both", "manual"}));
    // Index 2 is the label of the id "both" in the list above.
    EXPECT_EQ(texts(extensionEnumLabels("tovraExposureMode"))[2], "A+S (Modulate ISO)");

    const char* keys[] = {"tovraExposureMode", "tovraLensType", "tovraAperture", "tovraDiffraction", "tovraBloom",
        "tovraOutput", "tovraRounding", "tovraNormals", "tovraTerminator", "tovraSubdivScheme", "tovraShape"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(hasExtensionEnumValues(key));
        ASSERT_TRUE(hasExtensionEnumLabels(key));
        // Without this, two empty lists would pass the size comparison below.
        EXPECT_FALSE(extensionEnumValues(key).empty());
        EXPECT_EQ(extensionEnumLabels(key).size(), extensionEnumValues(key).size());
    }
}

TEST(LoadTimeTables, KeysCompareByExactText)
{
    // These differ from real keys in letter case alone; the last line shows that the exact
    // spelling is found.
    EXPECT_FALSE(hasExtensionEnumLabels("tovraexposuremode"));
    EXPECT_FALSE(hasExtensionEnumValues("tovraexposuremode"));
    EXPECT_FALSE(hasConcreteTypes("tovralens"));
    EXPECT_TRUE(hasExtensionEnumLabels("tovraExposureMode"));
}

TEST(LoadTimeTables, AbsentKeysGiveEmptyLists)
{
    // An unknown key is no error: the caller gets a list it can loop over without asking first.
    EXPECT_TRUE(concreteTypesOf("noSuchExtensionAttribute").empty());
    EXPECT_TRUE(extensionEnumLabels("noSuchExtensionAttribute").empty());
    EXPECT_TRUE(extensionEnumValues("noSuchExtensionAttribute").empty());
}
