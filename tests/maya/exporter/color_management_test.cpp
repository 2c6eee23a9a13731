// Colour management through the stand-in host's preferences: the OCIO
// configuration chosen for the settings, the display colour space with its
// fallbacks, and which passes receive it.
#include "src/exporter/exporter.h"

#include <ox/file.h>
#include <ox/fs.h>
#include <ox/log.h>
#include <ox/path.h>
#include <tovra_host/host.h>
#include <tovra_sdk/color_config.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include <maya/MGlobal.h>

#include "support/log_capture.h"
#include "tests/maya/support/host_support.h"

namespace ox::tovra_maya {
namespace {

using tovra_sdk::Node;

// Sets the host's colour management preferences by command, runs Exporter::exportColorManagement
// and reads the result back from the SDK scene. The fixture holds two beauty passes, one with the
// placeholder "Maya Display Transform" and one with an ordinary "sRGB", so a test can tell a
// replaced value from one left alone. Tests that need a real configuration write one to a
// temporary directory and reach it either through the preferences or through the OCIO variable.
// Preferences, variable and loaded configuration outlive a single export, so TearDown puts them
// back.
std::string text(const ox::String& s)
{
    return std::string(s.buf());
}

// ASSERT_EQ needs a function returning void, and on failure it leaves only this helper. The
// calling test records the failure, with the command text, and carries on.
void mel(const std::string& command)
{
    ASSERT_EQ(MGlobal::executeCommand(MString(command.c_str())), MS::kSuccess) << command;
}

// A small configuration of our own: one display with three views, one of
// them on a colour space the configuration keeps inactive.
const char* const kConfig = R"(ocio_profile_version: 2

roles:
  default: lin
  scene_linear: lin
  data: lin
  color_picking: lin
  color_timing: lin
  compositing_log: lin
  reference: lin
  texture_paint: lin
  matte_paint: lin

displays:
  screen:
    - !<View> {name: plain, colorspace: Screen Space}
    - !<View> {name: legacy, colorspace: Rec 709 Legacy}
    - !<View> {name: odd, colorspace: Odd Space}

active_displays: []
active_views: []
inactive_colorspaces: [Rec 709 Legacy, Odd Space]

colorspaces:
  - !<ColorSpace>
    name: lin
    family: ""
    bitdepth: 32f
    isdata: false
  - !<ColorSpace>
    name: Screen Space
    family: ""
    bitdepth: 32f
    isdata: false
  - !<ColorSpace>
    name: Rec 709 Legacy
    family: ""
    bitdepth: 32f
    isdata: false
  - !<ColorSpace>
    name: Odd Space
    family: ""
    bitdepth: 32f
    isdata: false
)";

class ColorManagementExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
        // GTEST_SKIP returns from SetUp at once, so exporter stays null. TearDown still runs after
        // a skip and has to cope with that.
        if (!test_support::hostHasAttributes())
            GTEST_SKIP() << "this host has no attribute behaviour";
        exporter = std::make_unique<Exporter>();
        beauty = exporter->scene.createNode("beautyPass", "beauty", ox::String());
        kept = exporter->scene.createNode("beautyPass", "kept", ox::String());
        ASSERT_TRUE(beauty);
        // The export overwrites this value in place. A test that wants to watch a second
        // replacement has to write the placeholder again first.
        beauty["colorSpace"] = "Maya Display Transform";
        kept["colorSpace"] = "sRGB";
    }
    void TearDown() override
    {
        // The variable goes before the export below. With colour management off the configuration
        // comes from the environment, so that export would otherwise pick up the test's own file
        // again.
        if (usedEnvironment)
            ::unsetenv("OCIO");
        if (exporter) {
            // Back to the configuration the other tests expect.
            mel("colorManagementPrefs -edit -cmEnabled false -cmConfigFileEnabled false");
            exporter->exportColorManagement();
        }
        exporter.reset();
        // configDir is set only by writeConfig, so a test that wrote no file leaves nothing to
        // delete. The directory goes after the last export and after the exporter itself.
        if (!configDir.empty())
            std::filesystem::remove_all(configDir);
    }

    std::string writeConfig()
    {
        // The process id, not the fixture's address: the cases run side by side in
        // processes of one binary, whose heaps can lay the fixture at one address.
        configDir = std::filesystem::temp_directory_path() / ("tovra_cm_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(configDir);
        const std::filesystem::path file = configDir / "config.ocio";
        std::ofstream out(file);
        out << kConfig;
        // The stream is closed, and its text flushed, when it goes out of scope on return. The
        // caller therefore gets the path of a complete file.
        return file.string();
    }

    // Colour management on with a display and view; the configuration comes
    // from the environment, as it does when the host names no file.
    bool useConfig(const std::string& display, const std::string& view)
    {
        // The file and the variable both have to be in place before exportColorManagement runs,
        // since that call makes the configuration take effect. The 1 passed to setenv replaces a
        // value the machine already had.
        const std::string path = writeConfig();
        ::setenv("OCIO", path.c_str(), 1);
        usedEnvironment = true;
        mel("colorManagementPrefs -edit -cmEnabled true -cmConfigFileEnabled false -displayName \"" + display +
            "\" -viewName \"" + view + "\"");
        exporter->exportColorManagement();
        // "screen" is the one display kConfig defines, so finding it as the default shows that
        // this file was loaded and not another. On false the caller skips its checks.
        return text(tovra_sdk::ColorConfig::defaultDisplay()) == "screen";
    }

    std::unique_ptr<Exporter> exporter;
    Node beauty;
    Node kept;
    std::filesystem::path configDir;
    bool usedEnvironment = false;
};

TEST_F(ColorManagementExport, OffMeansTheEnvironmentsConfigurationAndLinear)
{
    mel("colorManagementPrefs -edit -cmEnabled false");
    exporter->exportColorManagement();
    const Node settings = exporter->scene.settings(true);
    EXPECT_EQ(text(settings["ocioConfig"].asString()), "OCIO");
    // Unconnected means that the setting holds the plain string and no path node drives it, unlike
    // the case where the preferences name an existing file.
    EXPECT_FALSE(settings["ocioConfig"].connected());
    EXPECT_EQ(text(beauty["colorSpace"].asString()), "linear");
    EXPECT_EQ(text(kept["colorSpace"].asString()), "sRGB") << "only the placeholder is replaced";
}

TEST_F(ColorManagementExport, AMissingConfigurationFileCountsAsNone)
{
    // The file option is on but the path does not exist. The result must match having no file at
    // all: the same "OCIO" string, and no ocioConfigPath node left behind.
    mel("colorManagementPrefs -edit -cmEnabled false -cmConfigFileEnabled true -configFilePath "
        "\"/nowhere/config.ocio\"");
    exporter->exportColorManagement();
    EXPECT_EQ(text(exporter->scene.settings(true)["ocioConfig"].asString()), "OCIO");
    EXPECT_FALSE(exporter->scene.findNode("ocioConfigPath"));
}

TEST_F(ColorManagementExport, TheHostsConfigurationIsLinkedThroughOnePathNode)
{
    const std::string file = writeConfig();
    mel("colorManagementPrefs -edit -cmEnabled true -cmConfigFileEnabled true -configFilePath \"" + file + "\"");
    exporter->exportColorManagement();
    const Node path = exporter->scene.findNode("ocioConfigPath");
    ASSERT_TRUE(path);
    EXPECT_TRUE(path.isTypeOf("inputPath"));
    EXPECT_TRUE(exporter->scene.settings(true)["ocioConfig"].connected());

    // A second export over the same scene must find the node made by the first. Creating one each
    // time would give two inputPath nodes here.
    exporter->exportColorManagement();
    EXPECT_EQ(exporter->scene.nodes(ox::String("inputPath")).size(), 1u) << "the path node is reused";
}

TEST_F(ColorManagementExport, WithoutAConfigurationTheDisplayTransformIsItsBuiltInSpaceToldOnce)
{
    ::unsetenv("OCIO");
    mel("colorManagementPrefs -edit -cmEnabled true -cmConfigFileEnabled false -displayName \"sRGB\" -viewName "
        "\"ACES 1.0 SDR-video\"");
    test_support::LogCapture log(test_support::LogCapture::Levels::All);
    exporter->exportColorManagement();
    // Asked after the export, as in useConfig. If displays turn up although the variable is unset,
    // the built-in fallback does not apply and the expectations below would not hold.
    if (!tovra_sdk::ColorConfig::defaultDisplay().isEmpty())
        GTEST_SKIP() << "this machine has an OCIO configuration of its own";
    EXPECT_EQ(text(beauty["colorSpace"].asString()), "sRGB");
    EXPECT_TRUE(log.has("No OCIO configuration with displays is in use, so the display transform "
                        "'sRGB/ACES 1.0 SDR-video' renders as the built-in 'sRGB'."));
    // These two phrases belong to the other fallbacks, an unknown display/view pair and an
    // inactive colour space. Having no configuration must not be reported as either of them.
    EXPECT_FALSE(log.has("seems invalid"));
    EXPECT_FALSE(log.has("does not exist"));
}

// One display/view pair with the colour space the placeholder must turn into. message is the full
// log line expected, and what labels the case in a failure.
struct ViewCase {
    const char* what;
    const char* display;
    const char* view;
    const char* space;
    const char* message;
};

// The base fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in Test a second time.
class ColorManagementView : public ColorManagementExport, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(ColorManagementView, TheDisplayTransformFallsBackAsLogged)
{
    const ViewCase& c = GetParam();
    beauty["colorSpace"] = "Maya Display Transform";
    // The capture has to exist before useConfig, because the export that logs the fallback runs
    // inside it.
    test_support::LogCapture log(test_support::LogCapture::Levels::All);
    if (!useConfig(c.display, c.view))
        GTEST_SKIP() << "the configuration could not be loaded here";
    EXPECT_EQ(text(beauty["colorSpace"].asString()), c.space) << c.what;
    if (*c.message) {
        EXPECT_TRUE(log.has(c.message)) << c.what;
    }
}

// Traced through kConfig: screen/plain gives Screen Space directly. projector/none matches
// nothing, so the default pair screen/plain is used and gives Screen Space again, this time with a
// message. screen/legacy and screen/odd do resolve, but to spaces listed as inactive, and these
// end at the built-in Rec709 and sRGB respectively.
INSTANTIATE_TEST_SUITE_P(Cases, ColorManagementView,
    ::testing::Values(ViewCase{"a pair of the configuration", "screen", "plain", "Screen Space", ""},
        ViewCase{"an unknown pair takes the defaults", "projector", "none", "Screen Space",
            "The current OCIO config seems invalid, the system failed to find a color space for display/view "
            "'projector/none'; trying with the default 'screen/plain' combination."},
        ViewCase{"an inactive Rec 709 space", "screen", "legacy", "Rec709",
            "The color space 'Rec 709 Legacy' does not exist (perhaps it is set as inactive in the config), "
            "falling back to Rec709."},
        ViewCase{"another inactive space", "screen", "odd", "sRGB",
            "The color space 'Odd Space' does not exist (perhaps it is set as inactive in the config), falling "
            "back to sRGB."}));

} // namespace
} // namespace ox::tovra_maya
