// Counting the connected children of compound plugs: a child counts once,
// whether it or anything below it is connected, in either direction; on a
// whole array of compounds a child counts when any element's child does.
// Also the string array, which shares the shape of the other value arrays.
#include "host_fixture.h"

#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MPlug.h>
#include <maya/MPxNode.h>
#include <maya/MStringArray.h>

#include <string>
#include <vector>

namespace {

// pair {pairA, pairB}; outer {inner {deep}, flat}; items[] {itemX, itemY};
// plain; src and src2 to connect from.
class Compounds : public MPxNode {
public:
    static void* creator() { return new Compounds; }
    static MStatus initialize()
    {
        // Both function sets are reused: each create() attaches them to the new attribute, so
        // addChild and setArray act on the compound created last. That is why inner gets its child
        // before outer is created.
        MFnNumericAttribute num;
        MFnCompoundAttribute compound;
        const MObject pairA = num.create("pairA", "pa", MFnNumericData::kFloat, 0.0);
        const MObject pairB = num.create("pairB", "pb", MFnNumericData::kFloat, 0.0);
        const MObject pair = compound.create("pair", "p");
        compound.addChild(pairA);
        compound.addChild(pairB);

        const MObject deep = num.create("deep", "dp", MFnNumericData::kFloat, 0.0);
        const MObject inner = compound.create("inner", "in");
        compound.addChild(deep);
        const MObject flat = num.create("flat", "fl", MFnNumericData::kFloat, 0.0);
        const MObject outer = compound.create("outer", "ou");
        compound.addChild(inner);
        compound.addChild(flat);

        const MObject itemX = num.create("itemX", "ix", MFnNumericData::kFloat, 0.0);
        const MObject itemY = num.create("itemY", "iy", MFnNumericData::kFloat, 0.0);
        const MObject items = compound.create("items", "it");
        compound.addChild(itemX);
        compound.addChild(itemY);
        // Still acts on items and makes the compound itself an array, so each element has its own
        // itemX and itemY.
        compound.setArray(true);

        const MObject plain = num.create("plain", "pl", MFnNumericData::kFloat, 0.0);
        const MObject src = num.create("src", "s", MFnNumericData::kFloat, 0.0);
        const MObject src2 = num.create("src2", "s2", MFnNumericData::kFloat, 0.0);
        // Just the top-level attributes are listed; children such as pairA and deep belong to
        // their compound.
        for (const MObject& a : {pair, outer, items, plain, src, src2})
            addAttribute(a);
        return MS::kSuccess;
    }
};

struct ChildrenCase {
    const char* name;
    // The connections are made in this order before the count; an empty list leaves the nodes
    // unconnected.
    std::vector<std::pair<std::string, std::string>> connections; // source, destination
    // The plug whose children are counted, which may be a compound, one array element, a whole
    // array or a plain value.
    const char* plug;
    unsigned int expected;
};

// Runs the same body for each ChildrenCase on a host with two nodes, a and b, so that a connection
// can run from one node to the other in either direction.
class PlugChildren : public HostTest, public testing::WithParamInterface<ChildrenCase> {
protected:
    void SetUp() override
    {
        // Must come first, because the registration below uses the plugin object and the host that
        // the base fixture provides.
        HostTest::SetUp();
        ASSERT_TRUE(MFnPlugin(plugin).registerNode("compounds", MTypeId(0x7f0c1, 1), Compounds::creator,
                                                   Compounds::initialize));
        tovra_host::createNode("compounds", "a");
        tovra_host::createNode("compounds", "b");
    }
};

TEST_P(PlugChildren, CountsEachChildWithAConnectionOnceAtAnyDepth)
{
    const ChildrenCase& c = GetParam();
    for (const auto& [source, destination] : c.connections)
        ASSERT_EQ(tovra_host::connect(source, destination), MS::kSuccess) << source << " -> " << destination;
    MStatus status;
    const MPlug plug = tovra_host::findPlug(c.plug, &status);
    ASSERT_TRUE(status) << c.plug;
    // Starts as a failure, so the success checked below must have been written by the call.
    MStatus counted = MS::kFailure;
    EXPECT_EQ(plug.numConnectedChildren(&counted), c.expected);
    EXPECT_EQ(counted, MS::kSuccess);
}

// The whole-array cases show what is counted. With items[3].itemY and items[1].itemY connected the
// answer is 1, because both are the same child, itemY; with items[3].itemY and items[1].itemX it
// is 2. Likewise a connection to deep counts as 1 for outer, through its child inner, and as 1 for
// inner itself.
INSTANTIATE_TEST_SUITE_P(Cases, PlugChildren,
    testing::Values(
        ChildrenCase{"nothingConnected", {}, "a.pair", 0},
        ChildrenCase{"oneChildIn", {{"b.src", "a.pairA"}}, "a.pair", 1},
        ChildrenCase{"bothChildrenIn", {{"b.src", "a.pairA"}, {"b.src2", "a.pairB"}}, "a.pair", 2},
        ChildrenCase{"childAsSource", {{"a.pairB", "b.plain"}}, "a.pair", 1},
        ChildrenCase{"grandchildCountsItsChild", {{"b.src", "a.deep"}}, "a.outer", 1},
        ChildrenCase{"grandchildAndChild", {{"b.src", "a.deep"}, {"b.src2", "a.flat"}}, "a.outer", 2},
        ChildrenCase{"innerCompoundItself", {{"b.src", "a.deep"}}, "a.inner", 1},
        ChildrenCase{"elementChild", {{"b.src", "a.items[3].itemY"}}, "a.items[3]", 1},
        ChildrenCase{"otherElementUntouched", {{"b.src", "a.items[3].itemY"}, {"b.src2", "a.items[1].itemX"}},
                     "a.items[1]", 1},
        ChildrenCase{"wholeArrayOnePerChild",
                     {{"b.src", "a.items[3].itemY"}, {"b.src2", "a.items[1].itemY"}}, "a.items", 1},
        ChildrenCase{"wholeArrayBothChildren",
                     {{"b.src", "a.items[3].itemY"}, {"b.src2", "a.items[1].itemX"}}, "a.items", 2},
        ChildrenCase{"plainPlugHasNoChildren", {{"b.src", "a.plain"}}, "a.plain", 0}),
    [](const testing::TestParamInfo<ChildrenCase>& info) { return info.param.name; });

TEST_F(HostTest, ANullPlugHasNoChildrenToCount)
{
    // Starts as a success, so the error has to come from the call. The count alone would not tell
    // a null plug from one without connections.
    MStatus status = MS::kSuccess;
    EXPECT_EQ(MPlug().numConnectedChildren(&status), 0u);
    EXPECT_EQ(status, MS::kInvalidParameter);
}

TEST(StringArray, KeepsTheCallsOfTheOtherValueArrays)
{
    const MString names[] = {MString("a"), MString("b"), MString("c")};
    MStringArray list(names, 3);
    ASSERT_EQ(list.length(), 3u);
    EXPECT_EQ(list.append("d"), MS::kSuccess);
    EXPECT_EQ(list.insert("front", 0), MS::kSuccess);
    // The list has five elements here, so position 9 lies past the end; the insertion is refused
    // and the list stays as it is.
    EXPECT_EQ(list.insert("late", 9), MS::kInvalidParameter);
    // The list goes from front, a, b, c, d to front, a, c, d, so index 2 in the set() call below
    // means c.
    EXPECT_EQ(list.remove(2), MS::kSuccess); // "b"
    EXPECT_EQ(list.remove(7), MS::kInvalidParameter);
    EXPECT_EQ(list.set("C", 2), MS::kSuccess);
    std::vector<std::string> seen;
    for (unsigned int i = 0; i < list.length(); ++i)
        seen.push_back(list[i].asChar());
    EXPECT_EQ(seen, (std::vector<std::string>{"front", "a", "C", "d"}));

    const MStringArray filled(2, MString("x"));
    EXPECT_EQ(filled.length(), 2u);
    EXPECT_EQ(filled[1], MString("x"));
    // An array of its own: changing its first element below must leave filled alone, or the two
    // would still compare equal.
    MStringArray copy = filled;
    EXPECT_TRUE(copy == filled);
    copy[0] = "y";
    EXPECT_TRUE(copy != filled);
    // Growing from 2 to 5 keeps the existing elements and fills the new places with empty strings,
    // as index 4 shows.
    EXPECT_EQ(copy.setLength(5), MS::kSuccess);
    EXPECT_EQ(copy.length(), 5u);
    EXPECT_EQ(copy[4], MString());
    EXPECT_EQ(copy.clear(), MS::kSuccess);
    EXPECT_EQ(copy.length(), 0u);
}

} // namespace
