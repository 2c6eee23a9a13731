// The extension attributes' vocabulary built at module load.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tovra_nodes/load_time_tables.h"

using namespace ox::tovra_maya;

namespace {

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
    EXPECT_EQ(concreteNodeTypeTable.size(), 9u);
    EXPECT_EQ(texts(concreteTypesOf("tovraLens")), (std::vector<std::string>{"tovraThinLens", "tovraThickLens"}));
    const auto tonemapping = texts(concreteTypesOf("tovraTonemapping"));
    ASSERT_EQ(tonemapping.size(), 5u);
    EXPECT_EQ(tonemapping.front(), "tovraAces");
    EXPECT_TRUE(hasConcreteTypes("tovraGrass"));
    EXPECT_EQ(texts(concreteTypesOf("tovraDisplacement")), (std::vector<std::string>{"tovraDisplacementMap"}));
}

TEST(LoadTimeTables, LabelsPairWithIds)
{
    EXPECT_EQ(texts(extensionEnumLabels("tovraDiffraction")), (std::vector<std::string>{"Disabled", "Enabled"}));
    EXPECT_EQ(texts(extensionEnumValues("tovraDiffraction")), (std::vector<std::string>{"never", "atEnd"}));
    EXPECT_EQ(texts(extensionEnumValues("tovraExposureMode")),
        (std::vector<std::string>{"aperture", "shutter", "both", "manual"}));
    EXPECT_EQ(texts(extensionEnumLabels("tovraExposureMode"))[2], "A+S (Modulate ISO)");

    ASSERT_EQ(extensionEnumLabelTable.size(), 11u);
    ASSERT_EQ(extensionEnumValueTable.size(), 11u);
    for (const auto& e : extensionEnumLabelTable) {
        SCOPED_TRACE(e.key.buf());
        ASSERT_TRUE(hasExtensionEnumValues(e.key));
        EXPECT_EQ(e.value.size(), extensionEnumValues(e.key).size());
    }
}

TEST(LoadTimeTables, KeysCompareByExactText)
{
    EXPECT_FALSE(hasExtensionEnumLabels("tovraexposuremode"));
    EXPECT_FALSE(hasExtensionEnumValues("tovraexposuremode"));
    EXPECT_FALSE(hasConcreteTypes("tovralens"));
    EXPECT_TRUE(hasExtensionEnumLabels("tovraExposureMode"));
}

TEST(LoadTimeTables, ReadingAnAbsentKeyLeavesAnEmptyEntry)
{
    const ox::u64 before = concreteNodeTypeTable.size();
    EXPECT_TRUE(concreteTypesOf("noSuchExtensionAttribute").empty());
    EXPECT_TRUE(hasConcreteTypes("noSuchExtensionAttribute"));
    EXPECT_EQ(concreteNodeTypeTable.size(), before + 1);
    concreteNodeTypeTable.remove("noSuchExtensionAttribute");
}
