// Parts of the node base that need no host state: short names, the base-type
// test of a type record and the saved-value record.

#include <gtest/gtest.h>

#include <memory>

#include "src/drag_and_drop.h"
#include "src/node.h"
#include "src/node_attributes.h"
#include "src/node_type_info.h"

namespace ox::tovra_maya::nodes {
namespace {

TEST(NodeAttributes, ShortNamesHaveTwoExceptionsComparedExactly)
{
    struct Case {
        const char* longName;
        const char* shortName;
    };
    const Case cases[] = {
        {"uvCoord", "uv"},
        {"uvFilterSize", "fs"},
        {"UVCoord", "UVCoord"},
        {"uvcoord", "uvcoord"},
        {"uvFilterSizeX", "uvFilterSizeX"},
        {"color", "color"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(shortAttributeName(MString(c.longName)).asChar(), c.shortName) << c.longName;
}

TEST(NodeTypeRecord, HasBaseTakesNamesWithoutThePrefixInHostForm)
{
    NodeTypeInfo info;
    info.mayaTypeName = "tovraPlastic";
    info.baseTypes.push_back(MString("tovraSmart"));
    info.baseTypes.push_back(MString("tovraMaterial"));

    struct Case {
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"material", true},
        {"tovraMaterial", true},
        {"Material", true},      // tests "tovraMaterial" too
        {"plastic", true},       // the type itself
        {"tovraPlastic", true},
        {"smart", true},
        {"texture", false},
        {"tovramaterial", false}, // has the prefix: compared as given
        {"", false},              // asks for "tovra"
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasBase(info, MString(c.name)), c.expected) << c.name;

    NodeTypeInfo bare;
    bare.mayaTypeName = "tovra";
    EXPECT_TRUE(hasBase(bare, MString("")));
}

TEST(SavedPlugValue, AFreshRecordIsAllZero)
{
    const SavedPlugValue fresh;
    EXPECT_EQ(fresh.dataType, 0);
    EXPECT_EQ(fresh.unitType, 0);
    EXPECT_EQ(sizeof(fresh.value), 32u);
    for (unsigned char byte : fresh.value.bytes)
        EXPECT_EQ(byte, 0);
}

class BareNode : public Node {
public:
    MString engineTypeName() const override { return "bare"; }
    MString mayaTypeName() const override { return "tovraBare"; }
};

TEST(Node, ANewNodeHasNoCallbacksNoSavedValuesAndSerialScheduling)
{
    // Destroying a node whose postConstructor never ran removes no callback.
    auto node = std::make_unique<BareNode>();
    EXPECT_EQ(node->schedulingType(), MPxNode::kSerial);
    EXPECT_EQ(node->nameCallbackId(), 0u);
    EXPECT_EQ(node->attributeCallbackId(), 0u);
    EXPECT_FALSE(node->hasSeenPatternName());
    EXPECT_FALSE(node->hasNotifiedAddedToModel());
    EXPECT_TRUE(node->savedPlugValues().empty());
    // A plug the node does not know is not saved or restored.
    node->restorePlugValue(MPlug());
    EXPECT_TRUE(node->savedPlugValues().empty());
}

TEST(NodeBehavior, ClaimsNoDrag)
{
    std::unique_ptr<NodeBehavior> behavior(static_cast<NodeBehavior*>(NodeBehavior::creator()));
    MObject a, b;
    MPlug pa, pb;
    EXPECT_FALSE(behavior->shouldBeUsedFor(a, b, pa, pb));
}

} // namespace
} // namespace ox::tovra_maya::nodes
