// The stand-in's built-in node types against what real host scene files
// address: every type they create, every attribute they connect, every value
// they set on the types that make a render; the default nodes of a new
// scene; per-face shading from component lists.
#include "host_fixture.h"

#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MIntArray.h>
#include <maya/MObjectArray.h>
#include <maya/MPlugArray.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

const char* const kHostScenes[] = {"NestedInstancedShading.ma", "CubesImageFormat.ma", "CubeGrid1.ma", "testScene.ma",
    "one-group.ma", "TextureTest.ma"};

// One plug a scene file addresses: the node's type, the plug's path below the node.
struct Addressed {
    std::string file;
    std::string type;
    std::string path;
    bool connected;
};

// The statements of a scene file, split at the semicolons outside strings,
// comment lines left out.
std::vector<std::string> statements(const std::string& text)
{
    std::vector<std::string> out;
    std::string current;
    bool quoted = false, escaped = false, lineStart = true, comment = false;
    for (char c : text) {
        if (comment) {
            if (c == '\n') {
                comment = false;
                lineStart = true;
            }
            continue;
        }
        if (lineStart && !quoted && c == '/') {
            comment = true;
            continue;
        }
        lineStart = c == '\n';
        current += c;
        if (quoted) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            out.push_back(current);
            current.clear();
        }
    }
    return out;
}

std::vector<std::string> words(const std::string& statement)
{
    static const std::regex word(R"re("(?:[^"\\]|\\.)*"|[^\s;]+)re");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(statement.begin(), statement.end(), word); it != std::sregex_iterator(); ++it) {
        std::string w = it->str();
        if (w.size() >= 2 && w.front() == '"')
            w = w.substr(1, w.size() - 2);
        out.push_back(w);
    }
    return out;
}

std::string leafName(std::string node)
{
    if (!node.empty() && node[0] == ':')
        node = node.substr(1);
    const std::size_t bar = node.rfind('|');
    return bar == std::string::npos ? node : node.substr(bar + 1);
}

// Every plug the file's setAttr and connectAttr statements address, with the
// type of its node (from the file's createNode, else the new scene's node of
// that name). Attributes the file adds itself are left out.
std::vector<Addressed> addressedPlugs(const std::string& file)
{
    std::ifstream in(std::string(TOVRA_TEST_DATA_DIR) + "/host_scenes/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::map<std::string, std::string> types;
    std::map<std::string, std::set<std::string>> added;
    auto typeOf = [&](const std::string& node) {
        auto it = types.find(node);
        if (it != types.end())
            return it->second;
        const MObject existing = tovra_host::findNode(node);
        return existing.isNull() ? "<no node " + node + ">" : std::string(MFnDependencyNode(existing).typeName().asChar());
    };
    std::vector<Addressed> out;
    std::string current;
    auto note = [&](const std::string& node, const std::string& path, bool connected) {
        const std::string top = path.substr(0, path.find_first_of(".["));
        if (added[node].count(top) == 0)
            out.push_back({file, typeOf(node), path, connected});
    };
    auto split = [&](const std::string& plug, bool connected) {
        const std::size_t dot = plug.find('.');
        note(leafName(plug.substr(0, dot)), plug.substr(dot + 1), connected);
    };
    for (const std::string& statement : statements(text.str())) {
        const std::vector<std::string> w = words(statement);
        if (w.empty())
            continue;
        if (w[0] == "createNode") {
            for (std::size_t i = 2; i + 1 < w.size(); ++i)
                if (w[i] == "-n")
                    current = w[i + 1];
            types[current] = w[1];
        } else if (w[0] == "select" && w.size() == 3 && w[1] == "-ne") {
            current = leafName(w[2]);
        } else if (w[0] == "addAttr") {
            for (std::size_t i = 1; i + 1 < w.size(); ++i)
                if (w[i] == "-ln" || w[i] == "-sn")
                    added[current].insert(w[i + 1]);
        } else if (w[0] == "setAttr") {
            for (std::size_t i = 1; i < w.size(); ++i)
                if (w[i].find('.') != std::string::npos && w[i][0] != '-') {
                    if (w[i][0] == '.')
                        note(current, w[i].substr(1), false);
                    else
                        split(w[i], false);
                    break;
                }
        } else if (w[0] == "connectAttr") {
            int plugs = 0;
            for (std::size_t i = 1; i < w.size() && plugs < 2; ++i)
                if (w[i][0] != '-') {
                    split(w[i], true);
                    ++plugs;
                }
        }
    }
    return out;
}

// Ranges ("vt[0:165]") become their first element, as the stand-in names plugs.
std::string firstElements(const std::string& path)
{
    return std::regex_replace(path, std::regex(R"(\[(\d+):\d+\])"), "[$1]");
}

// The types whose values make the render: every value a file sets on them
// must land on a modelled attribute.
const std::set<std::string> kRenderTypes = {"transform", "camera", "mesh", "polyCube", "polySphere", "polyCylinder",
    "polyCone", "lambert", "blinn", "phong", "standardSurface", "file", "place2dTexture", "shadingEngine", "groupId",
    "materialInfo", "resolution"};

// Values of render types that only the host's interactive tools read; the
// stand-in keeps them as written.
const std::set<std::pair<std::string, std::string>> kKeptAsWritten = {{"mesh", "cd"}, {"mesh", "cvd"},
    {"mesh", "hfd"}, {"mesh", "pd"}, {"mesh", "vbc"}, {"mesh", "covm"}, {"mesh", "cdvm"}, {"resolution", "al"},
    {"resolution", "dpi"}, {"resolution", "fld"}, {"resolution", "isu"}, {"resolution", "ldar"},
    {"resolution", "off"}, {"resolution", "pdu"}, {"resolution", "zsl"}};

} // namespace

using SceneTypes = HostTest;

TEST_F(SceneTypes, EveryTypeTheHostScenesCreateIsBuiltIn)
{
    std::set<std::string> types;
    for (const char* file : kHostScenes)
        for (const Addressed& plug : addressedPlugs(file))
            types.insert(plug.type);
    ASSERT_GT(types.size(), 30u);
    for (const std::string& type : types)
        EXPECT_FALSE(tovra_host::createNode(type, "probe").isNull()) << type;
}

TEST_F(SceneTypes, EveryAttributeTheHostScenesConnectOrSetOnRenderTypesExists)
{
    std::map<std::string, std::string> probes;
    std::size_t checked = 0;
    std::vector<std::string> files(std::begin(kHostScenes), std::end(kHostScenes));
    // Our own lit scene: its built-in nodes alike (the plug-in's are checked where it is loaded).
    files.push_back("lit_sphere.ma");
    for (const std::string& file : files)
        for (const Addressed& plug : addressedPlugs(file)) {
            const std::string top = plug.path.substr(0, plug.path.find_first_of(".["));
            if (plug.type == "tovraPbr")
                continue;
            if (!plug.connected && (kRenderTypes.count(plug.type) == 0 || kKeptAsWritten.count({plug.type, top}) != 0))
                continue;
            auto probe = probes.find(plug.type);
            if (probe == probes.end()) {
                const MObject node = tovra_host::createNode(plug.type, "probe_" + plug.type);
                ASSERT_FALSE(node.isNull()) << plug.type;
                probe = probes.emplace(plug.type, MFnDependencyNode(node).name().asChar()).first;
            }
            MStatus status;
            tovra_host::findPlug(probe->second + "." + firstElements(plug.path), &status);
            EXPECT_TRUE(status) << plug.file << ": " << plug.type << "." << plug.path;
            ++checked;
        }
    EXPECT_GT(checked, 1000u);
}

TEST_F(SceneTypes, ANewSceneHoldsTheDefaultNodesSceneFilesAddress)
{
    const std::pair<const char*, const char*> defaults[] = {{"time1", "time"}, {"renderPartition", "partition"},
        {"renderGlobalsList1", "renderGlobalsList"}, {"defaultRenderGlobals", "renderGlobals"},
        {"defaultResolution", "resolution"}, {"defaultShaderList1", "defaultShaderList"},
        {"defaultTextureList1", "defaultTextureList"}, {"defaultRenderUtilityList1", "defaultRenderUtilityList"},
        {"defaultRenderingList1", "defaultRenderingList"}, {"postProcessList1", "postProcessList"},
        {"lightList1", "lightList"}, {"defaultLightSet", "objectSet"}, {"defaultObjectSet", "objectSet"},
        {"initialShadingGroup", "shadingEngine"}, {"initialParticleSE", "shadingEngine"},
        {"initialMaterialInfo", "materialInfo"}, {"lambert1", "lambert"}, {"standardSurface1", "standardSurface"},
        {"defaultColorMgtGlobals", "colorManagementGlobals"}, {"hardwareRenderingGlobals", "hardwareRenderingGlobals"},
        {"hardwareRenderGlobals", "hwRenderGlobals"}, {"lightLinker1", "lightLinker"}, {"ikSystem", "ikSystem"},
        {"defaultRenderLayer", "renderLayer"}, {"persp", "transform"}, {"perspShape", "camera"}, {"top", "transform"},
        {"topShape", "camera"}, {"front", "transform"}, {"frontShape", "camera"}, {"side", "transform"},
        {"sideShape", "camera"}};
    for (const auto& [name, type] : defaults) {
        const MObject node = tovra_host::findNode(name);
        ASSERT_FALSE(node.isNull()) << name;
        EXPECT_EQ(std::string(MFnDependencyNode(node).typeName().asChar()), type) << name;
    }
    // Only the perspective camera renders; the others look along an axis.
    for (const char* camera : {"perspShape", "topShape", "frontShape", "sideShape"}) {
        const bool persp = std::string(camera) == "perspShape";
        EXPECT_EQ(tovra_host::findPlug(std::string(camera) + ".renderable").asBool(), persp) << camera;
        EXPECT_EQ(tovra_host::findPlug(std::string(camera) + ".orthographic").asBool(), !persp) << camera;
    }
    EXPECT_DOUBLE_EQ(tovra_host::findPlug("top.translateY").asDouble(), 1000.1);
    EXPECT_DOUBLE_EQ(tovra_host::findPlug("side.translateX").asDouble(), 1000.1);
    EXPECT_NEAR(tovra_host::findPlug("side.rotateY").asDouble(), 3.14159265358979323846 / 2.0, 1e-12);
    // The perspective camera looks down at the origin from above, so a new object is in view.
    EXPECT_DOUBLE_EQ(tovra_host::findPlug("persp.translateY").asDouble(), 21.0);
    EXPECT_NEAR(tovra_host::findPlug("persp.rotateX").asDouble(), -27.938352729602379 * 3.14159265358979323846 / 180.0,
        1e-12);
    EXPECT_NEAR(tovra_host::findPlug("perspShape.centerOfInterest").asDouble(), 44.82186966202994, 1e-12);
    // The default shading groups belong to the render partition.
    MPlugArray sources;
    const MPlug sets = tovra_host::findPlug("renderPartition.sets");
    std::set<std::string> members;
    for (unsigned int e = 0; e < sets.numElements(); ++e) {
        sets.elementByPhysicalIndex(e).connectedTo(sources, true, false);
        for (unsigned int s = 0; s < sources.length(); ++s)
            members.insert(MFnDependencyNode(sources[s].node()).name().asChar());
    }
    EXPECT_EQ(members, (std::set<std::string>{"initialShadingGroup", "initialParticleSE"}));
}

// A unit cube's faces in groups of its first instance, each group feeding
// its own shading group, as a scene file connects them.
class FaceGroups : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        tovra_host::createNode("polyCube", "maker");
        mesh = tovra_host::createNode("mesh", "cubeShape");
        ASSERT_TRUE(tovra_host::connect("maker.output", "cubeShape.inMesh"));
        for (const char* name : {"redSG", "blueSG"})
            tovra_host::createNode("shadingEngine", name);
    }

    std::vector<std::string> faceShaders()
    {
        MObjectArray shaders;
        MIntArray indices;
        EXPECT_TRUE(MFnMesh(mesh).getConnectedShaders(0, shaders, indices));
        std::vector<std::string> names;
        for (unsigned int f = 0; f < indices.length(); ++f)
            names.push_back(indices[f] < 0 ? "-" : MFnDependencyNode(shaders[static_cast<unsigned int>(indices[f])]).name().asChar());
        return names;
    }

    MObject mesh;
};

TEST_F(FaceGroups, ComponentListsGiveEachGroupItsFaces)
{
    ASSERT_TRUE(tovra_host::connect("cubeShape.iog[0].og[0]", "redSG.dsm[0]"));
    ASSERT_TRUE(tovra_host::connect("cubeShape.iog[0].og[1]", "blueSG.dsm[0]"));
    ASSERT_TRUE(tovra_host::setComponentList("cubeShape.iog[0].og[0].gcl", {"f[0:1]", "f[4]"}));
    ASSERT_TRUE(tovra_host::setComponentList("cubeShape.iog[0].og[1].gcl", {"f[2:3]", "f[5]"}));
    EXPECT_EQ(faceShaders(), (std::vector<std::string>{"redSG", "redSG", "blueSG", "blueSG", "redSG", "blueSG"}));
}

TEST_F(FaceGroups, AGroupWithoutAListTakesTheFacesNoOtherGroupHolds)
{
    ASSERT_TRUE(tovra_host::connect("cubeShape.iog[0].og[0]", "initialShadingGroup.dsm[0]"));
    ASSERT_TRUE(tovra_host::connect("cubeShape.iog[0].og[1]", "redSG.dsm[0]"));
    ASSERT_TRUE(tovra_host::setComponentList("cubeShape.iog[0].og[1].gcl", {"f[3]"}));
    EXPECT_EQ(faceShaders(), (std::vector<std::string>{"initialShadingGroup", "initialShadingGroup",
        "initialShadingGroup", "redSG", "initialShadingGroup", "initialShadingGroup"}));
}

TEST_F(FaceGroups, FacesInNoGroupTakeTheShadingOfTheWholeInstance)
{
    ASSERT_TRUE(tovra_host::connect("cubeShape.iog[0]", "initialShadingGroup.dsm[0]"));
    ASSERT_TRUE(tovra_host::connect("cubeShape.iog[0].og[0]", "blueSG.dsm[0]"));
    ASSERT_TRUE(tovra_host::setComponentList("cubeShape.iog[0].og[0].gcl", {"f[1]"}));
    EXPECT_EQ(faceShaders(), (std::vector<std::string>{"initialShadingGroup", "blueSG", "initialShadingGroup",
        "initialShadingGroup", "initialShadingGroup", "initialShadingGroup"}));
}

TEST_F(FaceGroups, MalformedComponentListsAreRefused)
{
    const std::vector<std::vector<std::string>> refused = {{"f[3:1]"}, {"v[0]"}, {"f[0:99999999999]"}, {"f[-1]"},
        {"f[0:2147483646]"}, {"f[]"}, {"f[1"}, {"f[a:b]"}};
    for (const auto& items : refused)
        EXPECT_EQ(tovra_host::setComponentList("cubeShape.iog[0].og[0].gcl", items), MS::kInvalidParameter)
            << items[0];
    // Only an object group's component list takes faces.
    EXPECT_EQ(tovra_host::setComponentList("cubeShape.visibility", {"f[0]"}), MS::kInvalidParameter);
    EXPECT_EQ(tovra_host::setComponentList("cubeShape.iog.og.gcl", {"f[0]"}), MS::kInvalidParameter);
}

// The creators' uv sets as the host lays them out: a box unfolds into 14
// shared uvs, a sphere has a column more than its axis subdivisions per
// ring and one uv per pole triangle.
TEST_F(SceneTypes, CreatorsLayOutTheirUvsAsTheHostDoes)
{
    const std::pair<const char*, int> cases[] = {{"polyCube", 14}, {"polySphere", 21 * 19 + 2 * 20}};
    for (const auto& [type, uvs] : cases) {
        const std::string creator = std::string(type) + "Maker";
        tovra_host::createNode(type, creator);
        const MObject mesh = tovra_host::createNode("mesh", creator + "Shape");
        ASSERT_TRUE(tovra_host::connect(creator + ".output", creator + "Shape.inMesh"));
        EXPECT_EQ(MFnMesh(mesh).numUVs(), uvs) << type;
    }
}
