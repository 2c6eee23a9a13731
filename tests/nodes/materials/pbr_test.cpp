// The PBR material as a host sees it: a texture set found from one of its
// images (or a zip of them) becomes one texture node per channel and an
// ordered blend of a metal, a subsurface material and a diffuse base under
// one specular layer, in the metal-roughness or the specular-glossiness
// workflow. Sets with missing, unreadable or mismatched maps, and a node
// with no set at all, still give a usable material and say what they left
// out; a Prep that finds the graph up to date changes nothing.

#include "smart_graph_support.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>

#include <ox/fs_zip.h>
#include <ox/path.h>
#include <ox/string_vector.h>

#include "framework/material_records.h"

// Writes small image sets into a temporary folder, points a pbr node at one image, runs nodePrep
// and reads the graph back by node name. A node named P gets children such as P_blendMat and
// P_colorTex, so several pbr nodes can share a scene as long as their names differ. Inputs have to
// be set before nodePrep, and a log capture has to exist before the Prep whose messages it should
// hold. Tests that loop over cases make a new scene for each one, so nodes left by an earlier case
// cannot satisfy a later check. pbrInit is declared here because the last test calls it directly
// on a live record.
TOVRA_NODE_API bool pbrInit(ox::tovra_sdk::interfaces::INode* node, void** userData);

namespace {

using namespace smart_graph_test;
namespace fsys = std::filesystem;

// A small 8-bit RGB image of one colour; false when it cannot be written.
bool writeImage(const std::string& path, int w, int h, float r, float g, float b)
{
    // OpenImageIO picks the file format from the extension and returns null when it has no writer
    // for it.
    auto out = OIIO::ImageOutput::create(path);
    if (!out)
        return false;
    const OIIO::ImageSpec spec(w, h, 3, OIIO::TypeDesc::UINT8);
    if (!out->open(path, spec))
        return false;
    // The product is taken in size_t, so large sizes do not overflow int. A 4 x 4 image needs 4 x
    // 4 x 3 = 48 floats.
    std::vector<float> pixels(size_t(w) * size_t(h) * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
    }
    // The floats are converted to the file's 8 bits on writing, so 0.6 is stored as 153 and 0.4 as
    // 102.
    const bool ok = out->write_image(OIIO::TypeDesc::FLOAT, pixels.data());
    // close() stands first so that it runs even after a failed write; with the operands swapped,
    // && would skip it. Closing can fail too, so its result counts.
    return out->close() && ok;
}

class Pbr : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so the pattern has to be a writable string, and it
        // creates the folder under a name not yet in use.
        std::string pattern = (fsys::temp_directory_path() / "ox_pbr_node_XXXXXX").string();
        // The tests compare paths as plain text with those the node reports, so root is made
        // canonical once here and each expected path is built from it.
        root = ox::Path::canonical(String(::mkdtemp(pattern.data()))).buf();
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, so cleanup cannot
        // turn a passed test into a failed one.
        fsys::remove_all(root, ec);
    }
    // Images of the set in folder dir, each named "Wood_<channel>.png", 4 x 4.
    std::string set(const std::string& dir, const std::vector<std::string>& channels)
    {
        // An existing folder is no error here, so a later call can add maps to the same dir. Maps
        // there share the stem "Wood", so use a new dir for a set that must not see earlier maps.
        fsys::create_directories(fsys::path(root) / dir);
        for (const std::string& c : channels)
            EXPECT_TRUE(writeImage(at(dir + "/Wood_" + c + ".png"), 4, 4, 0.6f, 0.5f, 0.4f)) << c;
        // The first channel decides which image the node is pointed at, so a list starting with
        // "Roughness" tests finding the set from its roughness map. The list must not be empty,
        // since front() has nothing to return then.
        return at(dir + "/Wood_" + channels.front() + ".png");
    }
    std::string at(const std::string& relative) const { return (fsys::path(root) / relative).string(); }

    // Makes the node without running Prep, so a test can still set inputs. An empty file leaves
    // the path untouched, which is how the case without a set is made.
    sdk::Node pbr(const std::string& file, const char* name = "P")
    {
        sdk::Node p = s.make("pbr", name);
        if (!file.empty()) {
            EXPECT_TRUE(p.setPath(String(file.c_str())));
        }
        return p;
    }
    std::string out(const sdk::Node& p, const char* output) const
    {
        return p.output(String(output)).asString(nullptr).buf();
    }

    std::string root;
    // googletest builds a new fixture object for each test, so this scene starts without nodes
    // from other tests.
    SmartScene s;
};

TEST_F(Pbr, MetalRoughnessWorkflow)
{
    sdk::Node p = pbr(set("m", {"Color", "Roughness", "Metallic", "Normal"}));
    in(p, "normalStrength").setReal(0.7);
    LogCapture log;
    ASSERT_TRUE(p.nodePrep());
    EXPECT_EQ(outNode(p), "P_blendMat");
    // Every node the set should produce, with its type. The normal map gets a normalMap node while
    // the other channels get a plain fileTexture.
    const std::pair<const char*, const char*> made[] = {
        {"P_colorTex", "fileTexture"},  {"P_roughnessTex", "fileTexture"}, {"P_metallicTex", "fileTexture"},
        {"P_normalTex", "normalMap"},   {"P_metallicMat", "conductor"},    {"P_plasticMat", "orenNayar"},
        {"P_specularLayer", "layer"},   {"P_blendMat", "blendMaterial"},
    };
    for (const auto& [name, type] : made) {
        ASSERT_TRUE(s.find(name)) << name;
        EXPECT_EQ(std::string(s.find(name).type().buf()), type) << name;
    }
    EXPECT_FALSE(s.find("P_subsurfaceMat"));
    // The one extra is the pbr node itself, 1 + 8 = 9 here, so an unexpected helper node fails the
    // test even though no check names it.
    EXPECT_EQ(s.scene.nodeCount(), 1 + std::size(made));

    const sdk::Node blend = s.find("P_blendMat");
    EXPECT_EQ(text(blend, "mixing"), "ordered");
    // The slots are fixed by position: metal, subsurface, diffuse base. Without a scattering map
    // the middle one stays empty as "-", and the diffuse base does not move up.
    EXPECT_EQ(slots(blend), (std::vector<std::string>{"P_metallicMat@100", "-", "P_plasticMat@100"}));
    const sdk::Output slot0 = in(blend, "materials")[0][String("opacity")].output();
    ASSERT_TRUE(slot0);
    EXPECT_EQ(nodeName(slot0.node()) + "." + slot0.name().buf(), "P_metallicTex.outAlpha");
    // The empty slot also has its opacity set to 0.
    EXPECT_EQ(in(blend, "materials")[1][String("opacity")].asReal(false, nullptr), 0);

    const sdk::Node layer = s.find("P_specularLayer");
    EXPECT_EQ(feeder(layer, "roughness"), "P_roughnessTex.outAverage");
    // The metallic map drives the metal slot by outAlpha and the specular layer by the inverse, so
    // the layer fades out where the metal takes over.
    EXPECT_EQ(feeder(layer, "surfaceOpacity"), "P_metallicTex.outAlphaInv");
    // The stored number beside the connection is a full 100. The weight derived from specularity,
    // 62.5 at 0.5, applies to sets without such a map.
    EXPECT_EQ(real(layer, "surfaceOpacity"), 100);
    EXPECT_EQ(real(layer, "ior"), 1.5);
    EXPECT_EQ(text(layer, "mediumOpacity"), "inherit");
    const sdk::Node metal = s.find("P_metallicMat");
    EXPECT_EQ(feeder(metal, "roughness"), "P_roughnessTex.outAverage");
    EXPECT_EQ(feeder(metal, "reflectance"), "P_colorTex.outColor");
    EXPECT_EQ(feeder(s.find("P_plasticMat"), "reflectance"), "P_colorTex.outColor");
    for (const char* m : {"P_metallicMat", "P_plasticMat"})
        EXPECT_EQ(feeder(s.find(m), "normal"), "P_normalTex.outNormal") << m;
    // The normal goes to the materials inside the blend and not to the blend as well.
    EXPECT_EQ(feeder(blend, "normal"), "");
    const sdk::Node normal = s.find("P_normalTex");
    // A normal map takes normalStrength unscaled, whereas a bump or displacement map gets half of
    // it.
    EXPECT_NEAR(real(normal, "strength"), 0.7, 1e-12);
    EXPECT_TRUE(in(normal, "flipGreen").asBool(false, nullptr));
    EXPECT_FALSE(in(normal, "flipRed").asBool(false, nullptr));
    expectRgba(rgba(s.find("P_roughnessTex"), "borderColor"), Rgba(0.5, 0.5, 0.5, 1));
    EXPECT_FALSE(in(s.find("P_colorTex"), "strictAlpha").asBool(false, nullptr));
    EXPECT_EQ(std::string(s.find("P_colorTex").asPath().buf()), at("m/Wood_Color.png"));

    EXPECT_EQ(out(p, "outColorPath"), at("m/Wood_Color.png"));
    EXPECT_EQ(out(p, "outAoPath"), "");
    EXPECT_NE(out(p, "outSummary").find("Wood_Metallic.png"), std::string::npos);
    // outColor is a constant red and does not come from the set, whose pixels are all (0.6, 0.5,
    // 0.4).
    const Rgba red = p.output(String("outColor")).asRgba(nullptr);
    expectRgba(red, Rgba(1, 0, 0, 1));
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.warnings().empty()) << log.warnings().front();

    // This has to follow a first Prep with the final inputs, since it expects the graph to be up
    // to date already.
    expectQuietSecondPrep(s, p);
}

TEST_F(Pbr, SpecularGlossinessWorkflow)
{
    sdk::Node p = pbr(set("g", {"Diffuse", "Specular", "Glossiness"}));
    ASSERT_TRUE(p.nodePrep());
    const sdk::Node blend = s.find("P_blendMat");
    // The slots match the metal-roughness workflow, but here the pair of specular and glossiness
    // maps is what brings in the metal.
    EXPECT_EQ(slots(blend), (std::vector<std::string>{"P_metallicMat@100", "-", "P_plasticMat@100"}));
    const sdk::Output slot0 = in(blend, "materials")[0][String("opacity")].output();
    ASSERT_TRUE(slot0);
    EXPECT_EQ(nodeName(slot0.node()) + "." + slot0.name().buf(), "P_specularTex.outAlpha");
    const sdk::Node layer = s.find("P_specularLayer");
    // The specular map feeds the layer directly, without the inversion that a metallic map needs,
    // so one output drives both the metal slot and the layer.
    EXPECT_EQ(feeder(layer, "surfaceOpacity"), "P_specularTex.outAlpha");
    // Gloss is the opposite of roughness, so the inverted average is wired in, for the layer and
    // the metal alike.
    EXPECT_EQ(feeder(layer, "roughness"), "P_glossinessTex.outAverageInv");
    EXPECT_EQ(feeder(s.find("P_metallicMat"), "roughness"), "P_glossinessTex.outAverageInv");
    EXPECT_EQ(feeder(s.find("P_metallicMat"), "reflectance"), "P_specularTex.outColor");
    expectQuietSecondPrep(s, p);
}

// The layer values expected for one specularity s: weight 25 + 75 s, roughness 45 - 45 s, and ior
// 1 + s held between 1 and 2. For s = 0.5 that gives 62.5, 22.5 and 1.5.
struct LayerCase {
    double specularity;
    double weight, roughness, ior;
};

TEST_F(Pbr, ColourOnlyKeepsTheSpecularityOfTheLayer)
{
    // The rows 2 and -1 lie outside 0 to 1 and show that only the ior is clamped: s = 2 gives
    // weight 25 + 150 = 175 and roughness 45 - 90 = -45, but ior 2.
    const LayerCase cases[] = {
        {0.5, 62.5, 22.5, 1.5}, {0, 25, 45, 1}, {1, 100, 0, 2}, {2, 175, -45, 2}, {-1, -50, 90, 1},
    };
    const std::string file = set("c", {"Color"});
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(c.specularity);
        SmartScene fresh;
        sdk::Node p = fresh.make("pbr", "P");
        ASSERT_TRUE(p.setPath(String(file.c_str())));
        in(p, "specularity").setReal(c.specularity);
        ASSERT_TRUE(p.nodePrep());
        // A colour map alone gives no metal, so slot 0 stays empty and the diffuse base stands
        // alone in the last slot.
        EXPECT_FALSE(fresh.find("P_metallicMat"));
        EXPECT_EQ(slots(fresh.find("P_blendMat")), (std::vector<std::string>{"-", "-", "P_plasticMat@100"}));
        const sdk::Node layer = fresh.find("P_specularLayer");
        EXPECT_NEAR(real(layer, "surfaceOpacity"), c.weight, 1e-12);
        EXPECT_NEAR(real(layer, "roughness"), c.roughness, 1e-12);
        EXPECT_NEAR(real(layer, "ior"), c.ior, 1e-12);
        // With no map to drive them, weight and roughness must be plain numbers on the layer.
        EXPECT_FALSE(in(layer, "surfaceOpacity").connected());
        EXPECT_FALSE(in(layer, "roughness").connected());
    }
}

TEST_F(Pbr, NormalSourceAndAmbientOcclusion)
{
    struct Case {
        const char* label;
        std::vector<std::string> channels;
        const char* source; // texture node feeding the materials' normals
        double strength;    // its strength with normalStrength 0.8
        const char* chained; // what drives its own normal ("" none)
    };
    // A normal map wins over a bump map. Bump and displacement halve the strength, 0.8 x 0.5 =
    // 0.4. The user's normal is chained into the normal or bump node but not into the displacement
    // node, although the pbr input is connected in all three cases.
    const Case cases[] = {
        {"bump only", {"Color", "Bump"}, "P_bumpTex", 0.4, "Nrm.outVec3"},
        {"displacement only", {"Color", "Height"}, "P_displacementTex", 0.4, ""},
        {"normal wins", {"Color", "Bump", "Normal"}, "P_normalTex", 0.8, "Nrm.outVec3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SmartScene fresh;
        const sdk::Node vec = fresh.make("scalarToVector", "Nrm");
        sdk::Node p = fresh.make("pbr", "P");
        // The label doubles as the folder name, so each case has a folder of its own. In a shared
        // one the bump map of the first case would join the set of the second.
        ASSERT_TRUE(p.setPath(String(set(c.label, c.channels).c_str())));
        in(p, "normalStrength").setReal(0.8);
        ASSERT_TRUE(in(p, "normal").connect(vec.output(String("outVec3"))));
        ASSERT_TRUE(p.nodePrep());
        const sdk::Node source = fresh.find(c.source);
        ASSERT_TRUE(source);
        EXPECT_NEAR(real(source, "strength"), c.strength, 1e-12);
        EXPECT_EQ(feeder(source, "normal"), c.chained);
        // Whichever map wins, the material reads that node's outNormal, so the user's normal
        // reaches it only through the chain.
        EXPECT_EQ(feeder(fresh.find("P_plasticMat"), "normal"), std::string(c.source) + ".outNormal");
        EXPECT_EQ(feeder(fresh.find("P_blendMat"), "normal"), "");
    }
    {
        SmartScene fresh;
        sdk::Node p = fresh.make("pbr", "P");
        ASSERT_TRUE(p.setPath(String(set("d", {"Height"}).c_str())));
        ASSERT_TRUE(p.nodePrep());
        // A height map is read through a bumpMap node, even when it is the only map in the set.
        EXPECT_EQ(std::string(fresh.find("P_displacementTex").type().buf()), "bumpMap");
    }

    // Ambient occlusion without a colour map: no colour blend, no colour.
    sdk::Node p = pbr(set("ao", {"AO", "Roughness"}));
    // Roughness is there only to complete the set; with nothing to multiply, the diffuse base
    // keeps an unconnected reflectance.
    ASSERT_TRUE(p.nodePrep());
    EXPECT_FALSE(s.find("P_blendColorAO"));
    EXPECT_EQ(feeder(s.find("P_plasticMat"), "reflectance"), "");
    // With one, the colour passes through it.
    sdk::Node q = pbr(set("aoc", {"Color", "AO", "Specular"}), "Q");
    ASSERT_TRUE(q.nodePrep());
    const sdk::Node ao = s.find("Q_blendColorAO");
    ASSERT_TRUE(ao);
    // The specular map gets an occlusion blend of its own, separate from the one for the colour.
    EXPECT_TRUE(s.find("Q_blendSpecularAO"));
    EXPECT_EQ(feeder(s.find("Q_plasticMat"), "reflectance"), "Q_blendColorAO.outColor");
    const sdk::Input colors = in(ao, "colors");
    // The count is asserted first because the lines below index into the list. Entry 0 holds the
    // occlusion map, set to multiply.
    ASSERT_GE(colors.inputCount(), 2u);
    EXPECT_EQ(std::string(colors[0][String("blendMode")].asString(false, nullptr).buf()), "multiply");
    const sdk::Output first = colors[0][String("color")].output();
    ASSERT_TRUE(first);
    EXPECT_EQ(nodeName(first.node()), "Q_aoTex");
    expectQuietSecondPrep(s, q);
}

TEST_F(Pbr, ColourTransformOpacityAndOverrides)
{
    // A user's rgbXform is copied, not wired in; without a colour map its map is black.
    const sdk::Node x = s.make("rgbXform", "MyXform");
    in(x, "hue").setReal(0.25);
    // The folder "x" made here is used again below, where the Mine texture reads its roughness
    // map.
    sdk::Node p = pbr(set("x", {"Roughness", "Opacity"}));
    in(p, "rgbXform").setNode(x);
    const sdk::Node level = s.make("number", "Level");
    ASSERT_TRUE(in(p, "opacity").connect(level.output(String("outValue"))));
    ASSERT_TRUE(p.nodePrep());
    const sdk::Node copy = s.find("P_rgbXform");
    ASSERT_TRUE(copy);
    EXPECT_EQ(real(copy, "hue"), 0.25);
    // The copy takes the user's settings, such as the hue, but its map is set by Prep: black here,
    // the colour texture when the set has one.
    expectRgba(rgba(copy, "map"), Rgba(0, 0, 0, 1));
    EXPECT_EQ(feeder(s.find("P_plasticMat"), "reflectance"), "P_rgbXform.outColor");
    // The node's own opacity wins over the set's opacity map.
    EXPECT_EQ(feeder(s.find("P_blendMat"), "opacity"), "Level.outValue");
    // The node for the opacity map exists even while the user's connection wins, so the next Prep
    // can wire it in once that connection is gone.
    EXPECT_FALSE(in(s.find("P_opacityTex"), "strictAlpha").asBool(false, nullptr));
    in(p, "opacity").disconnect();
    ASSERT_TRUE(p.nodePrep());
    EXPECT_EQ(feeder(s.find("P_blendMat"), "opacity"), "P_opacityTex.outAlpha");

    // With a colour map the copy reads the map's colour as its fallback.
    sdk::Node c = pbr(set("xc", {"Color"}), "C");
    in(c, "rgbXform").setNode(x);
    ASSERT_TRUE(c.nodePrep());
    EXPECT_EQ(feeder(s.find("C_rgbXform"), "map"), "C_colorTex.outColor");
    expectQuietSecondPrep(s, c);

    // An override connected to a texture node of the user's (here through its
    // path text): that node serves the channel by its standard output, and
    // its path is left alone.
    sdk::Node mine = s.make("fileTexture", "Mine");
    ASSERT_TRUE(mine.setPath(String(at("x/Wood_Roughness.png").c_str())));
    sdk::Node q = pbr(set("o", {"Color"}), "Q");
    // Only the path text is connected, yet Prep traces it back to the texture node and wires that
    // node's outAverage into the layer.
    ASSERT_TRUE(in(q, "overrides.roughness").connect(mine.output(String("outPath"))));
    ASSERT_TRUE(q.nodePrep());
    EXPECT_FALSE(s.find("Q_roughnessTex"));
    EXPECT_EQ(feeder(s.find("Q_specularLayer"), "roughness"), "Mine.outAverage");
    EXPECT_EQ(std::string(mine.asPath().buf()), at("x/Wood_Roughness.png"));
    // The user's node is not left wholly untouched: its path stays, but it gets the grey border
    // colour that a roughness texture made by Prep has.
    expectRgba(rgba(mine, "borderColor"), Rgba(0.5, 0.5, 0.5, 1));
    expectQuietSecondPrep(s, q);
}

// An override connected to a texture's path names its file by the full path,
// wherever it lies: the texture set takes that file as the channel's and says
// nothing about it.
TEST_F(Pbr, AnOverrideConnectedToATexturePathIsTakenQuietly)
{
    set("x", {"Roughness"});
    // This file lies in folder x while the set lies in o, so it can only reach the channel through
    // the override.
    const std::string theirs = at("x/Wood_Roughness.png");
    sdk::Node mine = s.make("fileTexture", "Mine");
    ASSERT_TRUE(mine.setPath(String(theirs.c_str())));
    sdk::Node q = pbr(set("o", {"Color"}), "Q");
    ASSERT_TRUE(in(q, "overrides.roughness").connect(mine.output(String("outPath"))));
    LogCapture log;
    ASSERT_TRUE(q.nodePrep());
    // Only the start of the message is given, so a warning about this override is caught whatever
    // follows.
    EXPECT_FALSE(log.mentions("Texture set override for roughness"));
    EXPECT_EQ(out(q, "outRoughnessPath"), theirs);
    EXPECT_EQ(feeder(s.find("Q_specularLayer"), "roughness"), "Mine.outAverage");
}

TEST_F(Pbr, EmissionIsReportedButMakesNoNode)
{
    sdk::Node p = pbr(set("e", {"Color", "Emission", "Scattering"}));
    ASSERT_TRUE(p.nodePrep());
    EXPECT_EQ(out(p, "outEmissionPath"), at("e/Wood_Emission.png"));
    EXPECT_FALSE(s.find("P_emissionTex"));
    ASSERT_TRUE(s.find("P_subsurfaceMat"));
    EXPECT_EQ(slots(s.find("P_blendMat"))[1], "P_subsurfaceMat@100");

    // A set without the scattering map: its slot empties, the node stays.
    ASSERT_TRUE(p.setPath(String(set("e2", {"Color", "Emission"}).c_str())));
    ASSERT_TRUE(p.nodePrep());
    EXPECT_EQ(slots(s.find("P_blendMat"))[1], "-");
    EXPECT_EQ(in(s.find("P_blendMat"), "materials")[1][String("opacity")].asReal(false, nullptr), 0);
    // Prep unhooks a material it no longer needs but does not delete it, so node counts after a
    // change of set include leftovers.
    EXPECT_TRUE(s.find("P_subsurfaceMat"));
}

// ---- sets that give little or nothing -------------------------------------------------

// What every usable PBR material has, whatever its set holds: the blend named
// by outNode, with the diffuse base under the layer in its last slot.
void expectUsable(const SmartScene& s, const sdk::Node& p)
{
    // The ASSERT checks here leave only this helper, not the calling test, so the caller runs on
    // after a failure and must not count on what is checked here.
    EXPECT_EQ(outNode(p), nodeName(p) + "_blendMat");
    const sdk::Node blend = s.find(nodeName(p) + "_blendMat");
    ASSERT_TRUE(blend);
    const std::vector<std::string> got = slots(blend);
    // The size is asserted before got[2] is read.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2], nodeName(p) + "_plasticMat@100");
    EXPECT_EQ(refOf(s.find(nodeName(p) + "_plasticMat"), "layer"), nodeName(p) + "_specularLayer");
}

TEST_F(Pbr, NoTextureSetStillMakesAPlainMaterial)
{
    sdk::Node p = pbr("");
    LogCapture log;
    ASSERT_TRUE(p.nodePrep());
    expectUsable(s, p);
    // The diffuse base keeps its own grey.
    expectRgba(rgba(s.find("P_plasticMat"), "reflectance"), Rgba(0.5, 0.5, 0.5, 1));
    EXPECT_FALSE(in(s.find("P_plasticMat"), "reflectance").connected());
    // The smallest graph: the pbr node, the blend, the diffuse base and the specular layer.
    EXPECT_EQ(s.scene.nodeCount(), 4u);
    for (const char* o : {"outColorPath", "outNormalPath", "outAoPath", "outSummary"})
        EXPECT_EQ(out(p, o), "") << o;
    // An unset path is no fault and stays silent, whereas a path that leads nowhere gives a
    // warning, as the next test shows.
    EXPECT_TRUE(log.quiet());
    expectQuietSecondPrep(s, p);
}

TEST_F(Pbr, AMissingSetIsNamedOncePerResolution)
{
    sdk::Node p = pbr(at("nowhere/Wood_Color.png"));
    LogCapture log;
    ASSERT_TRUE(p.nodePrep());
    expectUsable(s, p);
    EXPECT_TRUE(log.mentions("PBR material 'P': no texture set found"));
    // Unchanged: not resolved again, so not said again.
    log.clear();
    ASSERT_TRUE(p.nodePrep());
    EXPECT_TRUE(log.warnings().empty());
    // A changed override resolves again.
    in(p, "overrides.roughness").setString("Other.png");
    LogCapture again; // the log drops exact repeats: a fresh capture marks the gap
    ASSERT_TRUE(p.nodePrep());
    EXPECT_TRUE(again.mentions("no texture set found"));
}

TEST_F(Pbr, UnreadableAndMismatchedMapsAreNamedAndLeftOut)
{
    set("bad", {"Color"});
    // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the node reads it. These files come after set(), which writes only real
    // images.
    std::ofstream(at("bad/Wood_Roughness.png")) << "not an image";
    // Opening the stream creates the file and the empty text adds nothing, which gives a map of
    // zero bytes.
    std::ofstream(at("bad/Wood_Normal.png")) << "";
    // 8 x 2 has the same 16 pixels as 4 x 4, so comparing pixel counts would miss the mismatch;
    // width and height have to be compared.
    ASSERT_TRUE(writeImage(at("bad/Wood_AO.png"), 8, 2, 1, 1, 1));
    sdk::Node p = pbr(at("bad/Wood_Color.png"));
    LogCapture log;
    ASSERT_TRUE(p.nodePrep());
    expectUsable(s, p);
    EXPECT_TRUE(log.mentions("PBR material 'P': the roughness map"));
    EXPECT_TRUE(log.mentions("PBR material 'P': the normal map"));
    EXPECT_TRUE(log.mentions("the ao map is 8 x 2 pixels, the color map 4 x 4"));
    EXPECT_FALSE(s.find("P_roughnessTex"));
    EXPECT_FALSE(s.find("P_normalTex"));
    EXPECT_TRUE(s.find("P_colorTex"));
    // A map of the wrong size is reported but still gets its node, unlike the unreadable ones,
    // which get none.
    EXPECT_TRUE(s.find("P_aoTex"));
    EXPECT_EQ(feeder(s.find("P_plasticMat"), "normal"), "");
    EXPECT_EQ(feeder(s.find("P_specularLayer"), "roughness"), "");
    EXPECT_TRUE(log.errors().empty()) << log.errors().front();
    expectQuietSecondPrep(s, p);
}

TEST_F(Pbr, ArchivesWithBrokenMapsStillGiveAMaterial)
{
    set("src", {"Color", "Metallic"});
    std::ofstream(at("src/Wood_Roughness.png")) << "broken";
    ox::StringVector list;
    for (const char* f : {"Wood_Color.png", "Wood_Metallic.png", "Wood_Roughness.png"})
        list.push_back(String(at(std::string("src/") + f).c_str()));
    // The process id keeps test runs going on at the same time from sharing a name, which matters
    // because the folder removed at the end lies in the common temp folder.
    const std::string name = "ox_pbr_node_archive_" + std::to_string(::getpid());
    const std::string archive = at(name + ".zip");
    ASSERT_TRUE(ox::fs::writeZip(String(archive.c_str()), list, nullptr));
    sdk::Node p = pbr(archive);
    LogCapture log;
    ASSERT_TRUE(p.nodePrep());
    expectUsable(s, p);
    EXPECT_TRUE(log.mentions("the roughness map"));
    EXPECT_TRUE(s.find("P_colorTex"));
    EXPECT_FALSE(s.find("P_roughnessTex"));
    // Colour without roughness and no gloss pair: no metal.
    EXPECT_FALSE(s.find("P_metallicMat"));

    // An archive that is no archive.
    std::ofstream(at("fake.zip")) << "not a zip";
    sdk::Node q = pbr(at("fake.zip"), "Q");
    ASSERT_TRUE(q.nodePrep());
    expectUsable(s, q);
    // The same capture still holds the messages for P, so the node name in the text is what ties
    // this one to Q.
    EXPECT_TRUE(log.mentions("PBR material 'Q': no texture set found"));
    std::error_code ec;
    // This folder, named after the archive without ".zip", lies outside root, so TearDown would
    // not remove it.
    fsys::remove_all(fsys::path(ox::fs::tempDir().buf()) / name, ec);
}

TEST_F(Pbr, InitClearsTheResolutionAndOutNode)
{
    sdk::Node p = pbr(at("nowhere/Wood_Color.png"));
    ASSERT_TRUE(p.nodePrep());
    // data() gives a const pointer without a type, and the test needs the live record to hand it
    // to pbrInit. The cast holds only for a node of type pbr.
    auto* record = static_cast<ox::nodes::PbrRecord*>(const_cast<void*>(p.data()));
    ASSERT_NE(record, nullptr);
    // The path is remembered even though no set was found, and clearing it is what makes the Prep
    // below resolve and warn again.
    EXPECT_FALSE(record->resolvedPath.isEmpty());
    void* slot = record;
    // The slot already points to the existing record, so Init resets that one, and the pointer
    // read above stays usable for the next check.
    ASSERT_TRUE(pbrInit(p.impl(), &slot));
    EXPECT_TRUE(record->resolvedPath.isEmpty());
    EXPECT_EQ(outNode(p), "");
    LogCapture log;
    ASSERT_TRUE(p.nodePrep());
    EXPECT_TRUE(log.mentions("no texture set found"));
    EXPECT_EQ(outNode(p), "P_blendMat");
}

} // namespace
