// Host scenes written out as the renderer's scene files through the utility
// command: read back by the SDK without a word of complaint, rendered by the
// SDK's engine into the image the host's own final render draws; every
// camera under a local transform of its own; one file per frame of an
// animated camera; and the utility's queries answering what the node
// definitions hold.

#include <gtest/gtest.h>

#include <maya/MAnimControl.h>
#include <maya/MFnPlugin.h>
#include <maya/MGlobal.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/mel.h>
#include <tovra_host/testkit.h>
#include <tovra_sdk/engine.h>

#include "../renderer/final_render_support.h"
#include "../renderer/render_scene_support.h"
#include "src/exporter/exporter.h"
#include "src/final_render.h"
#include "src/render_view.h"
#include "src/renderer.h"
#include "src/tovracmd.h"
#include "src/tovrautilcmd.h"
#include "support/host_support.h"
#include "src/node_type_info.h"

namespace ox::tovra_maya {
namespace {

using final_render_test::Picture;
using final_render_test::blockMeans;
using final_render_test::readPicture;
using tovra_sdk::Node;
using tovra_sdk::Scene;

constexpr u32 kWidth = 64;
constexpr u32 kHeight = 48;

std::string text(const String& s) { return std::string(s.buf()); }

// The plug-in's two commands and the types the scenes use, registered as
// start-up registers them, in an interactive host whose project is a folder
// with a blank in its name.
class SceneFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test_support::hostHasAttributes());
        tovra_host::resetHost();
        tovra_host::newScene();
        tovra_host::setMayaState(MGlobal::kInteractive);
        tovra_host::declareMelProcedure("tovraErrorBox", 1);
        clearRenderViewState();
        project = folder.path / "my project";
        std::filesystem::create_directories(project);
        tovra_host::setProjectDirectory(project.string());
        MFnPlugin plugin(pluginObject(), "Tovra tests", "1.0");
        for (const char* type : {"tovraSettings", "tovraBeautyPass", "tovraPbr"}) {
            // Each registration fills the record's enumeration lists anew.
            if (nodes::NodeTypeEntry* entry = nodes::findNodeTypeInfo(nodes::nodeTypeTable(), MString(type))) {
                entry->value.enumIds.clear();
                entry->value.enumLabels.clear();
            }
            final_render_test::definePluginType(plugin, type);
        }
        ASSERT_TRUE(registerTovraCommand(plugin));
        ASSERT_TRUE(registerTovraUtilCommand(plugin));
        subscribeRenderer();
    }
    void TearDown() override
    {
        MFnPlugin plugin(pluginObject(), "Tovra tests", "1.0");
        deregisterTovraUtilCommand(plugin);
        deregisterTovraCommand(plugin);
        shutdownRenderer();
        removeRendererCallbacks();
        tovra_host::resetHost();
    }

    static MObject pluginObject()
    {
        static const MObject object = tovra_host::pluginObject("tovra_scene_files_tests", ".");
        return object;
    }

    // The host scene file copied into the project and opened from there, so
    // that what is written beside it stays out of the source tree.
    void openCopy(const std::string& name)
    {
        const std::filesystem::path copy = project / name;
        std::filesystem::copy_file(std::string(TOVRA_TEST_DATA_DIR) + "/host_scenes/" + name, copy,
            std::filesystem::copy_options::overwrite_existing);
        std::string error;
        ASSERT_TRUE(tovra_host::openSceneFile(copy.string(), &error)) << error;
    }

    // Settings of few samples and two threads; the host's images and the
    // scene files go to "out", both named "beauty".
    void addFewSampleSettings()
    {
        ASSERT_FALSE(final_render_test::pluginNode("tovraSettings", "tovraSettings").isNull());
        ASSERT_FALSE(final_render_test::pluginNode("tovraBeautyPass", "beautyPass1").isNull());
        ASSERT_TRUE(tovra_host::connect("beautyPass1.message", "tovraSettings.beautyPass"));
        ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.outputDir", outDir().string()));
        ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.outputName", "beauty"));
        ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.threads", 2.0));
        ASSERT_TRUE(tovra_host::setAttribute("beautyPass1.samplesLimit", 0.016));
    }

    std::filesystem::path outDir() const { return project / "out dir"; }

    // Reads the file with the SDK, expecting neither warning nor error.
    Scene readBack(const std::string& path)
    {
        Scene back;
        EXPECT_TRUE(back.loadDefs(String()));
        test_support::LogCapture complaints;
        EXPECT_TRUE(back.read(String(path.c_str()))) << path << "\n" << complaints.all();
        EXPECT_TRUE(complaints.lines.empty()) << path << "\n" << complaints.all();
        return back;
    }

    // The scene set up for a final render of the camera at the test's size,
    // rendered by an engine of the test's own where the scene says.
    static Picture renderWithSdk(Scene scene, const std::string& camera, const std::string& dir)
    {
        FinalRenderRequest request;
        request.camera = String(camera.c_str());
        request.imagePath = Path(Path::join(String(dir.c_str()), String("beauty.png")), false);
        request.width = kWidth;
        request.height = kHeight;
        EXPECT_TRUE(prepareFinalRenderScene(scene, request));
        const std::string image = text(scene.outputPath(scene.beautyPass()));
        tovra_sdk::Engine engine;
        engine.disableInteractiveMode();
        EXPECT_TRUE(engine.loadScene(scene));
        EXPECT_TRUE(engine.start());
        render_test::waitUntilRendered(engine);
        engine.stop(true);
        return readPicture(image);
    }

    render_test::ScratchFolder folder;
    std::filesystem::path project;
    final_render_test::LogCapture log;
};

struct ExportCase {
    const char* scene;
    const char* camera;
    const char* format;
    // The tovra command's -gui writes beside the saved scene instead.
    bool gui = false;
};

std::string caseName(const ::testing::TestParamInfo<ExportCase>& info)
{
    std::string name = std::string(info.param.scene) + "_" + info.param.format + (info.param.gui ? "_gui" : "");
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

void PrintTo(const ExportCase& c, std::ostream* os)
{
    *os << c.scene << " as ." << c.format << (c.gui ? " by tovra -gui" : " by tovraUtil");
}

class HostSceneExport : public SceneFiles, public ::testing::WithParamInterface<ExportCase> {};

// Materials (CubesImageFormat), textures (TextureTest), lights (lit_sphere's
// directional light, cornell_box's box of coloured walls), in each format.
const ExportCase kExportCases[] = {
    {"CubesImageFormat.ma", "perspShape", "kfa"},
    {"CubesImageFormat.ma", "perspShape", "kfz"},
    {"TextureTest.ma", "perspShape", "kfx"},
    {"TextureTest.ma", "perspShape", "kfz"},
    {"lit_sphere.ma", "renderCamShape", "kfa"},
    {"lit_sphere.ma", "renderCamShape", "kfx"},
    {"cornell_box.ma", "perspShape", "kfx"},
    {"cornell_box.ma", "perspShape", "kfa"},
    {"TextureTest.ma", "perspShape", "kfa", true},
    {"lit_sphere.ma", "renderCamShape", "kfx", true},
};

// TOVRA_DIR pointed at a folder whose standalone application does nothing,
// for the test's lifetime.
class StandaloneStub {
public:
    explicit StandaloneStub(const std::filesystem::path& dir)
    {
        const char* was = std::getenv("TOVRA_DIR");
        had_ = was != nullptr;
        if (had_)
            previous_ = was;
        std::filesystem::create_directories(dir);
        const std::filesystem::path app = dir / "tovra";
        std::ofstream(app) << "#!/bin/sh\nexit 0\n";
        std::filesystem::permissions(app, std::filesystem::perms::owner_all);
        setenv("TOVRA_DIR", dir.c_str(), 1);
    }
    ~StandaloneStub()
    {
        if (had_)
            setenv("TOVRA_DIR", previous_.c_str(), 1);
        else
            unsetenv("TOVRA_DIR");
    }

private:
    bool had_ = false;
    std::string previous_;
};

TEST_P(HostSceneExport, TheWrittenFileReadsBackAndRendersTheHostImage)
{
    const ExportCase& c = GetParam();
    openCopy(c.scene);
    addFewSampleSettings();
    ASSERT_FALSE(HasFailure());

    const std::string camera = c.camera;
    ASSERT_TRUE(tovra_host::runMel("tovra -r -c " + camera + " -w 64 -h 48")) << log.all();
    const Picture host = readPicture((outDir() / "beauty.png").string());
    ASSERT_EQ(host.width, kWidth) << log.all();

    std::string file;
    if (c.gui) {
        const StandaloneStub app(folder.path / "app");
        ASSERT_TRUE(tovra_host::runMel(std::string("tovra -gui") + (std::string(c.format) == "kfa" ? " -kfa" : "")))
            << log.all();
        file = (project / std::filesystem::path(c.scene).replace_extension(std::string(".") + c.format)).string();
    } else {
        ASSERT_TRUE(tovra_host::runMel("tovraUtil -ex -" + std::string(c.format) + " -rc " + camera)) << log.all();
        file = (outDir() / ("beauty." + std::string(c.format))).string();
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << log.all();
    EXPECT_TRUE(log.has("Writing Tovra file: " + file)) << log.all();
    // Nothing half-written is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(outDir()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();

    Scene back = readBack(file);
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(back.findNode(String(camera.c_str())));
    EXPECT_FALSE(back.nodes(String("mesh")).empty());
    // A file written for a camera renders from it wherever it is opened.
    if (!c.gui) {
        const Node named = back.settings(false)["camera"].asNode(false);
        ASSERT_TRUE(named) << "the file names no camera";
        EXPECT_EQ(text(named.name()), camera);
    }

    const Picture sdk = renderWithSdk(back, camera, (folder.path / "sdk").string());
    ASSERT_EQ(sdk.width, kWidth) << log.all();
    ASSERT_EQ(sdk.height, kHeight);
    const std::vector<double> hostMeans = blockMeans(host, 4, 3);
    const std::vector<double> sdkMeans = blockMeans(sdk, 4, 3);
    // The comparison says something only of an image that shows the scene.
    const auto [darkest, brightest] = std::minmax_element(hostMeans.begin(), hostMeans.end());
    EXPECT_GT(*brightest - *darkest, 0.05) << "the host image is flat";
    for (std::size_t i = 0; i < hostMeans.size(); ++i)
        EXPECT_NEAR(sdkMeans[i], hostMeans[i], 0.03 + 0.1 * hostMeans[i]) << "block " << i / 3 << " channel " << i % 3;
}

INSTANTIATE_TEST_SUITE_P(Scenes, HostSceneExport, ::testing::ValuesIn(kExportCases), caseName);

// Two cameras of the scene, two local nodes, each named after its own camera
// transform; the file's folder is made first.
TEST_F(SceneFiles, EveryCameraHangsUnderALocalNodeOfItsOwn)
{
    const MObject a = tovra_host::createNode("transform", "shotA");
    ASSERT_FALSE(tovra_host::createNode("camera", "shotAShape", a).isNull());
    const MObject b = tovra_host::createNode("transform", "shotB");
    ASSERT_FALSE(tovra_host::createNode("camera", "shotBShape", b).isNull());

    const std::string path = (folder.path / "not yet" / "two cameras.kfa").string();
    {
        Exporter writer;
        ASSERT_TRUE(writer.writeSceneFile(MString(path.c_str()))) << log.all();
    }
    Scene back = readBack(path);
    const tovra_sdk::PathVector paths = back.paths(String("camera"), false);
    ASSERT_GE(paths.size(), 2u);
    std::vector<std::string> seen;
    for (const tovra_sdk::Path& p : paths) {
        const Node local = p.parent(0);
        const Node transform = p.parent(1);
        ASSERT_TRUE(local && transform) << text(p.leaf().name());
        EXPECT_TRUE(local.isTypeOf(String("xform")));
        EXPECT_EQ(text(local.name()), text(transform.name()) + "_local");
        EXPECT_EQ(text(local.displayName()), "local");
        seen.push_back(text(transform.name()));
    }
    EXPECT_NE(std::find(seen.begin(), seen.end(), "shotA"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "shotB"), seen.end());
}

// A sequence of an animated camera: one file per frame, each holding the
// camera where that frame puts it.
TEST_F(SceneFiles, ASequenceWritesOneFilePerFrameWithThatFramesCamera)
{
    const MObject cam = tovra_host::createNode("transform", "cam");
    ASSERT_FALSE(tovra_host::createNode("camera", "camShape", cam).isNull());
    ASSERT_TRUE(tovra_host::setAnimation("cam.translateX", {{1.0, -2.0}, {3.0, 2.0}}));
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.animation", 1.0));
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.startFrame", 1.0));
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.endFrame", 3.0));
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.byFrameStep", 1.0));
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.imageFilePrefix", "shot"));

    ASSERT_TRUE(tovra_host::runMel("tovraUtil -ex -s -kfa -rc cam")) << log.all();
    EXPECT_TRUE(log.has("Finished exporting sequence.")) << log.all();
    EXPECT_DOUBLE_EQ(MAnimControl::currentTime().value(), 3.0);

    std::vector<std::string> files;
    std::filesystem::path dir;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(project))
        if (entry.path().extension() == ".kfa") {
            files.push_back(entry.path().filename().string());
            dir = entry.path().parent_path();
        }
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 3u) << log.all();
    std::vector<double> xs;
    for (const std::string& f : files) {
        EXPECT_EQ(f.rfind("shot", 0), 0u) << f;
        Scene back = readBack((dir / f).string());
        const Node transform = back.findNode(String("cam"));
        ASSERT_TRUE(transform) << f;
        const auto m = transform[String("steps")].input(0)[String("xform")].asMat4();
        xs.push_back(m.m[3][0]);
        EXPECT_TRUE(back.findNode(String("camShape"))) << f;
    }
    // The middle frame puts the camera at the origin, the two ends on either
    // side of it at the same distance.
    EXPECT_NEAR(xs[1], 0.0, 1e-9);
    EXPECT_GT(std::abs(xs[0]), 1e-3);
    EXPECT_NEAR(xs[0], -xs[2], 1e-9);
}

// The enumeration queries answer what the node definitions declare of the
// engine's input of the same name, values and labels in their order.
struct EnumCase {
    const char* mayaType;
    const char* engineType;
    const char* attribute;
};

TEST_F(SceneFiles, EnumerationQueriesAnswerTheDefinitionsValuesAndLabels)
{
    const EnumCase cases[] = {
        {"tovraBeautyPass", "beautyPass", "denoiseImage"},
        {"tovraBeautyPass", "beautyPass", "resume"},
        {"tovraBeautyPass", "beautyPass", "caustics"},
        {"tovraBeautyPass", "beautyPass", "alpha"},
        {"tovraBeautyPass", "beautyPass", "saveImage"},
    };
    Scene defs;
    ASSERT_TRUE(defs.loadDefs(String()));
    ASSERT_FALSE(final_render_test::pluginNode("tovraBeautyPass", "pass1").isNull());
    for (const EnumCase& c : cases) {
        const Node def = defs.createNode(String(c.engineType), String("probe_") + c.attribute, String());
        ASSERT_TRUE(def) << c.engineType;
        const tovra_sdk::Input input = def[String(c.attribute)];
        ASSERT_TRUE(input.isEnum()) << c.attribute;
        std::vector<std::string> values;
        std::vector<std::string> labels;
        for (const tovra_sdk::EnumItem& item : input.enumItems()) {
            values.push_back(text(item.strValue()));
            labels.push_back(text(item.label()));
        }
        for (const std::string& arg : {std::string(c.mayaType) + "." + c.attribute, "pass1." + std::string(c.attribute),
                 "pass1." + std::string(c.attribute) + "[2]"}) {
            std::vector<std::string> gotValues;
            MStringArray result;
            ASSERT_TRUE(MGlobal::executeCommand(MString(("tovraUtil -ev " + arg).c_str()), result));
            for (unsigned i = 0; i < result.length(); ++i)
                gotValues.push_back(result[i].asChar());
            EXPECT_EQ(gotValues, values) << arg;
            MStringArray labelResult;
            ASSERT_TRUE(MGlobal::executeCommand(MString(("tovraUtil -el " + arg).c_str()), labelResult));
            std::vector<std::string> gotLabels;
            for (unsigned i = 0; i < labelResult.length(); ++i)
                gotLabels.push_back(labelResult[i].asChar());
            EXPECT_EQ(gotLabels, labels) << arg;
        }
    }
}

// The accepted-type query answers the record the definitions filled, and the
// bump and normal maps for "normal" whatever the type.
TEST_F(SceneFiles, AcceptedTypeQueriesAnswerTheTypesRecord)
{
    ASSERT_FALSE(final_render_test::pluginNode("tovraPbr", "pbr1").isNull());
    const nodes::NodeTypeInfo& info = nodes::nodeTypeInfoOrEmpty(nodes::nodeTypeTable(), MString("tovraPbr"));
    int compared = 0;
    info.acceptedTypes.forEach([&](const String& key, const StringVector& types) {
        if (key == "normal" || compared >= 6)
            return;
        MStringArray result;
        ASSERT_TRUE(MGlobal::executeCommand(MString(("tovraUtil -ae pbr1." + text(key)).c_str()), result)) << text(key);
        std::vector<std::string> got;
        for (unsigned i = 0; i < result.length(); ++i)
            got.push_back(result[i].asChar());
        std::vector<std::string> expected;
        for (const String& t : types)
            expected.push_back(text(t));
        EXPECT_EQ(got, expected) << text(key);
        ++compared;
    });
    EXPECT_GT(compared, 0);
    MStringArray normal;
    ASSERT_TRUE(MGlobal::executeCommand("tovraUtil -ae tovraPbr.normal", normal));
    ASSERT_EQ(normal.length(), 2u);
    EXPECT_EQ(std::string(normal[0].asChar()), "tovraBumpMap");
    EXPECT_EQ(std::string(normal[1].asChar()), "tovraNormalMap");
    // No "." and no extension attribute of that name: nothing found.
    EXPECT_FALSE(MGlobal::executeCommand("tovraUtil -ae tovraPbr", normal));
}

// A colour-space enumeration of the node library, named whole or by type and
// attribute, with the host's display transform first.
TEST_F(SceneFiles, LibraryEnumerationsAnswerTheNodeLibrarysList)
{
    MStringArray whole;
    ASSERT_TRUE(MGlobal::executeCommand("tovraUtil -ev settings_colorSpace_enumValues", whole)) << log.all();
    ASSERT_GT(whole.length(), 1u);
    EXPECT_EQ(std::string(whole[0].asChar()), "Maya Display Transform");
    MStringArray byType;
    ASSERT_TRUE(MGlobal::executeCommand("tovraUtil -ev tovraSettings.colorSpace", byType)) << log.all();
    // The display transform is offered only where the argument spells
    // "settings" or "renderPass" in lower case, as the type's own name does not.
    ASSERT_EQ(byType.length() + 1, whole.length());
    for (unsigned i = 0; i < byType.length(); ++i)
        EXPECT_EQ(std::string(byType[i].asChar()), std::string(whole[i + 1].asChar()));
    // The labels of a values function are its values.
    MStringArray cities;
    ASSERT_TRUE(MGlobal::executeCommand("tovraUtil -el city_enumValues", cities));
    EXPECT_GT(cities.length(), 0u);
}

// The texture files of a set: fourteen channel paths, a channel without a
// file empty; a folder without any texture of the set finds nothing.
TEST_F(SceneFiles, PbrPathsQueryAnswersFourteenChannelsInOrder)
{
    const std::filesystem::path set = folder.path / "wood set";
    std::filesystem::create_directories(set);
    const std::filesystem::path color = set / "wood_color.png";
    std::ofstream(color) << "pixels";
    MStringArray paths;
    ASSERT_TRUE(MGlobal::executeCommand(MString(("tovraUtil -pp \"" + color.string() + "\"").c_str()), paths))
        << log.all();
    ASSERT_EQ(paths.length(), 14u);
    EXPECT_EQ(std::filesystem::path(paths[1].asChar()).filename(), "wood_color.png");
    for (unsigned i = 0; i < paths.length(); ++i) {
        if (i != 1) {
            EXPECT_STREQ(paths[i].asChar(), "") << i;
        }
    }

    const std::filesystem::path empty = folder.path / "no set";
    std::filesystem::create_directories(empty);
    MStringArray none;
    EXPECT_FALSE(MGlobal::executeCommand(MString(("tovraUtil -pp \"" + (empty / "x_color.png").string() + "\"").c_str()), none));
    EXPECT_EQ(none.length(), 0u);
}

} // namespace
} // namespace ox::tovra_maya
