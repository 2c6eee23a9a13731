// The static tables of the extension attributes: enum ids and labels of the
// extension enums and the node types accepted by the extension message attributes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/extensions.h"

namespace ox::tovra_maya {
namespace {

// Copies the strings into standard ones, so that EXPECT_EQ compares two whole lists, length and
// order included, and prints both on a mismatch.
std::vector<std::string> texts(const ox::ds::Vector<ox::String>& list)
{
    std::vector<std::string> out;
    for (const ox::String& s : list)
        out.emplace_back(s.buf());
    return out;
}

// An id and its label share an index: in the tovraBloom row index 1 holds "eachLevel" and "At each
// level". A new value must be entered in both lists at the same place.
struct EnumRow {
    const char* name;
    std::vector<std::string> ids;
    std::vector<std::string> labels;
};

const std::vector<EnumRow> kEnumRows = {
    {"tovraExposureMode", {"aperture", "shutter", "both", "manual"},
        {"A (Aperture Priority)", "S (Shutter Priority)", "A+S (Modulate ISO)", "M (Manual)"}},
    {"tovraLensType", {"pinhole", "thin", "thick"}, {"Pinhole", "Thin", "Thick"}},
    {"tovraAperture", {"circular", "straight"}, {"Circular", "Straight Blades"}},
    {"tovraDiffraction", {"never", "atEnd"}, {"Disabled", "Enabled"}},
    {"tovraBloom", {"never", "eachLevel", "atEnd"}, {"Never", "At each level", "At end of rendering"}},
    {"tovraOutput", {"absolute", "scaleByArea"}, {"Absolute", "Scale by Area"}},
    {"tovraRounding", {"relative", "absolute"}, {"Relative", "Absolute"}},
    {"tovraNormals", {"smooth", "flat", "recompute"}, {"Smooth", "Flat", "Recompute"}},
    {"tovraTerminator", {"smooth", "geometric"}, {"Smooth", "Geometric"}},
    {"tovraSubdivScheme", {"catmark", "bilinear"}, {"Catmark", "Bilinear"}},
    {"tovraShape", {"rectangle", "disk", "polygon"}, {"Rectangle", "Disk", "Polygon"}},
};

TEST(ExtensionTables, EnumIdsAndLabelsCorrespondByPosition)
{
    for (const EnumRow& row : kEnumRows) {
        const ox::String name(row.name);
        // The has-checks stand beside the list comparison because a lookup of an unknown name also
        // returns a list, an empty one. EXPECT lets the remaining rows run after a failure, and
        // the streamed name tells which row it was.
        EXPECT_TRUE(hasExtensionEnumValues(name)) << row.name;
        EXPECT_TRUE(hasExtensionEnumLabels(name)) << row.name;
        EXPECT_EQ(texts(extensionEnumValues(name)), row.ids) << row.name;
        EXPECT_EQ(texts(extensionEnumLabels(name)), row.labels) << row.name;
    }
}

TEST(ExtensionTables, ConcreteTypesOfTheMessageAttributes)
{
    // An attribute can accept a type of its own name, as tovraEmitter does, or differently named
    // ones: tovraLens takes tovraThinLens and tovraThickLens but not "tovraLens".
    const std::vector<std::pair<const char*, std::vector<std::string>>> rows = {
        {"tovraEmitter", {"tovraEmitter"}},
        {"tovraCamera", {"tovraCamera"}},
        {"tovraLens", {"tovraThinLens", "tovraThickLens"}},
        {"tovraSensor", {"tovraSensor"}},
        {"tovraTonemapping", {"tovraAces", "tovraCameraResponse", "tovraFalseColor", "tovraFilmicHable", "tovraReinhard"}},
        {"tovraLensFilters", {"tovraNdFilter", "tovraGratingFilter"}},
        {"tovraIesLight", {"tovraIesLight"}},
        {"tovraDisplacement", {"tovraDisplacementMap"}},
        {"tovraGrass", {"tovraGrass"}},
    };
    for (const auto& [name, types] : rows) {
        EXPECT_TRUE(hasConcreteTypes(ox::String(name))) << name;
        EXPECT_EQ(texts(concreteTypesOf(ox::String(name))), types) << name;
    }
}

TEST(ExtensionTables, NamesWithoutAnEntryGiveEmptyLists)
{
    // The first name is an accepted type but no key of its own, the second is empty, and the last
    // differs from tovraExposureMode in case alone, so the lookup must be case-sensitive.
    for (const char* name : {"tovraThinLens", "", "tovraMultiplier", "tovraexposuremode"}) {
        const ox::String key(name);
        EXPECT_FALSE(hasExtensionEnumValues(key)) << name;
        EXPECT_FALSE(hasExtensionEnumLabels(key)) << name;
        EXPECT_FALSE(hasConcreteTypes(key)) << name;
        // Asking for the list after a negative has-check is allowed and must give an empty list,
        // so callers need not check first.
        EXPECT_EQ(extensionEnumValues(key).size(), 0u) << name;
        EXPECT_EQ(extensionEnumLabels(key).size(), 0u) << name;
        EXPECT_EQ(concreteTypesOf(key).size(), 0u) << name;
    }
    // An enum attribute has no accepted types and a message attribute no ids.
    EXPECT_FALSE(hasConcreteTypes(ox::String("tovraLensType")));
    EXPECT_FALSE(hasExtensionEnumValues(ox::String("tovraLens")));
}

TEST(ExtensionTables, ALookupIsACopyThatSharesTheStoredTexts)
{
    ox::ds::Vector<ox::String> first = extensionEnumValues(ox::String("tovraBloom"));
    // With no spare capacity, the push_back below has to grow the copy's storage. The copy then
    // holds four ids, while a fresh lookup must still give three.
    EXPECT_EQ(first.size(), first.capacity());
    first.push_back(ox::String("changed"));
    // The caller's copy does not reach the table.
    EXPECT_EQ(extensionEnumValues(ox::String("tovraBloom")).size(), 3u);
}

} // namespace
} // namespace ox::tovra_maya
