// A file the engine cannot use, named by an IES light or an image dome, still
// exports, with a warning naming the host node and its file attribute: a
// profile that does not parse, an image that cannot be read, a file that is
// not there. A usable file and no file at all warn of nothing. A host light
// whose power is negative or not a finite number is named the same way.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <tovra_host/host.h>
#include <tovra_host/testkit.h>

#include "exporter_support.h"
#include "src/extensions.h"

#ifndef TOVRA_TEST_DATA_DIR
#define TOVRA_TEST_DATA_DIR ""
#endif

namespace ox::tovra_maya {
namespace {

using exporter_test::LogCapture;

using exporter_test::pluginNode;

// A Radiance picture of two pixels: the smallest image a dome can read.
const char kTinyHdr[] = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n\x80\x80\x80\x81\x80\x80\x80\x81";

std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct FileCase {
    const char* what;
    const char* type;     // the plug-in type; "spotLight" for a host spot light linked to an IES light
    const char* ext;      // as the node's ext holds it
    const char* contents; // null: no file is written
    const char* warning;  // text of the warning; null when none is expected
};

// A fresh host scene with the plug-in's extensions of the host's types, an
// exporter, and a folder for the files.
class FileExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
        if (tovra_host::findNode("defaultRenderGlobals").isNull())
            GTEST_SKIP() << "this host makes no scene";
        ASSERT_EQ(extendMayaNodes(), MS::kSuccess);
        dir = std::filesystem::temp_directory_path() / ("tovra_unusable_files_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::filesystem::path dir;
    Exporter exporter;
};

class UnusableFile : public FileExport, public ::testing::WithParamInterface<FileCase> {};

TEST_P(UnusableFile, AnUnusableFileIsNamedAndTheNodeStillExports)
{
    const FileCase& c = GetParam();
    const bool linked = std::string(c.type) == "spotLight";
    const MObject node = pluginNode(linked ? "tovraIesLight" : c.type, "lamp");
    ASSERT_FALSE(node.isNull());
    // Each case its own file name: the engine's loader says its reason once per file.
    std::string file = c.what;
    for (char& ch : file)
        if (ch == ' ' || ch == '\'')
            ch = '_';
    if (c.contents)
        std::ofstream(dir / (file + c.ext), std::ios::binary) << c.contents;
    ASSERT_TRUE(tovra_host::setAttribute("lamp.dir", dir.string()));
    ASSERT_TRUE(tovra_host::setAttribute("lamp.file", file));
    ASSERT_TRUE(tovra_host::setAttribute("lamp.ext", c.ext));

    LogCapture log;
    if (linked) {
        const MObject spotParent = tovra_host::createNode("transform", "spot");
        const MObject spot = tovra_host::createNode("spotLight", "spotShape", spotParent);
        ASSERT_FALSE(spot.isNull());
        ASSERT_TRUE(tovra_host::connect("lamp.message", "spotShape.tovraIesLight"));
        ASSERT_EQ(exporter.exportLight(MObjectHandle(spot)), MS::kSuccess);
        EXPECT_TRUE(exporter.exportedNode(MObjectHandle(spot)));
    } else {
        ASSERT_EQ(exporter.exportPluginNode(MObjectHandle(node)), MS::kSuccess);
    }
    EXPECT_TRUE(exporter.exportedNode(MObjectHandle(node)));
    // The warning begins with the node, its attribute and the file.
    const bool image = std::string(c.type) == "tovraImageDome";
    const std::string named = std::string("lamp.file names ") + (image ? "the image '" : "'") + (dir / file).string() +
        c.ext + "', ";
    if (c.warning)
        EXPECT_TRUE(log.has(named + c.warning)) << c.what << "\n" << log.all();
    else
        EXPECT_FALSE(log.has("lamp.file")) << c.what << "\n" << log.all();
}

std::string beamProfile() { return readWhole(std::string(TOVRA_TEST_DATA_DIR) + "/ies/beam.ies"); }

INSTANTIATE_TEST_SUITE_P(Files, UnusableFile,
    ::testing::Values(
        FileCase{"a profile of words", "tovraIesLight", ".ies", "no photometric data here\n",
            "which does not parse as a photometric profile (IES loader: TILT"},
        FileCase{"a profile cut short", "tovraIesLight", ".ies", "IESNA:LM-63-2002\nTILT=NONE\n1 1000 1\n5 1\n",
            "which does not parse as a photometric profile"},
        FileCase{"a profile not there", "tovraIesLight", ".ies", nullptr, "which is not found."},
        FileCase{"a linked spot's profile of words", "spotLight", ".ies", "no photometric data here\n",
            "which does not parse as a photometric profile"},
        FileCase{"an image of words", "tovraImageDome", ".exr", "no pixels here\n",
            "which cannot be read ("},
        FileCase{"an image not there", "tovraImageDome", ".hdr", nullptr,
            "which is not found."},
        FileCase{"a readable image", "tovraImageDome", ".hdr", kTinyHdr, nullptr}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::to_string(info.index); });

// The profile the light tests render with parses: no warning.
TEST_F(FileExport, AProfileThatParsesWarnsOfNothing)
{
    const std::string profile = beamProfile();
    ASSERT_FALSE(profile.empty());
    std::ofstream(dir / "beam.ies", std::ios::binary) << profile;
    ASSERT_FALSE(pluginNode("tovraIesLight", "lamp").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("lamp.dir", dir.string()));
    ASSERT_TRUE(tovra_host::setAttribute("lamp.file", "beam"));
    ASSERT_TRUE(tovra_host::setAttribute("lamp.ext", ".ies"));
    LogCapture log;
    ASSERT_EQ(exporter.exportPluginNode(MObjectHandle(tovra_host::findNode("lamp"))), MS::kSuccess);
    EXPECT_EQ(log.all(), "") << log.all();
}

// A node that names no file asks for nothing: no warning.
TEST_F(FileExport, NoFileNamedWarnsOfNothing)
{
    for (const char* type : {"tovraIesLight", "tovraImageDome"}) {
        tovra_host::newScene();
        ASSERT_FALSE(pluginNode(type, "lamp").isNull()) << type;
        LogCapture log;
        ASSERT_EQ(exporter.exportPluginNode(MObjectHandle(tovra_host::findNode("lamp"))), MS::kSuccess);
        EXPECT_FALSE(log.has("lamp.file")) << type << "\n" << log.all();
    }
}

struct HostPowerCase {
    const char* type;
    const char* attribute;
    double value;
    const char* warning; // null when none is expected
};

class HostLightPower : public FileExport, public ::testing::WithParamInterface<HostPowerCase> {};

// The host's own lights take any intensity; the plug-in's multiplier keeps to
// its range, which a value that is not a number passes.
TEST_P(HostLightPower, AnUnsoundPowerIsNamedAndTheLightStillExports)
{
    const HostPowerCase& c = GetParam();
    const MObject parent = tovra_host::createNode("transform", "lamp");
    const MObject light = tovra_host::createNode(c.type, "lampShape", parent);
    ASSERT_FALSE(light.isNull());
    ASSERT_TRUE(tovra_host::findPlug(std::string("lampShape.") + c.attribute).setValue(c.value));
    LogCapture log;
    ASSERT_EQ(exporter.exportLight(MObjectHandle(light)), MS::kSuccess);
    EXPECT_TRUE(exporter.exportedNode(MObjectHandle(light)));
    if (c.warning)
        EXPECT_TRUE(log.has(c.warning)) << log.all();
    else
        EXPECT_FALSE(log.has("a light's power")) << log.all();
}

INSTANTIATE_TEST_SUITE_P(Lights, HostLightPower,
    ::testing::Values(
        HostPowerCase{"spotLight", "intensity", -1,
            "lampShape.intensity is -1; a light's power is a finite value of 0 or more."},
        HostPowerCase{"areaLight", "intensity", std::numeric_limits<double>::quiet_NaN(),
            "lampShape.intensity is nan; a light's power is a finite value of 0 or more."},
        HostPowerCase{"directionalLight", "intensity", std::numeric_limits<double>::infinity(),
            "lampShape.intensity is inf; a light's power is a finite value of 0 or more."},
        HostPowerCase{"pointLight", "tovraMultiplier", std::numeric_limits<double>::quiet_NaN(),
            "lampShape.tovraMultiplier is nan; a light's power is a finite value of 0 or more."},
        HostPowerCase{"pointLight", "intensity", 3, nullptr},
        HostPowerCase{"spotLight", "intensity", 0, nullptr}));

} // namespace
} // namespace ox::tovra_maya
