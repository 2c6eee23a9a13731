// Host scene files whose shape makes work grow: instancing that multiplies
// the DAG's paths, deep parent chains, wide and flat scenes of unnamed
// nodes, long chains and cycles of connections. Each opens, walks and
// answers as a small one does, or is refused at the DAG's stated bound with
// the file and line; none may hang (a hang ends at the test's timeout). The
// work is counted where the host lets a plug-in see it: the dirty messages
// a node hears while a file is read.

#include "host_fixture.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MItDag.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MPxNode.h>

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The lines before the first statement of every file written here.
const std::string kHeader = "//Maya ASCII 2025 scene\nrequires maya \"2025\";\n";
constexpr int kHeaderLines = 2;

std::size_t g_heard = 0;

// input affects output, as a shading node's inputs its result.
class Relay : public MPxNode {
public:
    static inline MObject input, output;
    static void* creator() { return new Relay; }
    static MStatus initialize()
    {
        MFnNumericAttribute fn;
        input = fn.create("input", "in", MFnNumericData::kFloat, 0.0);
        output = fn.create("output", "out", MFnNumericData::kFloat, 0.0);
        addAttribute(input);
        addAttribute(output);
        attributeAffects(input, output);
        return MS::kSuccess;
    }
    MStatus setDependentsDirty(const MPlug&, MPlugArray&) override
    {
        ++g_heard;
        return MS::kSuccess;
    }
};

class SceneScaleTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_TRUE(MFnPlugin(plugin).registerNode("relay", MTypeId(0x7f001, 21), Relay::creator, Relay::initialize));
        folder = fs::temp_directory_path() / ("tovra_scene_scale_" + std::to_string(getpid()));
        fs::create_directories(folder);
        g_heard = 0;
    }

    void TearDown() override
    {
        tovra_host::newScene();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        HostTest::TearDown();
    }

    // Writes the statements after the header and opens the file; the error is empty when it opened.
    std::string open(const std::string& name, const std::vector<std::string>& statements)
    {
        const fs::path path = folder / name;
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << kHeader;
            for (const std::string& s : statements)
                out << s << "\n";
        }
        std::string error;
        const MStatus opened = tovra_host::openSceneFile(path.string(), &error);
        if (!opened && error.empty())
            return "failed without a reason";
        return opened ? std::string() : error;
    }

    fs::path folder;
};

// Each level's node lies under two transforms that both lie under the level
// above: the paths to level k number 2^k.
std::vector<std::string> diamond(int levels)
{
    std::vector<std::string> out{"createNode transform -n \"d0\";"};
    for (int k = 1; k <= levels; ++k) {
        const std::string above = "d" + std::to_string(k - 1);
        const std::string node = "d" + std::to_string(k);
        const std::string side = "e" + std::to_string(k);
        out.push_back("createNode transform -n \"" + node + "\" -p \"" + above + "\";");
        out.push_back("createNode transform -n \"" + side + "\" -p \"" + above + "\";");
        out.push_back("parent -add \"" + node + "\" \"" + side + "\";");
    }
    return out;
}

std::vector<std::string> chain(int depth)
{
    std::vector<std::string> out{"createNode transform -n \"c0\";"};
    for (int k = 1; k < depth; ++k)
        out.push_back("createNode transform -n \"c" + std::to_string(k) + "\" -p \"c" + std::to_string(k - 1) + "\";");
    return out;
}

// count nodes of the type named n0, n1, ..., and a connection from each to
// the next; made from the far end when reversed, closed into a cycle when asked.
std::vector<std::string> connected(const std::string& type, const std::string& from, const std::string& to, int count,
    bool reversed, bool cycle)
{
    std::vector<std::string> out;
    for (int k = 0; k < count; ++k)
        out.push_back("createNode " + type + " -n \"n" + std::to_string(k) + "\";");
    auto link = [&](int a, int b) {
        out.push_back("connectAttr \"n" + std::to_string(a) + "." + from + "\" \"n" + std::to_string(b) + "." + to + "\";");
    };
    for (int k = 0; k + 1 < count; ++k)
        link(reversed ? count - 2 - k : k, reversed ? count - 1 - k : k + 1);
    if (cycle)
        link(count - 1, 0);
    return out;
}

MObject node(const std::string& name) { return tovra_host::findNode(name); }

TEST_F(SceneScaleTest, InstancingOpensWithEveryPathAndIsRefusedPastTheBound)
{
    ASSERT_EQ(open("diamond12.ma", diamond(12)), "");
    const MObject leaf = node("d12");
    MDagPathArray paths;
    ASSERT_EQ(MDagPath::getAllPathsTo(leaf, paths), MS::kSuccess);
    ASSERT_EQ(paths.length(), 4096u);
    EXPECT_TRUE(MFnDagNode(leaf).isInstanced(true));
    EXPECT_FALSE(MFnDagNode(node("e12")).isInstanced(false));
    // The walk meets every path once, and each answers its place among them.
    unsigned int met = 0;
    for (MItDag it; !it.isDone(); it.next()) {
        MDagPath path;
        ASSERT_EQ(it.getPath(path), MS::kSuccess);
        if (!(path.node() == leaf))
            continue;
        const unsigned int number = path.instanceNumber();
        ASSERT_LT(number, paths.length());
        EXPECT_EQ(std::string(paths[number].fullPathName().asChar()), path.fullPathName().asChar());
        EXPECT_TRUE(path.isInstanced());
        ++met;
    }
    EXPECT_EQ(met, 4096u);
    EXPECT_EQ(tovra_host::findNode("|d0|e1|d1|e2|d2").isNull(), false) << "a path through the second parent";
    EXPECT_TRUE(tovra_host::findNode("|d0|d2").isNull()) << "no such path";

    // Forty levels would make 2^40 paths: the statement that passes the bound on one node's paths
    // is refused.
    const std::vector<std::string> deep = diamond(40);
    const std::string error = open("diamond40.ma", deep);
    const std::string prefix = "diamond40.ma line ";
    ASSERT_EQ(error.rfind(prefix, 0), 0u) << error;
    const int line = std::stoi(error.substr(prefix.size()));
    EXPECT_GT(line, kHeaderLines + 1 + 3 * 12) << "twelve levels open";
    EXPECT_LE(line, kHeaderLines + static_cast<int>(deep.size()));
    EXPECT_NE(error.find("would give a node more than 100000 instance paths"), std::string::npos) << error;
}

// One shape placed by "parent -add" under as many transforms as the bound
// on one node's paths allows, and one more: each placing costs the same
// however many the shape has, so the file reads to its last line at once and
// is refused there; the instances read before it answer their paths, and
// losing some of them keeps the counts right.
TEST_F(SceneScaleTest, OneShapeUnderMoreTransformsThanTheBoundIsRefusedAtTheLineThatPassesIt)
{
    constexpr int kTransforms = 100001;
    std::vector<std::string> statements{"createNode transform -n \"t0\";", "createNode mesh -n \"s\" -p \"t0\";"};
    for (int k = 1; k < kTransforms; ++k)
        statements.push_back("createNode transform -n \"t" + std::to_string(k) + "\";");
    for (int k = 1; k < kTransforms; ++k)
        statements.push_back("parent -s -nc -r -add \"|t0|s\" \"t" + std::to_string(k) + "\";");
    const std::string error = open("instances.ma", statements);
    EXPECT_EQ(error,
        "instances.ma line " + std::to_string(kHeaderLines + static_cast<int>(statements.size()))
            + ": parent: placing 's' under 't100000' would give a node more than 100000 instance paths");

    const MObject shape = node("s");
    MDagPathArray paths;
    ASSERT_EQ(MDagPath::getAllPathsTo(shape, paths), MS::kSuccess);
    EXPECT_EQ(paths.length(), 100000u);
    EXPECT_EQ(std::string(paths[99999].fullPathName().asChar()), "|t99999|s");
    // The last instance and one from the middle go; an instance fits again.
    ASSERT_EQ(tovra_host::deleteNode(node("t99999")), MS::kSuccess);
    ASSERT_EQ(tovra_host::deleteNode(node("t500")), MS::kSuccess);
    // Each path answers its place among them as the links change.
    const auto numbered = [&](std::size_t count) {
        ASSERT_EQ(MDagPath::getAllPathsTo(shape, paths), MS::kSuccess);
        ASSERT_EQ(paths.length(), count);
        for (const unsigned int k : {0u, 499u, 500u, unsigned(count) - 1})
            EXPECT_EQ(paths[k].instanceNumber(), k) << paths[k].fullPathName().asChar();
    };
    numbered(99998);
    EXPECT_TRUE(tovra_host::runMel("parent -add |t0|s t100000"));
    numbered(99999);
    EXPECT_EQ(std::string(paths[99998].fullPathName().asChar()), "|t100000|s");
    EXPECT_TRUE(MFnDagNode(shape).isInstanced(false));
}

// Below a node of 65536 paths, a chain's every node has as many: within the
// bound on one node's paths, the scene's path nodes in all pass theirs well
// before the chain reaches the depth bound.
TEST_F(SceneScaleTest, AChainUnderManyPathsStopsAtTheBoundOnPathNodes)
{
    std::vector<std::string> statements = diamond(16);
    const std::size_t above = statements.size();
    for (int k = 0; k < 900; ++k)
        statements.push_back("createNode transform -n \"t" + std::to_string(k) + "\" -p \""
            + (k == 0 ? std::string("d16") : "t" + std::to_string(k - 1)) + "\";");
    const std::string error = open("fan.ma", statements);
    const std::string prefix = "fan.ma line ";
    ASSERT_EQ(error.rfind(prefix, 0), 0u) << error;
    const int line = std::stoi(error.substr(prefix.size()));
    EXPECT_GT(line, kHeaderLines + static_cast<int>(above)) << "the diamond opens";
    EXPECT_NE(error.find("would make the DAG's paths hold "), std::string::npos) << error;
    EXPECT_NE(error.find("more than the limit of 100000000"), std::string::npos) << error;
}

TEST_F(SceneScaleTest, DeepChainsOpenToTheDepthBoundAndStopThere)
{
    ASSERT_EQ(open("chain1000.ma", chain(1000)), "");
    MDagPath deepest;
    ASSERT_EQ(MDagPath::getAPathTo(node("c999"), deepest), MS::kSuccess);
    EXPECT_EQ(deepest.length(), 1000u);
    EXPECT_EQ(std::string(deepest.fullPathName().asChar()).rfind("|c0|c1|c2|", 0), 0u);
    EXPECT_FALSE(deepest.isInstanced());
    unsigned int walked = 0, deepestWalked = 0;
    for (MItDag it; !it.isDone(); it.next()) {
        ++walked;
        deepestWalked = std::max(deepestWalked, it.depth());
    }
    EXPECT_EQ(deepestWalked, 1000u);
    EXPECT_GE(walked, 1000u);
    EXPECT_EQ(tovra_host::deleteNode(node("c0")), MS::kSuccess);
    EXPECT_TRUE(node("c999").isNull()) << "a transform goes with its children";

    const std::string error = open("chain20000.ma", chain(20000));
    EXPECT_EQ(error,
        "chain20000.ma line " + std::to_string(kHeaderLines + 1001)
            + ": createNode: placing a new transform under 'c999' would put a node 1001 levels deep, more than the "
              "limit of 1000 levels");
}

TEST_F(SceneScaleTest, WideAndFlatScenesOfUnnamedNodesKeepTheNamingRules)
{
    std::vector<std::string> wide{"createNode transform -n \"wide\";"};
    for (int k = 0; k < 20000; ++k)
        wide.push_back("createNode transform -p \"wide\";");
    for (int k = 0; k < 20000; ++k)
        wide.push_back("createNode transform;");
    ASSERT_EQ(open("wide.ma", wide), "");
    const MFnDagNode top(node("wide"));
    ASSERT_EQ(top.childCount(), 20000u);
    EXPECT_EQ(std::string(MFnDependencyNode(top.child(0)).name().asChar()), "transform1");
    EXPECT_EQ(std::string(MFnDependencyNode(top.child(19999)).name().asChar()), "transform20000");
    EXPECT_FALSE(node("transform40000").isNull());
    EXPECT_TRUE(node("transform40001").isNull());

    // A freed number is the lowest free one again; a new name takes it, then goes on past the others.
    ASSERT_EQ(tovra_host::deleteNode(node("transform7")), MS::kSuccess);
    ASSERT_EQ(tovra_host::deleteNode(node("transform30")), MS::kSuccess);
    EXPECT_EQ(std::string(MFnDependencyNode(tovra_host::createNode("transform")).name().asChar()), "transform7");
    EXPECT_EQ(std::string(MFnDependencyNode(tovra_host::createNode("transform")).name().asChar()), "transform30");
    EXPECT_EQ(std::string(MFnDependencyNode(tovra_host::createNode("transform")).name().asChar()), "transform40001");
    ASSERT_EQ(tovra_host::rename(node("transform5"), "kept"), MS::kSuccess);
    EXPECT_EQ(std::string(MFnDependencyNode(tovra_host::createNode("transform")).name().asChar()), "transform5");
}

TEST_F(SceneScaleTest, LongChainsAndCyclesOfConnectionsOpen)
{
    struct Case {
        const char* file;
        bool reversed, cycle;
    };
    for (const Case& c : {Case{"forward.ma", false, false}, Case{"reversed.ma", true, false}, Case{"cycle.ma", false, true}}) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(open(c.file, connected("transform", "tx", "tx", 20000, c.reversed, c.cycle)), "");
        MPlugArray sources;
        EXPECT_TRUE(tovra_host::findPlug("n19999.tx").connectedTo(sources, true, false));
        ASSERT_EQ(sources.length(), 1u);
        EXPECT_EQ(std::string(sources[0].name().asChar()), "n19998.translateX");
        EXPECT_EQ(tovra_host::findPlug("n0.tx").isDestination(), c.cycle);
    }
}

// Made from its far end, a chain would be walked again for each link: while
// the file is read each plug is dirtied once, so a node hears of each of its
// plugs at most once.
TEST_F(SceneScaleTest, WhileAFileIsReadEachPlugIsDirtiedOnce)
{
    constexpr int kCount = 2000;
    for (bool cycle : {true, false}) {
        SCOPED_TRACE(cycle ? "cycle" : "chain");
        // Emptying the last scene tells its nodes of their broken connections.
        tovra_host::newScene();
        g_heard = 0;
        ASSERT_EQ(open("relays.ma", connected("relay", "output", "input", kCount, true, cycle)), "");
        EXPECT_GT(g_heard, 0u);
        EXPECT_LE(g_heard, 2u * kCount) << "two plugs per node";
    }
    // Outside a read, a change reaches everything downstream again: the chain's first input.
    g_heard = 0;
    ASSERT_EQ(tovra_host::findPlug("n0.input").setValue(1.0f), MS::kSuccess);
    EXPECT_EQ(g_heard, 2u * kCount);
}

} // namespace
