// The decimal time node in the stand-in host: reading its hour, minute or
// second runs the node's compute, which splits the time of day into its whole
// hours, minutes and seconds; a new time is split afresh.

#include <gtest/gtest.h>

#include <maya/MFnPlugin.h>
#include <maya/MPlug.h>

#include <string>

#include <tovra_host/host.h>
#include <tovra_host/mel.h>
#include <tovra_host/testkit.h>

#include "support/host_support.h"
#include "src/node_type_info.h"

namespace ox::tovra_maya::nodes {
namespace {

class HostDecimalTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test_support::hostHasAttributes());
        tovra_host::resetHost();
        tovra_host::newScene();
        // Registered as the plug-in entry registers it (a host reset forgets it).
        const NodeTypeInfo& info = nodeTypeInfoOrEmpty(nodeTypeTable(), MString("tovraDecimalTime"));
        static const MObject pluginObject = tovra_host::pluginObject("tovra_decimal_time_tests", ".");
        MFnPlugin plugin(pluginObject, "Tovra tests", "1.0");
        ASSERT_TRUE(plugin.registerNode(info.mayaTypeName, info.typeId, info.creator, info.initializer,
            static_cast<MPxNode::Type>(info.nodeType), &info.classification));
        ASSERT_FALSE(tovra_host::createNode("tovraDecimalTime", "clock").isNull());
    }
    void TearDown() override { tovra_host::resetHost(); }

    static int part(const char* output) { return tovra_host::findPlug(std::string("clock.") + output).asInt(); }
};

struct SplitCase {
    double time;
    int hour, minute, second;
};

TEST_F(HostDecimalTime, ANewNodeSplitsTwelveHours)
{
    EXPECT_EQ(part("outHour"), 12);
    EXPECT_EQ(part("outMinute"), 0);
    EXPECT_EQ(part("outSecond"), 0);
}

TEST_F(HostDecimalTime, EachTimeSplitsIntoWholeHoursMinutesAndSeconds)
{
    // The seconds of the last two come from the single-precision time:
    // 13.7525 is held as 13.75249958..., so its 9 seconds become 8.99...,
    // and 23.999 as 23.99900055...
    const SplitCase cases[] = {
        {0, 0, 0, 0},
        {24, 24, 0, 0},
        {6.5, 6, 30, 0},
        {18.25, 18, 15, 0},
        {13.7525, 13, 45, 8},
        {23.999, 23, 59, 56},
        {12.5, 12, 30, 0},
        {6.25, 6, 15, 0},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.time);
        ASSERT_TRUE(tovra_host::setAttribute("clock.time", c.time));
        EXPECT_EQ(part("outHour"), c.hour);
        EXPECT_EQ(part("outMinute"), c.minute);
        EXPECT_EQ(part("outSecond"), c.second);
    }
}

// A time that reaches the node outside the day (through a connection, past
// the attribute's range) splits as it is; each part is then held to its own
// range, with no carry from one part into another.
TEST_F(HostDecimalTime, ATimeOutsideTheDayHoldsEachPartToItsRange)
{
    ASSERT_FALSE(tovra_host::createNode("transform", "source").isNull());
    ASSERT_TRUE(tovra_host::connect("source.translateX", "clock.time"));
    const SplitCase cases[] = {
        {24.5, 24, 30, 0},
        {30, 24, 0, 0},
        {-1.5, 0, 0, 0},
        {1e12, 24, 0, 0}, // far past what an integer holds
        {-1e12, 0, 0, 0},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.time);
        ASSERT_TRUE(tovra_host::setAttribute("source.translateX", c.time));
        EXPECT_EQ(part("outHour"), c.hour);
        EXPECT_EQ(part("outMinute"), c.minute);
        EXPECT_EQ(part("outSecond"), c.second);
    }
}

// Another plug of the node is no output of the split: the node hands it on
// and its value stays as set.
TEST_F(HostDecimalTime, TheTimeItselfKeepsItsValue)
{
    ASSERT_TRUE(tovra_host::setAttribute("clock.time", 7.75));
    EXPECT_EQ(part("outMinute"), 45);
    EXPECT_FLOAT_EQ(tovra_host::findPlug("clock.time").asFloat(), 7.75f);
}

} // namespace
} // namespace ox::tovra_maya::nodes
