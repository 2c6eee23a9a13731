// Scenes saved with older node layouts, opened with the plug-in's event
// callbacks installed: their values and connections land on today's
// attributes, the old attributes are gone, and a saved scene carries the
// version stamp. A scene in today's layout passes through unchanged, and a
// malformed old attribute stops the opening with its line, never a crash.

#include <gtest/gtest.h>

#include <unistd.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MFnPlugin.h>
#include <maya/MGlobal.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/testkit.h>

#include "src/events.h"
#include "src/exporter/plugs.h"
#include "src/renderer.h"
#include "src/upgrade_moves.h"
#include "src/upgrade.h"
#include "support/host_support.h"
#include "support/log_capture.h"
#include "src/node_type_info.h"

namespace ox::tovra_maya {
namespace {

namespace fs = std::filesystem;

// The types that SetUp registers. A scene in these tests can use only these and the host's own,
// such as lambert, so a test that needs a further type has to add it here.
const char* const kTypes[] = {"tovraConductor", "tovraDielectric", "tovraLayer", "tovraSheet", "tovraThinFilm",
    "tovraScattering", "tovraFileTexture", "tovraImageDome", "tovraInputPath", "tovraInputImagePath", "tovraTexform",
    "tovraMayaTexform", "tovraBumpMap", "tovraNormalMap"};

// A file that cannot be opened gives an empty text and no error, so a caller sees the problem only
// in what it looks for.
std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file without its name lines, which differ between two saves.
std::string withoutNames(const std::string& text)
{
    std::stringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("//Name:", 0) != 0 && line.rfind("// End of ", 0) != 0)
            out += line + "\n";
    return out;
}

// Gives each test a reset host with the node types registered and the event callbacks installed.
// The host is shared by the whole process while the fixture is made anew for each test, so both
// SetUp and TearDown reset it.
class SceneUpgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, so
        // TearDown has to cope with a setup that stopped halfway, even with an empty folder.
        ASSERT_TRUE(test_support::hostHasAttributes());
        tovra_host::resetHost();
        tovra_host::newScene();
        MFnPlugin plugin(pluginObject(), "Tovra tests", "1.0");
        for (const char* name : kTypes) {
            // A name that the registry does not hold would give the shared empty record, without a
            // creator or initializer, and not a null pointer.
            const nodes::NodeTypeInfo& info = nodes::nodeTypeInfoOrEmpty(nodes::nodeTypeTable(), MString(name));
            ASSERT_TRUE(plugin.registerNode(info.mayaTypeName, info.typeId, info.creator, info.initializer,
                static_cast<MPxNode::Type>(info.nodeType), &info.classification))
                << name;
        }
        // Our types' plug-in counts as loaded, so a saved file's requirement of it is met.
        tovra_host::setPluginLoaded("tovra_upgrade_tests", true);
        // The process id keeps test runs that go on at the same time out of each other's files. An
        // earlier process may have had the same id, hence the removal before the folder is
        // created.
        folder = fs::temp_directory_path() / ("tovra_upgrade_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Comes last, when the types are registered and the host's scene is fresh. Every scene a
        // test opens afterwards passes through the callbacks.
        ASSERT_TRUE(installEventCallbacks());
    }
    void TearDown() override
    {
        // The callbacks go first, so that resetting the host afterwards does not run through them.
        removeEventCallbacks();
        releaseRenderer();
        tovra_host::resetHost();
        // With an error code, remove_all reports a problem without throwing, so a leftover file
        // cannot turn a passed test into a failed one.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    static MObject pluginObject()
    {
        // Created once and shared by all tests in the process. Its name has to be the one SetUp
        // marks as loaded.
        static const MObject object = tovra_host::pluginObject("tovra_upgrade_tests", ".");
        return object;
    }

    fs::path scene(const std::string& name, const std::string& body) const
    {
        const fs::path path = folder / name;
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete on disk before its path is returned.
        std::ofstream(path) << "//Maya ASCII 2025 scene\n//Name: " << name
                            << "\nrequires maya \"2025\";\ncurrentUnit -l centimeter -a degree -t film;\n"
                            << body << "// End of " << name << "\n";
        return path;
    }

    // For scenes that have to open: a failure is recorded with the host's message, and the test
    // goes on. A test that expects the opening to fail calls openSceneFile itself.
    std::string open(const fs::path& path)
    {
        std::string error;
        EXPECT_TRUE(tovra_host::openSceneFile(path.string(), &error)) << error;
        return error;
    }

    // Saves the current scene into the test's folder and reads it back, so that tests can search
    // the file's text for what was or was not written.
    std::string saved(const std::string& name)
    {
        std::string error;
        EXPECT_TRUE(tovra_host::saveSceneFile((folder / name).string(), &error)) << error;
        return readText(folder / name);
    }

    fs::path folder;
};

bool hasAttribute(const std::string& node, const char* attribute)
{
    const MObject object = tovra_host::findNode(node);
    // Also false for a node that is not in the scene, so a check that an attribute is gone means
    // something only for a node known to exist.
    return !object.isNull() && MFnDependencyNode(object).hasAttribute(MString(attribute));
}

// "node.attribute" of the plug that feeds the plug, or "" when none does.
std::string sourceOf(const std::string& plug)
{
    MPlugArray sources;
    // The flags ask for the plugs that feed this one and leave out those it feeds. A plug has at
    // most one source, so the first element is enough.
    tovra_host::findPlug(plug).connectedTo(sources, true, false);
    if (sources.length() == 0)
        return std::string();
    // The last flag asks for long attribute names. The scenes are written with "layA.msg", and the
    // result reads "layA.message".
    return MFnDependencyNode(sources[0].node()).name().asChar() + std::string(".") +
           sources[0].partialName(false, false, false, false, false, true).asChar();
}

// The components of a numeric compound plug ("node.attribute").
std::vector<double> numbers(const std::string& plug)
{
    // Reads the children in order. A plug without children gives an empty list, which no
    // expectation below matches.
    const MPlug p = tovra_host::findPlug(plug);
    std::vector<double> out;
    for (unsigned int i = 0; i < p.numChildren(); ++i)
        out.push_back(p.child(i).asDouble());
    return out;
}

// Every old layout of the plug-in's nodes, as a release before today's wrote it.
const char* const kOldLayouts = R"(createNode tovraConductor -n "cond1";
createNode tovraLayer -n "layA";
createNode tovraLayer -n "layB";
	setAttr ".surface.surface_opacity" 70;
	setAttr ".surface.surface_roughness" 20;
	setAttr ".surface.surface_ior" 1.35;
	setAttr ".medium.medium_transmittance" -type "float3" 0.5 0.6 0.7;
createNode tovraThinFilm -n "film1";
createNode tovraScattering -n "scat1";
createNode tovraSheet -n "sheet1";
	setAttr ".surface.surface_opacity" 80;
	setAttr ".surface.surface_anisotropy" 30;
	setAttr ".surface.surface_rotation" 45;
	setAttr ".surface.surface_ior" 1.35;
createNode tovraSheet -n "sheet2";
	setAttr ".surface.surface_opacity" 100;
createNode tovraFileTexture -n "tex1";
createNode tovraInputImagePath -n "texPath";
	setAttr ".dir" -type "string" "";
	setAttr ".file" -type "string" "wood";
	setAttr ".ext" -type "string" ".exr";
createNode tovraImageDome -n "dome1";
	setAttr ".xformScale" -type "float3" 1 2 3;
	setAttr ".xformRotation" -type "float3" 0 90 0;
createNode tovraInputImagePath -n "domePath";
	setAttr ".dir" -type "string" "/skies";
	setAttr ".file" -type "string" "noon";
	setAttr ".ext" -type "string" ".hdr";
createNode tovraTexform -n "tf1";
	setAttr ".repeatUV" -type "float2" 2 3;
	setAttr ".rotateUV" 45;
createNode tovraMayaTexform -n "mtf1";
	setAttr ".repeatUV" -type "float2" 4 0.5;
connectAttr "layA.msg" "cond1.layers[0]";
connectAttr "layB.msg" "cond1.layers[1]";
connectAttr "film1.msg" "layB.surface.surface_coating";
connectAttr "scat1.msg" "layB.medium.medium_scattering";
connectAttr "texPath.msg" "tex1.path";
connectAttr "domePath.msg" "dome1.path";
)";

TEST_F(SceneUpgrade, OldLayoutsOpenOnTodaysAttributesAndSaveWithoutThem)
{
    // Starts before the opening, because the upgrade writes its messages while the scene is being
    // opened.
    test_support::LogCapture log(test_support::LogCapture::Levels::All);
    open(scene("old.ma", kOldLayouts));

    // Layers array: the first connected element's source is the layer; the second is dropped.
    EXPECT_EQ(sourceOf("cond1.layer"), "layA.message");
    // Surface and medium: values differing from the old defaults, and the two links.
    EXPECT_DOUBLE_EQ(tovra_host::getNumber("layB.roughness"), 20.0);
    EXPECT_NEAR(tovra_host::getNumber("layB.ior"), 1.35, 1e-6) << "the layer's old default, not copied";
    // The values are stored in single precision. 0.6f widened to double equals what is read back,
    // whereas the double 0.6 would not.
    EXPECT_EQ(numbers("layB.transmittance"), (std::vector<double>{0.5f, 0.6f, 0.7f}));
    EXPECT_EQ(sourceOf("layB.thinFilm"), "film1.message");
    EXPECT_EQ(sourceOf("layB.scattering"), "scat1.message");
    EXPECT_DOUBLE_EQ(tovra_host::getNumber("layB.surfaceOpacity"), 70.0) << "a layer keeps it on its surface";
    // The same old child goes to a different place for each type: a sheet's surface_opacity
    // becomes opacity, a layer's becomes surfaceOpacity.
    EXPECT_DOUBLE_EQ(tovra_host::getNumber("sheet1.opacity"), 80.0);
    EXPECT_DOUBLE_EQ(tovra_host::getNumber("sheet1.anisotropy"), 30.0);
    EXPECT_DOUBLE_EQ(tovra_host::getNumber("sheet1.rotation"), 45.0);
    EXPECT_NEAR(tovra_host::getNumber("sheet1.ior"), 1.35, 1e-6) << "differs from the sheet's 1.51";
    EXPECT_DOUBLE_EQ(tovra_host::getNumber("sheet2.opacity"), 100.0);
    // Input path: texts that are not empty, and the dome's transform in today's convention.
    EXPECT_EQ(tovra_host::getText("tex1.file"), "wood");
    EXPECT_EQ(tovra_host::getText("tex1.ext"), ".exr");
    // The old path holds an empty dir. Empty texts are not copied, so the texture keeps its own
    // empty value.
    EXPECT_EQ(tovra_host::getText("tex1.dir"), "");
    EXPECT_EQ(tovra_host::getText("dome1.dir"), "/skies");
    EXPECT_EQ(tovra_host::getText("dome1.file"), "noon");
    EXPECT_EQ(tovra_host::getText("dome1.ext"), ".hdr");
    // The old scale 1 2 3 comes back as 1 3 2, with the second and third axes exchanged. The
    // rotation below, 0 90 0, turns into 0 0 -90 by the same change of axes.
    EXPECT_EQ(numbers("dome1.xformScale"), (std::vector<double>{1, 3, 2}));
    const std::vector<double> rotation = numbers("dome1.xformRotation");
    // The angles go through a matrix and back and are then stored on the node, so they are
    // compared with a tolerance.
    EXPECT_NEAR(rotation[0], 0.0, 1e-4);
    EXPECT_NEAR(rotation[1], 0.0, 1e-4);
    EXPECT_NEAR(rotation[2], -90.0, 1e-4);
    EXPECT_EQ(sourceOf("tex1.path"), "");
    // Texture transforms.
    EXPECT_EQ(numbers("tf1.repeat"), (std::vector<double>{2, 3}));
    EXPECT_DOUBLE_EQ(tovra_host::getNumber("tf1.rotate"), 45.0);
    EXPECT_EQ(numbers("mtf1.repeat"), (std::vector<double>{4, 0.5}));

    // Covers compounds, a child of one, and plain attributes. The surface of layA is among them
    // although nothing on it was changed, so the old attributes have to go whether or not a value
    // was moved.
    const struct {
        const char* node;
        const char* attribute;
    } gone[] = {{"cond1", "layers"}, {"layA", "surface"}, {"layB", "medium"}, {"sheet1", "surface_opacity"},
        {"tex1", "path"}, {"dome1", "path"}, {"tf1", "repeatUV"}, {"tf1", "rotateUV"}, {"mtf1", "rotateUV"}};
    for (const auto& g : gone)
        EXPECT_FALSE(hasAttribute(g.node, g.attribute)) << g.node << "." << g.attribute;

    for (const char* node : {"cond1", "tex1", "dome1"})
        EXPECT_TRUE(log.has(std::string("Upgrading ") + node + " from")) << node;
    EXPECT_TRUE(log.has("Upgrading layB from using old surface/medium sub-objects."));
    EXPECT_TRUE(log.has("Upgrading sheet1 from using old surface/medium sub-objects."));
    EXPECT_FALSE(log.has("Upgrading layA")) << "nothing of layA's differs from the old defaults";

    const std::string text = saved("upgraded.ma");
    EXPECT_NE(text.find("fileInfo \"tovraVersion\" \"20200620\";\n"), std::string::npos) << text;
    // The patterns are chosen so that today's names do not match: "surface_" and the quoted
    // "surface" pass over surfaceOpacity, and ".path" passes over the node texPath. An addAttr
    // line would mean that an attribute added for the upgrade was still on its node when the scene
    // was saved.
    for (const char* old : {"layers", "surface_", "\"surface\"", "medium", ".path", "repeatUV", "rotateUV", "addAttr"})
        EXPECT_EQ(text.find(old), std::string::npos) << old << " in\n" << text;
    EXPECT_NE(text.find("connectAttr \"layA.msg\" \"cond1.layer\";"), std::string::npos) << text;
    // The second layer of the old array must not come back in the saved file, neither on the new
    // attribute nor on the old one.
    EXPECT_EQ(text.find("layB.msg\" \"cond1"), std::string::npos) << text;
}

TEST_F(SceneUpgrade, ALayersArrayWithoutConnectionsIsDroppedSilently)
{
    test_support::LogCapture log(test_support::LogCapture::Levels::All);
    // Neither node sets or connects its layers, so there is nothing to move. The old attribute
    // still has to disappear, and without a message, since the user's scene did not change.
    open(scene("bare.ma", "createNode tovraDielectric -n \"glass1\";\ncreateNode tovraConductor -n \"metal1\";\n"));
    EXPECT_FALSE(hasAttribute("glass1", "layers"));
    EXPECT_EQ(sourceOf("glass1.layer"), "");
    EXPECT_FALSE(log.has("Upgrading glass1"));
    EXPECT_FALSE(hasAttribute("metal1", "layers"));
}

TEST_F(SceneUpgrade, TodaysLayoutPassesThroughUnchanged)
{
    // The nodes are made by commands in the running host and not read from a file. All values are
    // set on today's attributes, and most differ from zero so that a lost one shows in the
    // comparison of the two files.
    ASSERT_TRUE(tovra_host::runMel(
        "createNode tovraConductor -n cond1; createNode tovraLayer -n lay1; connectAttr lay1.message cond1.layer;"
        "setAttr lay1.surfaceOpacity 70; setAttr lay1.transmittance 0.2 0.3 0.4;"
        "createNode tovraSheet -n sheet1; setAttr sheet1.opacity 60; setAttr sheet1.ior 1.4;"
        "createNode tovraTexform -n tf1; setAttr tf1.repeat 2 3; setAttr tf1.rotate 30;"
        "createNode tovraImageDome -n dome1; setAttr dome1.file -type \"string\" \"sky\";"
        "setAttr dome1.xformRotation 10 20 30; setAttr dome1.xformScale 1 2 3;"
        "createNode tovraFileTexture -n tex1; setAttr tex1.file -type \"string\" \"wood\";"
        "createNode tovraBumpMap -n bump1; setAttr bump1.strength 0.3;"));
    // Made outside a file opening: no old attributes.
    EXPECT_FALSE(hasAttribute("cond1", "layers"));
    EXPECT_FALSE(hasAttribute("tf1", "repeatUV"));

    const std::string first = saved("first.ma");
    EXPECT_NE(first.find("fileInfo \"tovraVersion\" \"20200620\";\n"), std::string::npos) << first;
    // Created after the first save, so it holds only what the opening and the second save write.
    test_support::LogCapture log(test_support::LogCapture::Levels::All);
    open(folder / "first.ma");
    EXPECT_FALSE(log.has("Upgrading")) << log.all();
    // The stamp written by the first save is what protects this value. Without it the strength
    // would be taken for an old one and scaled to 0.003.
    EXPECT_NEAR(tovra_host::getNumber("bump1.strength"), 0.3, 1e-6) << "a stamped scene keeps its strengths";
    // Saving, opening and saving again has to give the same text. This also covers values that no
    // single check above names.
    EXPECT_EQ(withoutNames(saved("second.ma")), withoutNames(first));
}

TEST_F(SceneUpgrade, StrengthsOfScenesOlderThanTheStampAreScaled)
{
    // A stamp below 20200620 divides both strengths by 100: 50 becomes 0.5 and 2 becomes 0.02. A
    // missing, empty or unreadable stamp counts as older. The stamp 20200620 itself is already
    // current, so 20200619 and 20200620 mark the two sides of the limit.
    const struct {
        const char* stamp;  // nullptr: no stamp
        double bump;
        double normal;
    } cases[] = {
        {nullptr, 0.5, 0.02},
        {"20200619", 0.5, 0.02},
        {"", 0.5, 0.02},
        {"soon", 0.5, 0.02},
        {"20200620", 50, 2},
        {"20210101", 50, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stamp ? c.stamp : "no stamp");
        // The null pointer has to be tested before any text is built from it. An absent stamp
        // leaves out the whole line, which is a different case from a stamp with an empty text.
        std::string body = c.stamp ? std::string("fileInfo \"tovraVersion\" \"") + c.stamp + "\";\n" : std::string();
        body += "createNode tovraBumpMap -n \"bump1\";\n\tsetAttr \".strength\" 50;\n"
                "createNode tovraNormalMap -n \"normal1\";\n\tsetAttr \".strength\" 2;\n";
        open(scene("strength.ma", body));
        EXPECT_NEAR(tovra_host::getNumber("bump1.strength"), c.bump, 1e-5);
        EXPECT_NEAR(tovra_host::getNumber("normal1.strength"), c.normal, 1e-6);
        // Every save writes the plug-in's own version, also over a later stamp: the scene marked
        // 20210101 is saved with 20200620.
        const std::string text = saved("strength_saved.ma");
        EXPECT_NE(text.find("fileInfo \"tovraVersion\" \"20200620\";\n"), std::string::npos);
    }
}

TEST_F(SceneUpgrade, MalformedOldAttributesStopTheOpeningWithTheirLine)
{
    const struct {
        const char* what;
        const char* body;
        const char* error;
    } cases[] = {
        {"value on the layers array", "createNode tovraConductor -n \"c\";\n\tsetAttr \".layers\" 5;\n",
            "bad.ma line 6: "},
        {"text in a surface value", "createNode tovraSheet -n \"s\";\n\tsetAttr \".surface.surface_opacity\" "
                                    "-type \"string\" \"x\";\n",
            "bad.ma line 6: "},
        {"three values for repeatUV", "createNode tovraTexform -n \"t\";\n\tsetAttr \".repeatUV\" -type \"float3\" 1 2 3;\n",
            "bad.ma line 6: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // Calls the host directly, because open() would record the expected failure as an error of
        // the test.
        EXPECT_FALSE(tovra_host::openSceneFile(scene("bad.ma", c.body).string(), &error));
        // Only the start of the message is compared, the file name and line. The wording after it
        // is the host's and may vary.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

TEST_F(SceneUpgrade, OddOldConnectionsAreMovedOrSkippedWithoutHarm)
{
    // Four links that a plain upgrade would not meet: a path fed by a lambert, two layers coating
    // each other, and a dome whose path node has no texts set.
    open(scene("odd.ma", R"(createNode tovraFileTexture -n "tex1";
createNode lambert -n "lam1";
createNode tovraLayer -n "a";
createNode tovraLayer -n "b";
createNode tovraImageDome -n "dome1";
createNode tovraInputPath -n "p";
connectAttr "lam1.msg" "tex1.path";
connectAttr "a.msg" "b.surface.surface_coating";
connectAttr "b.msg" "a.surface.surface_coating";
connectAttr "p.msg" "dome1.path";
)"));
    // A path source without texts: nothing copied, the link broken.
    EXPECT_FALSE(hasAttribute("tex1", "path"));
    EXPECT_EQ(tovra_host::getText("tex1.file"), "");
    MPlugArray destinations;
    // The old attribute no longer exists on the texture, so the link is looked for from the other
    // end, among the plugs that the lambert feeds.
    tovra_host::findPlug("lam1.message").connectedTo(destinations, false, true);
    EXPECT_EQ(destinations.length(), 0u);
    // Coatings feeding each other move as they were.
    EXPECT_EQ(sourceOf("a.thinFilm"), "b.message");
    EXPECT_EQ(sourceOf("b.thinFilm"), "a.message");
    // A dome without a stored transform gets today's identity.
    EXPECT_EQ(numbers("dome1.xformScale"), (std::vector<double>{1, 1, 1}));
    for (double angle : numbers("dome1.xformRotation"))
        EXPECT_NEAR(angle, 0.0, 1e-9);
}

TEST_F(SceneUpgrade, RemovalLeavesNoCallbackRegistered)
{
    open(scene("few.ma", "createNode tovraConductor -n \"c\";\ncreateNode tovraLayer -n \"l\";\n"));
    // Creates and deletes a node while the callbacks are installed, so that whatever was
    // registered for s2 has to be accounted for in the counts below. The lambert adds a node that
    // is not one of the plug-in's.
    ASSERT_TRUE(tovra_host::runMel("createNode tovraSheet -n s2; delete s2; createNode lambert -n lam2"));
    // Counts the entries in the host's ledger anew at each call. The ledger covers the whole host,
    // so a zero means that nobody has a callback left.
    const auto callbacks = [] {
        int n = 0;
        for (const tovra_host::LedgerEntry& e : tovra_host::ledger())
            n += e.kind == tovra_host::LedgerEntry::Kind::Callback ? 1 : 0;
        return n;
    };
    // Seven scene messages, node added and removed, and one per watched node at least.
    EXPECT_GE(callbacks(), 7 + 2 + 2);
    // After a new scene the plug-in's nodes are gone with the callbacks they hold
    // on themselves; ours watch the new scene's cameras until removed.
    ASSERT_TRUE(MGlobal::executeCommand("file -f -new"));
    EXPECT_GT(callbacks(), 0);
    removeEventCallbacks();
    EXPECT_EQ(callbacks(), 0);
    // Installing has to work again after a removal. It also leaves the callbacks in place for
    // TearDown, which removes them once more.
    ASSERT_TRUE(installEventCallbacks());
    EXPECT_GE(callbacks(), 7 + 2 + 2) << "installed again over the scene's nodes";
}

TEST_F(SceneUpgrade, OldValuesAreCopiedOnlyWhenTheyDifferFromTheirDefault)
{
    ASSERT_TRUE(tovra_host::runMel("createNode tovraSheet -n old; createNode tovraSheet -n now"));
    // A value counts as changed only beyond a small tolerance: 0.000001 against 0 is taken as
    // equal, 0.00002 is not. The comparison is with the default passed in, not with the target's
    // present value, so 100 against 100 is not written although the target holds 7.
    const struct {
        double old;
        double defaultValue;
        bool written;
    } cases[] = {
        {100, 100, false},
        {0.000001, 0, false},
        {99.5, 100, true},
        {0.00002, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.old << " against " << c.defaultValue);
        ASSERT_TRUE(tovra_host::setAttribute("old.roughness", c.old));
        // Put back before each case. The 7 is neither an old value nor a default in the list, so
        // finding it afterwards proves that nothing was written.
        ASSERT_TRUE(tovra_host::setAttribute("now.roughness", 7.0));
        MFnDependencyNode now(tovra_host::findNode("now"));
        EXPECT_EQ(copyPlugValueIfChanged(tovra_host::findPlug("old.roughness"), now, "roughness", c.defaultValue),
            c.written);
        EXPECT_NEAR(tovra_host::getNumber("now.roughness"), c.written ? c.old : 7.0, 1e-6);
    }
    MFnDependencyNode now(tovra_host::findNode("now"));
    // A missing attribute takes nothing; a text moves unless it is the default.
    EXPECT_FALSE(copyPlugValueIfChanged(tovra_host::findPlug("old.roughness"), now, "noSuchAttribute", 0.0));
    ASSERT_TRUE(tovra_host::runMel("createNode tovraInputPath -n p; setAttr p.file -type \"string\" \"a b\";"
                                   "createNode tovraFileTexture -n t"));
    MFnDependencyNode texture(tovra_host::findNode("t"));
    // Nothing was written to dir, so it equals the empty default and is left alone, while file
    // holds "a b" and is moved. The space shows that the text arrives whole.
    EXPECT_FALSE(copyPlugValueIfChanged(tovra_host::findPlug("p.dir"), texture, "dir", MString("")));
    EXPECT_TRUE(copyPlugValueIfChanged(tovra_host::findPlug("p.file"), texture, "file", MString("")));
    EXPECT_EQ(tovra_host::getText("t.file"), "a b");
}

// ---- the dome's angles ----

TEST(DomeTransformConversion, OldAnglesReadAsTodays)
{
    // Angles in degrees. For most rows the result is (x, -z, -y), as in 0 30 60 giving 0 -60 -30.
    // The row 90 90 0 breaks that pattern: it would give 90 0 -90, but 90 90 0 is expected.
    // Exchanging components is therefore not enough, and the rotation has to be converted as a
    // whole.
    const struct {
        double in[3];
        double out[3];
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 90, 0}, {0, 0, -90}},
        {{0, 0, 90}, {0, -90, 0}},
        {{0, 0, -90}, {0, 90, 0}},
        {{90, 0, 0}, {90, 0, 0}},
        {{0, 45, 0}, {0, 0, -45}},
        {{90, 90, 0}, {90, 90, 0}},
        {{0, 30, 60}, {0, -60, -30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in[0] << " " << c.in[1] << " " << c.in[2]);
        const DomeTransform t =
            convertDomeTransform({1, 2, 3}, ox::math::VecT<3, double>(c.in[0], c.in[1], c.in[2]));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(t.rotation[i], c.out[i], 1e-9) << i;
        // The scale does not depend on the angles, and its values are only exchanged, never
        // computed, so they are compared exactly.
        EXPECT_EQ(t.scale[0], 1);
        EXPECT_EQ(t.scale[1], 3);
        EXPECT_EQ(t.scale[2], 2);
    }
}

TEST(DomeTransformConversion, RotationMatricesMultiplyInTheOrderOfTheLetters)
{
    // Angles in radians, as the sines below show. They are distinct and not zero, so products in
    // different orders give different matrices and a wrong order cannot pass unnoticed.
    const double a = 0.3, b = -0.7, c = 1.1;
    // With the other two angles at zero, the product reduces to one axis. These three matrices are
    // checked by hand first, because the expected products below are built from them.
    const ox::math::Mat3d x = eulerRotationMatrix(a, 0, 0, ox::String("xyz"));
    const ox::math::Mat3d y = eulerRotationMatrix(0, b, 0, ox::String("xyz"));
    const ox::math::Mat3d z = eulerRotationMatrix(0, 0, c, ox::String("xyz"));
    // One axis each, by hand.
    EXPECT_DOUBLE_EQ(x.m[1][2], std::sin(a));
    EXPECT_DOUBLE_EQ(x.m[2][1], -std::sin(a));
    // The signs are the other way round than for x and z: the minus stands above the diagonal here
    // and below it there.
    EXPECT_DOUBLE_EQ(y.m[0][2], -std::sin(b));
    EXPECT_DOUBLE_EQ(y.m[2][0], std::sin(b));
    EXPECT_DOUBLE_EQ(z.m[0][1], std::sin(c));
    EXPECT_DOUBLE_EQ(z.m[1][0], -std::sin(c));
    // The letters name the factors from left to right. An empty or unknown order is treated as
    // "xyz", which the last two rows check.
    const struct {
        const char* order;
        ox::math::Mat3d expected;
    } cases[] = {
        {"xyz", x * y * z},
        {"xzy", x * z * y},
        {"yxz", y * x * z},
        {"yzx", y * z * x},
        {"zxy", z * x * y},
        {"zyx", z * y * x},
        {"", x * y * z},
        {"abc", x * y * z},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.order);
        // The function gets the angles by axis and not by position in the order: a stays with x, b
        // with y and c with z, whichever letter comes first.
        const ox::math::Mat3d m = eulerRotationMatrix(a, b, c, ox::String(k.order));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(m.m[i][j], k.expected.m[i][j], 1e-15) << i << j;
    }
}

} // namespace
} // namespace ox::tovra_maya
