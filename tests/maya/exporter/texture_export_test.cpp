// Bad values on texture nodes: an enumeration holding an id outside its
// choices is reported by node and attribute and leaves the engine input at its
// value; a colour ramp without stops, or with stops out of order, is reported
// by node and attribute; an image that is found nowhere is reported by node
// and attribute and left out, since the render would refuse a path it cannot
// resolve. The export goes on in every case.

#include <gtest/gtest.h>

#include <maya/MPlug.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/testkit.h>

#include "exporter_support.h"
#include "src/node_type_info.h"

namespace ox::tovra_maya {
namespace {

MObject pluginNode(const std::string& typeName, const std::string& name)
{
    const nodes::NodeTypeEntry* entry = nodes::findNodeTypeInfo(nodes::nodeTypeTable(), MString(typeName.c_str()));
    if (!entry)
        return MObject();
    return exporter_test::createNodeOfType(typeName.c_str(), entry->value.typeId, entry->value.creator,
        entry->value.initializer, name.c_str());
}

class TextureExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
    }

    Exporter exporter;
};

TEST_F(TextureExport, AnIdOutsideTheChoicesIsReportedAndTheInputKeepsItsValue)
{
    struct Case {
        const char* type;
        const char* attribute;
        const char* engineDefault;
    };
    const Case cases[] = {
        {"tovraChecker", "projection", "surface"},
        {"tovraColorRamp", "mode", "linear"},
        {"tovraVoronoi", "dimension", "3D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        exporter_test::LogCapture log;
        const std::string name = std::string("bad_") + c.attribute;
        const MObject host = pluginNode(c.type, name);
        ASSERT_FALSE(host.isNull());
        MStatus status;
        MPlug plug = tovra_host::findPlug(name + "." + c.attribute, &status);
        ASSERT_TRUE(status && !plug.isNull());
        // The attribute itself takes any text, as the host's enumerations of
        // ids do.
        ASSERT_TRUE(plug.setValue(MString("noSuchChoice")));
        ASSERT_EQ(exporter.exportPluginNode(MObjectHandle(host)), MS::kSuccess);
        const tovra_sdk::Node node = exporter.exportedNode(MObjectHandle(host));
        ASSERT_TRUE(node);
        EXPECT_EQ(std::string(node.input(ox::String(c.attribute)).asString().buf()), c.engineDefault);
        const std::string warning = name + "." + c.attribute + " holds 'noSuchChoice', which is not one of its choices";
        EXPECT_TRUE(log.has(warning.c_str())) << log.all();
    }
}

// Each case sets the stops' positions (none: no stops) and names the warning
// the export gives, if any; the host's stops reach the engine in their order.
TEST_F(TextureExport, ARampsStopsReachTheEngineAndSlipsAreSaid)
{
    struct Case {
        std::vector<double> positions;
        const char* warning; // null: none
    };
    const Case cases[] = {
        {{}, "ramp.stops has no stops; the ramp renders black."},
        {{0.8, 0.2}, "ramp.stops are not in order of position; the ramp reads them sorted."},
        {{0.1, 0.5, 0.9}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.positions.size());
        tovra_host::newScene();
        exporter_test::LogCapture log;
        Exporter fresh;
        const MObject ramp = pluginNode("tovraColorRamp", "ramp");
        ASSERT_FALSE(ramp.isNull());
        for (size_t i = 0; i < c.positions.size(); ++i) {
            MStatus status;
            MPlug plug = tovra_host::findPlug("ramp.stops[" + std::to_string(i) + "].stops_position", &status);
            ASSERT_TRUE(status && !plug.isNull());
            ASSERT_TRUE(plug.setValue(c.positions[i]));
        }
        ASSERT_EQ(fresh.exportPluginNode(MObjectHandle(ramp)), MS::kSuccess);
        const tovra_sdk::Node node = fresh.exportedNode(MObjectHandle(ramp));
        ASSERT_TRUE(node);
        const tovra_sdk::Input stops = node.input(ox::String("stops"));
        ASSERT_GE(stops.inputCount(), c.positions.size());
        for (size_t i = 0; i < c.positions.size(); ++i)
            EXPECT_NEAR(stops.input(u64(i)).input(ox::String("position")).asReal(), c.positions[i], 1e-6);
        if (c.warning)
            EXPECT_TRUE(log.has(c.warning)) << log.all();
        else
            EXPECT_FALSE(log.has("ramp.stops")) << log.all();
    }
}

// Each case gives a file-reading node's folder and name (the file "wood.png"
// is made in the one folder that is there), its extension, and the attribute
// the warning names (null: none). A
// missing file leaves the engine node without a path; a found one reaches it.
TEST_F(TextureExport, AFileFoundNowhereIsReportedAndLeftOut)
{
    const std::string there =
        (std::filesystem::temp_directory_path() / ("tovra_texture_probe_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(there);
    std::ofstream(there + "/wood.png") << "probe";
    struct Case {
        const char* type;
        std::string dir;
        const char* file;
        const char* ext;       // the type's default extension
        const char* attribute; // named by the warning; null: the file is found
    };
    const Case cases[] = {
        {"tovraFileTexture", "/no/such/folder", "wood", ".png", "file"},
        {"tovraBumpMap", "/no/such/folder", "wood", ".png", "file"},
        {"tovraNormalMap", "/no/such/folder", "wood", ".png", "file"},
        {"tovraDisplacementMap", "/no/such/folder", "wood", ".png", "file"},
        {"tovraComplexIor", "/no/such/folder", "gold", ".txt", "file"},
        {"tovraComplexLayer", "/no/such/folder", "gold", ".txt", "file"},
        {"tovraFileTexture", there, "elm", ".png", "file"},
        {"tovraFileTexture", "/no/such/folder", "", ".png", "dir"},
        {"tovraFileTexture", there, "wood", ".png", nullptr},
        {"tovraBumpMap", there, "wood", ".png", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.dir + " " + c.file);
        tovra_host::newScene();
        exporter_test::LogCapture log;
        Exporter fresh;
        const MObject host = pluginNode(c.type, "image");
        ASSERT_FALSE(host.isNull());
        ASSERT_TRUE(tovra_host::setAttribute("image.dir", c.dir));
        ASSERT_TRUE(tovra_host::setAttribute("image.file", c.file));
        ASSERT_EQ(fresh.exportPluginNode(MObjectHandle(host)), MS::kSuccess);
        const tovra_sdk::Node node = fresh.exportedNode(MObjectHandle(host));
        ASSERT_TRUE(node);
        // The engine spells the path as folder, name and extension, even with no name.
        const std::string written = c.dir + "/" + c.file + c.ext;
        if (c.attribute) {
            const std::string warning = std::string("image.") + c.attribute + " names '" + written +
                                        "', which is not found; image renders without it.";
            EXPECT_TRUE(log.has(warning.c_str())) << log.all();
            EXPECT_EQ(std::string(node.asPath().buf()), "");
        } else {
            EXPECT_FALSE(log.has("which is not found")) << log.all();
            EXPECT_EQ(std::string(node.asPath().buf()), written);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(there, ec);
}

} // namespace
} // namespace ox::tovra_maya
