// Which node types start-up registers: the filter over the whole registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "src/plugin.h"
#include "src/node_type_info.h"

namespace {

using ox::tovra_maya::nodes::nodeTypeInfoOrEmpty;
using ox::tovra_maya::nodes::nodeTypeTable;

// The developer flag comes in as an argument, so the result does not depend on TOVRA_DEV. The set
// sorts the names, which is why the registry-order test reads nodeTypeNames itself.
std::set<std::string> keptTypes(bool developer)
{
    std::set<std::string> kept;
    for (const MString& name : ox::tovra_maya::nodeTypeNames(nodeTypeTable()))
        if (!ox::tovra_maya::skipNodeType(developer, nodeTypeInfoOrEmpty(nodeTypeTable(), name)))
            kept.insert(name.asUTF8());
    return kept;
}

TEST(StartUpFilter, KeepsTheReleasedTypesAndEveryTypeInDeveloperMode)
{
    EXPECT_EQ(ox::tovra_maya::nodeTypeNames(nodeTypeTable()).size(), 134u);
    // A set drops duplicates, so reaching 134 again also shows that no two registry entries share
    // a name.
    EXPECT_EQ(keptTypes(true).size(), 134u);
    // 134 - 108 = 26 types are held back outside developer mode. A type added to the registry
    // changes the totals above, and this one too if the filter keeps it.
    EXPECT_EQ(keptTypes(false).size(), 108u);
}

TEST(StartUpFilter, RulesInTheirOrder)
{
    const std::set<std::string> kept = keptTypes(false);
    struct Case {
        const char* type;
        bool registered;
    };
    const Case cases[] = {
        {"tovraSun", true},           // a geometry base, but always registered
        {"tovraGroundPlane", true},   // likewise
        {"tovraComplexLayer", false}, // never registered
        {"tovraComplexSheet", false},
        {"tovraIesLight", true},      // a geometry base, excepted by name
        {"tovraGrass", true},         // a modifier base, excepted by name
        {"tovraDisk", false},         // a geometry
        {"tovraScatter", false},      // modifiers
        {"tovraSmoothNormals", false},
        {"tovraSubdivision", false},
        {"tovraAreaLight", false},    // ids above the released range
        {"tovraTerrain", false},
        {"tovraBeautyPass", true},
        {"tovraPbr", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kept.count(c.type) == 1, c.registered) << c.type;
    for (const MString& name : ox::tovra_maya::nodeTypeNames(nodeTypeTable())) {
        const auto& info = nodeTypeInfoOrEmpty(nodeTypeTable(), name);
        // Only the low byte of the id is compared: 119 is still in range, 120 must be dropped. The
        // check runs one way, since a type with a lower id can still be dropped by another rule.
        if ((info.typeId.id() & 0xffu) > 119) {
            EXPECT_EQ(kept.count(name.asUTF8()), 0u) << name.asUTF8();
        }
    }
}

TEST(StartUpFilter, DeveloperModeIsTheTrimmedValueOne)
{
    struct Case {
        const char* value;
        bool developer;
    };
    // Whitespace around the value is ignored, but the rest is compared as text and not as a
    // number, so "01" does not count as 1.
    const Case cases[] = {{"1", true}, {" 1 ", true}, {"\t1\n", true}, {"true", false}, {"01", false},
                          {"", false}, {"0", false}};
    for (const Case& c : cases) {
        setenv("TOVRA_DEV", c.value, 1);
        EXPECT_EQ(ox::tovra_maya::developerMode(), c.developer) << '"' << c.value << '"';
    }
    // An unset variable means off, and clearing it keeps the last case's value from reaching later
    // tests in this process.
    unsetenv("TOVRA_DEV");
    EXPECT_FALSE(ox::tovra_maya::developerMode());
}

TEST(StartUpFilter, NamesFollowTheRegistryOrder)
{
    // Bucket by bucket (the low byte of the name's hash), never alphabetical.
    ox::u64 lastBucket = 0;
    for (const MString& name : ox::tovra_maya::nodeTypeNames(nodeTypeTable())) {
        const ox::u64 bucket = ox::hash(name.asUTF8(), ~0ull) & 0xffu;
        // Equal buckets are allowed because names can share a low byte: 3, 3, 7 passes, 7, 3
        // fails.
        EXPECT_GE(bucket, lastBucket) << name.asUTF8();
        lastBucket = bucket;
    }
}

TEST(PluginRecord, VersionText) { EXPECT_EQ(ox::tovra_maya::pluginVersion().toString(true), "24.6.0.0"); }

} // namespace
