// The stand-in's dirty propagation: a node hears of each of its inputs that
// changes (a value set, a connection made or broken), and the nodes
// downstream hear of the inputs fed from what changed; a node may name more
// plugs, whose dependents are reached in turn, each once. And its images
// keep the colours a file stores beside a partial alpha.

#include "host_fixture.h"

#include <maya/MFnNumericAttribute.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MImage.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MPxNode.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::vector<std::string> g_heard;

// input affects output; "side" affects nothing, but the node names "extra"
// dirty when it changes.
class Listener : public MPxNode {
public:
    static inline MObject input, output, side, extra;
    static void* creator() { return new Listener; }
    static MStatus initialize()
    {
        MFnNumericAttribute fn;
        input = fn.create("input", "in", MFnNumericData::kFloat, 0.0);
        output = fn.create("output", "out", MFnNumericData::kFloat, 0.0);
        side = fn.create("side", "sd", MFnNumericData::kFloat, 0.0);
        extra = fn.create("extra", "ex", MFnNumericData::kFloat, 0.0);
        for (const MObject& a : {input, output, side, extra})
            addAttribute(a);
        attributeAffects(input, output);
        return MS::kSuccess;
    }
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected) override
    {
        g_heard.push_back(std::string(MFnDependencyNode(thisMObject()).name().asChar()) + "."
                          + MFnAttribute(plug.attribute()).name().asChar());
        if (plug.attribute() == side)
            affected.append(MPlug(thisMObject(), extra));
        return MS::kSuccess;
    }
};

class DirtyPropagationTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_TRUE(MFnPlugin(plugin).registerNode("listener", MTypeId(0x7f001, 9), Listener::creator,
            Listener::initialize));
        tovra_host::newScene();
        for (const char* name : {"a", "b", "c"})
            ASSERT_FALSE(tovra_host::createNode("listener", name).isNull());
        g_heard.clear();
    }

    static bool heard(const std::string& what)
    {
        for (const std::string& h : g_heard)
            if (h == what)
                return true;
        return false;
    }
};

TEST_F(DirtyPropagationTest, ANodeHearsOfItsOwnInputAndOfWhatItAffects)
{
    ASSERT_EQ(tovra_host::setAttribute("a.input", 1.0), MS::kSuccess);
    EXPECT_TRUE(heard("a.input"));
    EXPECT_TRUE(heard("a.output"));
    EXPECT_FALSE(heard("b.input"));
}

TEST_F(DirtyPropagationTest, DownstreamNodesHearThroughConnectionsEachPlugOnce)
{
    ASSERT_EQ(tovra_host::connect("a.output", "b.input"), MS::kSuccess);
    EXPECT_TRUE(heard("b.input")) << "a new incoming connection";
    ASSERT_EQ(tovra_host::connect("b.output", "c.input"), MS::kSuccess);
    ASSERT_EQ(tovra_host::connect("a.extra", "c.side"), MS::kSuccess);
    g_heard.clear();

    ASSERT_EQ(tovra_host::setAttribute("a.input", 2.0), MS::kSuccess);
    const std::vector<std::string> expected{"a.input", "a.output", "b.input", "b.output", "c.input", "c.output"};
    for (const std::string& e : expected)
        EXPECT_TRUE(heard(e)) << e;
    EXPECT_EQ(g_heard.size(), expected.size());

    // What a node names dirty reaches further too.
    g_heard.clear();
    ASSERT_EQ(tovra_host::setAttribute("a.side", 1.0), MS::kSuccess);
    EXPECT_TRUE(heard("a.extra"));
    EXPECT_TRUE(heard("c.side"));

    g_heard.clear();
    ASSERT_EQ(tovra_host::disconnect("a.output", "b.input"), MS::kSuccess);
    EXPECT_TRUE(heard("b.input")) << "a broken incoming connection";
    EXPECT_FALSE(heard("a.output")) << "the source end changed nothing";
}

// Colours beside a partial alpha are the file's own, not multiplied by it,
// and written back as they are.
TEST_F(DirtyPropagationTest, ImagesKeepStraightColoursBesideAPartialAlpha)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tovra_straight_alpha_" + std::to_string(getpid()) + ".png");
    const unsigned char pixel[4] = {200, 100, 50, 51};
    MImage written;
    ASSERT_EQ(written.setPixels(pixel, 1, 1), MS::kSuccess);
    ASSERT_EQ(written.writeToFile(MString(file.string().c_str()), MString("png")), MS::kSuccess);
    MImage image;
    ASSERT_EQ(image.readFromFile(MString(file.string().c_str()), MImage::kByte), MS::kSuccess);
    const unsigned char* p = image.pixels();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(int(p[0]), 200);
    EXPECT_EQ(int(p[1]), 100);
    EXPECT_EQ(int(p[2]), 50);
    EXPECT_EQ(int(p[3]), 51);

    ASSERT_EQ(image.writeToFile(MString(file.string().c_str()), MString("png")), MS::kSuccess);
    MImage again;
    ASSERT_EQ(again.readFromFile(MString(file.string().c_str()), MImage::kByte), MS::kSuccess);
    EXPECT_EQ(int(again.pixels()[0]), 200);
    EXPECT_EQ(int(again.pixels()[3]), 51);
    std::filesystem::remove(file);
}

} // namespace
