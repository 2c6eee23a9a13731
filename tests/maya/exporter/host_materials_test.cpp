// Host shaders as engine materials: the Lambert family, standardSurface- and
// aiStandard-style shaders, their branches, weights, coats and textures.

#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MPxNode.h>
#include <maya/MTypeId.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "exporter/shading_support.h"
#include "src/exporter/shading.h"
#include "src/predicates.h"

using namespace shading_test;
using ox::tovra_sdk::Node;
using Rgba = ox::math::RgbaT<double>;

namespace {

// Compares three channels and leaves alpha out. The bound of 1e-6 absorbs single precision: the
// tests set host colours and the diffuse weight as floats, so 0.5 x 0.8f gives 0.4 only to about
// 1e-8. The label names the shader or the step, because one helper serves many rows and tests.
void expectRgb(const Rgba& c, double r, double g, double b, const std::string& what)
{
    EXPECT_NEAR(c.r, r, 1e-6) << what;
    EXPECT_NEAR(c.g, g, 1e-6) << what;
    EXPECT_NEAR(c.b, b, 1e-6) << what;
}

// The look-alike shaders of other renderers are recognised by their
// attributes; the tests give the host's lambert type what they need.
void giveLambertTheShaderAttributes()
{
    extendColor("lambert", "translucence", "tl");
    extendColor("lambert", "specularColor", "sc");
    // The default of 0 applies to a shader whose test sets no eccentricity. The blinn and phong
    // types get theirs from separate calls in the highlight test, with a default of 0.3.
    extend("lambert", "eccentricity", "ec", MFnNumericData::kDouble, 0.0);
}

// Shaders of other renderers, known to the exporter by their attributes only.
class ForeignShader : public MPxNode {
public:
    // Maya calls this for each node made and takes ownership of the object returned.
    static void* creator() { return new ForeignShader; }
    // MPxNode::addAttribute belongs to the type being registered, so this helper and real() work
    // only when called from an initialize function during registration. createColor makes a
    // compound of three float channels, which is why colours are single precision while the
    // weights made by real() are doubles.
    static void colour(const char* name, const char* shortName)
    {
        MFnNumericAttribute fn;
        addAttribute(fn.createColor(name, shortName));
    }
    static void real(const char* name, const char* shortName, double value)
    {
        MFnNumericAttribute fn;
        addAttribute(fn.create(name, shortName, MFnNumericData::kDouble, value));
    }
    // The defaults matter as well as the names. With specular at 1 and transmission and emission
    // at 0, an untouched node takes the conductor branch with a coat; the emitter-switch test and
    // the coat test rely on that and set no specular weight.
    static MStatus standardSurfaceInitialize()
    {
        colour("baseColor", "bc");
        colour("specularColor", "sc");
        colour("transmissionColor", "tc");
        colour("subsurfaceColor", "ssc");
        colour("coatColor", "cc");
        colour("emissionColor", "ec");
        colour("outColor", "oc");
        real("base", "b", 0.8);
        real("specular", "s", 1.0);
        real("transmission", "t", 0.0);
        real("emission", "e", 0.0);
        real("diffuseRoughness", "dr", 0.0);
        real("specularRoughness", "sr", 0.2);
        real("transmissionExtraRoughness", "ter", 0.0);
        return MS::kSuccess;
    }
    // All the weights default to 0, unlike the set above where specular starts at 1. The branch
    // table therefore sets every weight and roughness itself in each row.
    static MStatus aiStandardInitialize()
    {
        colour("color", "c");
        colour("KsColor", "ksc");
        colour("KrColor", "krc");
        colour("KtColor", "ktc");
        colour("KsssColor", "kssc");
        colour("emissionColor", "ec");
        colour("outColor", "oc");
        real("Ks", "ks", 0.0);
        real("Kr", "kr", 0.0);
        real("Kt", "kt", 0.0);
        real("emission", "e", 0.0);
        real("specularRoughness", "sr", 0.0);
        real("refractionRoughness", "rr", 0.0);
        real("ior", "ior", 1.0);
        return MS::kSuccess;
    }
};

// Both types share the creator and are told apart by type id and initialize function, so the two
// ids must differ. An ASSERT in a void helper leaves only the helper: a test that calls this
// carries on, and fails later where it asserts that its shader is recognised or its material
// exists.
void defineForeignShaders()
{
    ASSERT_TRUE(ensureType("lookalikeStandardSurface", MTypeId(0x7ff0b1u), ForeignShader::creator,
        ForeignShader::standardSurfaceInitialize, "baseColor"));
    ASSERT_TRUE(ensureType("lookalikeAiStandard", MTypeId(0x7ff0b2u), ForeignShader::creator,
        ForeignShader::aiStandardInitialize, "KtColor"));
}

// Google Test builds a new fixture object for each test, so names such as "wood" can be used again
// from one test to the next.
class HostMaterials : public ShadingTest {};

} // namespace

// Each row sets one lambert and checks which engine type its colours select. Incandescence is
// looked at first, then transparency, and a shader with neither stays a lambert.
TEST_F(HostMaterials, LambertBranches)
{
    giveLambertTheShaderAttributes();
    struct Case {
        const char* type;
        float color[3];
        float incandescence[3];
        float transparency[3];
        double diffuse;
        double eccentricity;
        // The colour lands in a different input for each type: "reflectance" of a lambert, "color"
        // of an emitter, "transmittance" of a dielectric. The row names the input so that one
        // comparison serves them all.
        const char* engineType;
        const char* colourInput;
        double expected[3];
        double energy; // emitters only
    };
    // The diffuse weight scales reflectance and transmittance but not emission: 0.5 x 0.8 = 0.4 in
    // the first row and 0.5 x 0.5 = 0.25 in the last, while incandescence passes unscaled. Both
    // energies fit ten times the midpoint of the largest and smallest channels: (0.2 + 0.6) / 2 x
    // 10 = 4, and (1 + 0) / 2 x 10 = 5 for pure red, where a plain average of the channels would
    // give 3.33.
    const Case cases[] = {
        {"lambert", {0.5f, 0.25f, 1.0f}, {0, 0, 0}, {0, 0, 0}, 0.8, 0.0, "lambert", "reflectance", {0.4, 0.2, 0.8}, 0},
        {"lambert", {0.5f, 0.5f, 0.5f}, {0.2f, 0.4f, 0.6f}, {0, 0, 0}, 0.8, 0.0, "emitter", "color", {0.2, 0.4, 0.6}, 4},
        // A 0-255 colour is read as 0-1.
        {"lambert", {0, 0, 0}, {255.0f, 0, 0}, {0, 0, 0}, 0.8, 0.0, "emitter", "color", {1, 0, 0}, 5},
        // Incandescence wins over transparency.
        {"lambert", {0, 0, 0}, {0.2f, 0.4f, 0.6f}, {0.5f, 0.5f, 0.5f}, 0.8, 0.0, "emitter", "color", {0.2, 0.4, 0.6}, 4},
        {"lambert", {0, 0, 0}, {0, 0, 0}, {0.5f, 1.0f, 0.25f}, 0.5, 0.0, "dielectric", "transmittance",
            {0.25, 0.5, 0.125}, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A fresh name for every row keeps the materials apart, as the material takes the host
        // node's name (checked below), and it tells a failure message which row it came from.
        const std::string name = "shader" + std::to_string(++index);
        const MObjectHandle shader = node(c.type, name);
        setColor(name + ".color", c.color[0], c.color[1], c.color[2]);
        setColor(name + ".incandescence", c.incandescence[0], c.incandescence[1], c.incandescence[2]);
        setColor(name + ".transparency", c.transparency[0], c.transparency[1], c.transparency[2]);
        setFloat(name + ".diffuse", static_cast<float>(c.diffuse));
        const Node material = exporter->exportLambert(shader);
        ASSERT_FALSE(material.isNull()) << name;
        EXPECT_EQ(std::string(material.type().buf()), c.engineType) << name;
        EXPECT_EQ(std::string(material.name().buf()), name);
        expectRgb(material[c.colourInput].asRgba(), c.expected[0], c.expected[1], c.expected[2], name);
        if (std::string(c.engineType) == "emitter") {
            EXPECT_NEAR(material["energy"].asReal(), c.energy, 1e-6) << name;
        }
        // These three values do not come from the row: any dielectric made from a lambert is
        // expected to have them. The aiStandard-style shader passes on its own ior instead.
        if (std::string(c.engineType) == "dielectric") {
            EXPECT_DOUBLE_EQ(material["roughness"].asReal(), 0.0);
            EXPECT_DOUBLE_EQ(material["ior"].asReal(), 1.51);
            EXPECT_DOUBLE_EQ(material["depth"].asReal(), 3.0);
        }
        // The exporter remembers the material under its host node, and that lookup must return the
        // very node just built.
        EXPECT_EQ(exporter->exportedNode(shader), material) << name;
    }
}

TEST_F(HostMaterials, HighlightShadersAreConductors)
{
    // GTEST_SKIP returns from the test body, so one missing type ends the whole test before
    // anything is created.
    for (const char* type : {"blinn", "phong"})
        if (!hasAttribute(type, "color"))
            GTEST_SKIP() << "this host has no " << type;
    giveLambertTheShaderAttributes();
    extend("blinn", "eccentricity", "ec", MFnNumericData::kDouble, 0.3);
    extend("phong", "eccentricity", "ec", MFnNumericData::kDouble, 0.3);

    const MObjectHandle blinn = node("blinn", "shiny");
    setColor("shiny.color", 1.0f, 0.5f, 0.0f);
    setFloat("shiny.diffuse", 0.5f);
    setDouble("shiny.eccentricity", 0.25);
    const Node conductor = exporter->exportLambert(blinn);
    ASSERT_EQ(std::string(conductor.type().buf()), "conductor");
    expectRgb(conductor["reflectance"].asRgba(), 0.5, 0.25, 0.0, "blinn");
    // Without a coat, the eccentricity drives the conductor itself: 100 x 0.25 = 25.
    EXPECT_NEAR(conductor["roughness"].asReal(), 25.0, 1e-9);
    EXPECT_TRUE(conductor["layer"].asNode().isNull());

    const MObjectHandle phong = node("phong", "coated");
    setColor("coated.color", 0.5f, 0.5f, 0.5f);
    setFloat("coated.diffuse", 1.0f);
    setDouble("coated.eccentricity", 0.01);
    const Node coated = exporter->exportLambert(phong);
    ASSERT_EQ(std::string(coated.type().buf()), "conductor");
    // With a coat, the eccentricity moves to the coat and the conductor below is fully rough at
    // 100. The blinn rule would have given 100 x 0.01 = 1 here. The coat gets 50 x 0.01 = 0.5,
    // which is raised to the floor of 1.
    EXPECT_NEAR(coated["roughness"].asReal(), 100.0, 1e-9);
    const Node coat = coated["layer"].asNode();
    ASSERT_FALSE(coat.isNull());
    EXPECT_EQ(std::string(coat.type().buf()), "layer");
    EXPECT_EQ(std::string(coat.name().buf()), "coated_layer");
    EXPECT_NEAR(coat["ior"].asReal(), 1.15, 1e-9);
    EXPECT_NEAR(coat["roughness"].asReal(), 1.0, 1e-9); // max(50 x 0.01, 1)

    // Translated again: the same coat.
    const Node again = exporter->exportLambert(phong);
    EXPECT_EQ(again, coated);
    EXPECT_EQ(again["layer"].asNode(), coat);
    // The numbered name is the one a second coat would get if the first were not found again by
    // name.
    EXPECT_TRUE(exporter->findNode("coated_layer1").isNull());

    // Transparency makes a dielectric of a highlight shader too, on a new shader.
    const MObjectHandle glass = node("blinn", "glassy");
    // A new node is needed because a shader keeps the engine type of its first translation;
    // "shiny" would stay a conductor.
    setColor("glassy.transparency", 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(std::string(exporter->exportLambert(glass).type().buf()), "dielectric");
}

// A node with nothing to translate still yields a material, so a surface wearing it has something
// to render with. Only a null handle gives a null node, and all four entry points must agree on
// that.
TEST_F(HostMaterials, NodeWithoutShaderAttributesIsABlackLambert)
{
    const MObjectHandle other = node("transform", "notAShader");
    const Node material = exporter->exportMaterial(other);
    ASSERT_FALSE(material.isNull());
    EXPECT_EQ(std::string(material.type().buf()), "lambert");
    expectRgb(material["reflectance"].asRgba(), 0, 0, 0, "no attributes");
    EXPECT_TRUE(exporter->exportMaterial(MObjectHandle()).isNull());
    EXPECT_TRUE(exporter->exportLambert(MObjectHandle()).isNull());
    EXPECT_TRUE(exporter->exportStandardSurface(MObjectHandle()).isNull());
    EXPECT_TRUE(exporter->exportAiStandard(MObjectHandle()).isNull());
}

TEST_F(HostMaterials, TypeIsFixedOnFirstTranslation)
{
    const MObjectHandle shader = node("lambert", "changing");
    setColor("changing.color", 1.0f, 1.0f, 1.0f);
    const Node first = exporter->exportLambert(shader);
    ASSERT_EQ(std::string(first.type().buf()), "lambert");
    // On a shader not yet translated this transparency would select a dielectric. Here the node
    // already exists, so it is updated in place and whatever refers to it stays valid.
    setColor("changing.transparency", 0.5f, 0.5f, 0.5f);
    const Node second = exporter->exportLambert(shader);
    EXPECT_EQ(second, first);
    EXPECT_EQ(std::string(second.type().buf()), "lambert");
}

TEST_F(HostMaterials, ExportMaterialReusesDuringAWholeExport)
{
    const MObjectHandle shader = node("lambert", "reused");
    setColor("reused.color", 1.0f, 0.0f, 0.0f);
    setFloat("reused.diffuse", 1.0f);
    const Node first = exporter->exportMaterial(shader);
    ASSERT_FALSE(first.isNull());
    expectRgb(first["reflectance"].asRgba(), 1, 0, 0, "first");
    // A Lambert exported before comes back unchanged: its changes arrive
    // through the node export instead.
    setColor("reused.color", 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(exporter->exportMaterial(shader), first);
    expectRgb(first["reflectance"].asRgba(), 1, 0, 0, "unchanged");
    // The exported node is a handle to the scene's node, so "first" shows the new green without
    // being fetched again. This tells an update in place from a replacement.
    EXPECT_EQ(exporter->exportNode(shader), first);
    expectRgb(first["reflectance"].asRgba(), 0, 1, 0, "through exportNode");
}

TEST_F(HostMaterials, TextureOnAColourIsConnected)
{
    const MObjectHandle shader = node("lambert", "textured");
    node("file", "wood");
    setString("wood.fileTextureName", "/textures/wood.jpg");
    setColor("textured.color", 0.5f, 0.5f, 0.5f);
    // A weight of 1 lets the texture connect straight to the reflectance. The host's default
    // diffuse would put a multiplying node between them, and the output checked below would then
    // belong to that node.
    setFloat("textured.diffuse", 1.0f);
    ASSERT_TRUE(tovra_host::connect("wood.outColor", "textured.color"));
    const Node material = exporter->exportLambert(shader);
    ASSERT_EQ(std::string(material.type().buf()), "lambert");
    // The test never exports the file node itself: translating the lambert has to export it on the
    // way, or this lookup comes back null.
    const Node texture = exporter->exportedNode(MObjectHandle(tovra_host::findNode("wood")));
    ASSERT_FALSE(texture.isNull());
    EXPECT_EQ(std::string(texture.type().buf()), "fileTexture");
    ASSERT_TRUE(material["reflectance"].connected());
    EXPECT_EQ(material["reflectance"].output().node(), texture);
    EXPECT_EQ(std::string(material["reflectance"].output().name().buf()), "outColor");
}

// The value a branch table checks: an input of the material, the red of its
// reflectance ("reflectance.r") or an input of its coat ("layer.x").
double checkedValue(const Node& material, const std::string& checked)
{
    // rfind with position 0 matches only at the start, so it acts as a prefix test. "layer." is
    // six characters long, hence substr(6): "layer.ior" reads "ior" from the coat.
    if (checked.rfind("layer.", 0) == 0)
        return material["layer"].asNode()[checked.substr(6).c_str()].asReal();
    if (checked == "reflectance.r")
        return material["reflectance"].asRgba().r;
    return material[checked.c_str()].asReal();
}

// The branches are tried in the order emission, transmission, specular, then plain lambert. The
// rows keep specular at 1 while raising the others, so a change in that order shows up as a wrong
// type.
TEST_F(HostMaterials, StandardSurfaceBranches)
{
    defineForeignShaders();
    // A row checks a single value, so a branch with several results, such as the coated conductor,
    // repeats its settings in several rows.
    struct Case {
        double base, specular, transmission, emission, diffuseRoughness, specularRoughness, extraRoughness;
        const char* engineType;
        const char* checked; // input of the material (or "layer.x" of its coat)
        double expected;
    };
    // Roughness goes from the host's 0-1 to a scale of 100: an extra roughness of 0.03 gives 3,
    // while 0 is raised to the floor of 1. The coat takes the specular roughness, 100 x 0.2 = 20,
    // and the conductor under it is expected at 50.
    const Case cases[] = {
        // emission 0.5 of white: energy 10 x 0.5 x 1
        {0.8, 1.0, 0.0, 0.5, 0.0, 0.2, 0.0, "emitter", "energy", 5.0},
        {0.8, 1.0, 0.5, 0.0, 0.0, 0.2, 0.0, "dielectric", "roughness", 1.0},
        {0.8, 1.0, 0.5, 0.0, 0.0, 0.2, 0.03, "dielectric", "roughness", 3.0},
        {0.8, 1.0, 0.0, 0.0, 0.0, 0.2, 0.0, "conductor", "roughness", 50.0},
        {0.8, 1.0, 0.0, 0.0, 0.0, 0.2, 0.0, "conductor", "layer.ior", 1.25},
        {0.8, 1.0, 0.0, 0.0, 0.0, 0.2, 0.0, "conductor", "layer.roughness", 20.0},
        {0.5, 0.0, 0.0, 0.0, 0.0, 0.2, 0.0, "lambert", "reflectance.r", 0.5},
        // The weights are strict: 0.001 is not above the threshold.
        {0.5, 0.001, 0.001, 0.001, 0.0, 0.2, 0.0, "lambert", "reflectance.r", 0.5},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string name = "surface" + std::to_string(++index);
        const MObjectHandle shader = node("lookalikeStandardSurface", name);
        // Recognition is asserted first, so that a shader taken for another kind is not reported
        // as a wrong branch.
        ASSERT_TRUE(ox::tovra_maya::isStandardSurface(shader));
        // White colours leave the weight alone in the result: reflectance.r reads the base of 0.5
        // directly, and the energy reads 10 x emission.
        setColor(name + ".baseColor", 1.0f, 1.0f, 1.0f);
        setColor(name + ".emissionColor", 1.0f, 1.0f, 1.0f);
        setColor(name + ".transmissionColor", 0.9f, 0.9f, 0.9f);
        setDouble(name + ".base", c.base);
        setDouble(name + ".specular", c.specular);
        setDouble(name + ".transmission", c.transmission);
        setDouble(name + ".emission", c.emission);
        setDouble(name + ".diffuseRoughness", c.diffuseRoughness);
        setDouble(name + ".specularRoughness", c.specularRoughness);
        setDouble(name + ".transmissionExtraRoughness", c.extraRoughness);
        const Node material = exporter->exportMaterial(shader);
        ASSERT_FALSE(material.isNull()) << name;
        EXPECT_EQ(std::string(material.type().buf()), c.engineType) << name;
        // The tight bound works because the weights are doubles and the colours that reach a
        // checked value are exactly 1 in single precision.
        EXPECT_NEAR(checkedValue(material, c.checked), c.expected, 1e-9) << name << " " << c.checked;
    }
}

TEST_F(HostMaterials, AiStandardBranches)
{
    defineForeignShaders();
    struct Case {
        double ks, kr, kt, emission, specularRoughness, refractionRoughness, ior;
        const char* engineType;
        const char* checked;
        double expected;
    };
    // Ks and Kr choose between two conductors. With Ks above 0 there is a coat with roughness 50 x
    // 0.1 = 5 over a base of 100; with Kr alone the base takes the roughness, 100 x 0.1 = 10. The
    // Ks rows also have Kr at 0.5, which shows that the coat wins. Emission 0.2 of white gives an
    // energy of 10 x 0.2 = 2.
    const Case cases[] = {
        {0.5, 0.5, 0.5, 0.2, 0.0, 0.0, 1.3, "emitter", "energy", 2.0},
        // Unlike standardSurface, no floor of 1 on the refraction roughness.
        {0.5, 0.5, 0.5, 0.0, 0.0, 0.0, 1.3, "dielectric", "roughness", 0.0},
        {0.5, 0.5, 0.5, 0.0, 0.0, 0.0, 1.3, "dielectric", "ior", 1.3},
        {0.5, 0.5, 0.0, 0.0, 0.1, 0.0, 1.3, "conductor", "layer.ior", 1.15},
        {0.5, 0.5, 0.0, 0.0, 0.1, 0.0, 1.3, "conductor", "layer.roughness", 5.0},
        {0.5, 0.5, 0.0, 0.0, 0.1, 0.0, 1.3, "conductor", "roughness", 100.0},
        {0.0, 0.5, 0.0, 0.0, 0.1, 0.0, 1.3, "conductor", "roughness", 10.0},
        // Colours are not weighted.
        {0.0, 0.0, 0.0, 0.0, 0.1, 0.0, 1.3, "lambert", "reflectance.r", 0.25},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string name = "arnoldish" + std::to_string(++index);
        const MObjectHandle shader = node("lookalikeAiStandard", name);
        ASSERT_TRUE(ox::tovra_maya::isAiStandard(shader));
        // These values are exact in single precision, so the unweighted red of 0.25 can be held to
        // 1e-9.
        setColor(name + ".color", 0.25f, 0.5f, 0.75f);
        setColor(name + ".emissionColor", 1.0f, 1.0f, 1.0f);
        setDouble(name + ".Ks", c.ks);
        setDouble(name + ".Kr", c.kr);
        setDouble(name + ".Kt", c.kt);
        setDouble(name + ".emission", c.emission);
        setDouble(name + ".specularRoughness", c.specularRoughness);
        setDouble(name + ".refractionRoughness", c.refractionRoughness);
        setDouble(name + ".ior", c.ior);
        const Node material = exporter->exportMaterial(shader);
        ASSERT_FALSE(material.isNull()) << name;
        EXPECT_EQ(std::string(material.type().buf()), c.engineType) << name;
        EXPECT_NEAR(checkedValue(material, c.checked), c.expected, 1e-9) << name << " " << c.checked;
    }
}

TEST_F(HostMaterials, EmitterBranchOnlyWhileEmittersAreExported)
{
    defineForeignShaders();
    const MObjectHandle shader = node("lookalikeStandardSurface", "glowing");
    setColor("glowing.emissionColor", 1.0f, 1.0f, 1.0f);
    setDouble("glowing.emission", 1.0);
    // The switch has to be off before the first translation, which fixes the type. With an
    // emission of 1 the shader would otherwise become an emitter; instead it falls through to the
    // next branch that applies, the conductor given by the default specular weight.
    exporter->exportEmitters = false;
    EXPECT_EQ(std::string(exporter->exportMaterial(shader).type().buf()), "conductor");
}

TEST_F(HostMaterials, CoatTranslatedTwiceIsOneLayer)
{
    defineForeignShaders();
    const MObjectHandle shader = node("lookalikeStandardSurface", "lacquer");
    const Node first = exporter->exportMaterial(shader);
    const Node second = exporter->exportMaterial(shader);
    ASSERT_EQ(first, second);
    const Node coat = first["layer"].asNode();
    ASSERT_FALSE(coat.isNull());
    EXPECT_EQ(std::string(coat.name().buf()), "lacquer_layer");
    // Counting by type catches a second coat whatever its name, including one made but never
    // connected.
    EXPECT_EQ(exporter->scene.nodes("layer").size(), 1u);

    // A lambert node asked for a coat has no "layer" input: no orphan coat.
    const Node flat = exporter->scene.createNode("lambert", "flat", "");
    EXPECT_TRUE(ox::tovra_maya::getOrCreateLayer(exporter->scene, flat).isNull());
    // The null result alone would not show that a coat had been created and then dropped, so the
    // count is taken again.
    EXPECT_EQ(exporter->scene.nodes("layer").size(), 1u);
    EXPECT_TRUE(ox::tovra_maya::getOrCreateLayer(exporter->scene, Node()).isNull());
}

TEST_F(HostMaterials, HostStandardSurfaceWithAFileTexture)
{
    if (!hasAttribute("standardSurface", "baseColor"))
        GTEST_SKIP() << "this host has no standardSurface";
    const MObjectHandle shader = node("standardSurface", "surface");
    node("file", "albedo");
    setString("albedo.fileTextureName", "/textures/albedo.png");
    ASSERT_TRUE(tovra_host::connect("albedo.outColor", "surface.baseColor"));
    const Node material = exporter->exportMaterial(shader);
    // The host's defaults: a specular weight of 1 makes a coated conductor.
    ASSERT_EQ(std::string(material.type().buf()), "conductor");
    EXPECT_NEAR(material["layer"].asNode()["ior"].asReal(), 1.25, 1e-9);
    // The bound is wider than in the look-alike test because the host holds its roughness in
    // single precision: 100 x 0.2f is not exactly 20.
    EXPECT_NEAR(material["layer"].asNode()["roughness"].asReal(), 20.0, 1e-5);
    // The input keeps its own value beneath the connection: 0.64 is 0.8 x 0.8, the base colour
    // times the base weight of 0.8 checked below.
    expectRgb(material["reflectance"].asRgba(), 0.64, 0.64, 0.64, "base colour x base");
    // The textured base colour is scaled by the base weight, as the host does.
    ASSERT_TRUE(material["reflectance"].connected());
    const Node weight = material["reflectance"].output().node();
    EXPECT_EQ(std::string(weight.type().buf()), "vectorOp");
    EXPECT_EQ(weight["valueA"].output().node(), exporter->exportedNode(MObjectHandle(tovra_host::findNode("albedo"))));
    EXPECT_NEAR(weight["valueB"].asVec3().x, 0.8, 1e-6);
}

// A weight other than 1 on a textured colour goes through one multiplying
// node per material input, made once and found again by name; a weight of 1
// connects the texture itself.
TEST_F(HostMaterials, TexturedColourIsScaledByItsWeight)
{
    const MObjectHandle shader = node("lambert", "weighted");
    node("file", "wood");
    setString("wood.fileTextureName", "/textures/wood.jpg");
    setFloat("weighted.diffuse", 0.25f);
    ASSERT_TRUE(tovra_host::connect("wood.outColor", "weighted.color"));
    // The wood texture has no engine node until a shader using it is translated, so the lambert is
    // exported once before the lookup. The two passes below are therefore the second and third
    // translations, and both must find the weight node made by the first.
    const Node texture = [&] {
        exporter->exportLambert(shader);
        return exporter->exportedNode(MObjectHandle(tovra_host::findNode("wood")));
    }();
    ASSERT_FALSE(texture.isNull());
    for (int pass = 0; pass < 2; ++pass) {
        const Node material = exporter->exportLambert(shader);
        ASSERT_TRUE(material["reflectance"].connected()) << "pass " << pass;
        const ox::tovra_sdk::Output out = material["reflectance"].output();
        const Node weight = out.node();
        EXPECT_EQ(std::string(weight.type().buf()), "vectorOp");
        // The name joins the shader, the material input and "Weight". Including the input gives
        // each textured input of a shader its own multiplier.
        EXPECT_EQ(std::string(weight.name().buf()), "weighted_reflectanceWeight");
        EXPECT_EQ(std::string(out.name().buf()), "outVec3");
        EXPECT_EQ(std::string(weight["operation"].asString().buf()), "multiply");
        EXPECT_EQ(weight["valueA"].output().node(), texture);
        EXPECT_EQ(std::string(weight["valueA"].output().name().buf()), "outColor");
        // The single diffuse weight is repeated in all three components, as the multiplication
        // runs channel by channel. The value 0.25 is exact in single precision, so 1e-9 is enough.
        const auto factor = weight["valueB"].asVec3();
        EXPECT_NEAR(factor.x, 0.25, 1e-9);
        EXPECT_NEAR(factor.y, 0.25, 1e-9);
        EXPECT_NEAR(factor.z, 0.25, 1e-9);
    }
    // This count has to come before the next shader, which adds a multiplying node of its own.
    EXPECT_EQ(exporter->scene.nodes("vectorOp").size(), 1u);

    // A textured transparency is scaled by the diffuse weight too.
    const MObjectHandle seeThrough = node("lambert", "seeThrough");
    node("file", "mask");
    setFloat("seeThrough.diffuse", 0.5f);
    setColor("seeThrough.transparency", 0.5f, 0.5f, 0.5f);
    ASSERT_TRUE(tovra_host::connect("mask.outColor", "seeThrough.transparency"));
    const Node glass = exporter->exportLambert(seeThrough);
    ASSERT_EQ(std::string(glass.type().buf()), "dielectric");
    ASSERT_TRUE(glass["transmittance"].connected());
    const Node glassWeight = glass["transmittance"].output().node();
    EXPECT_EQ(std::string(glassWeight.name().buf()), "seeThrough_transmittanceWeight");
    EXPECT_NEAR(glassWeight["valueB"].asVec3().x, 0.5, 1e-9);

    // A shader first made a lambert keeps that type, which has no
    // transmittance: no weight node is made for it.
    node("file", "veil");
    setColor("weighted.transparency", 0.5f, 0.5f, 0.5f);
    ASSERT_TRUE(tovra_host::connect("veil.outColor", "weighted.transparency"));
    // The same settings made a dielectric of "seeThrough"; this shader was translated as a lambert
    // earlier in the test and stays one.
    EXPECT_EQ(std::string(exporter->exportLambert(shader).type().buf()), "lambert");
    EXPECT_TRUE(exporter->scene.findNode("weighted_transmittanceWeight").isNull());

    // A full weight: the texture is connected directly.
    const MObjectHandle plain = node("lambert", "plain");
    setFloat("plain.diffuse", 1.0f);
    ASSERT_TRUE(tovra_host::connect("wood.outColor", "plain.color"));
    const Node direct = exporter->exportLambert(plain);
    ASSERT_TRUE(direct["reflectance"].connected());
    // The file feeding both shaders is exported once: "plain" connects to the same texture node
    // that "weighted" reaches through its multiplier.
    EXPECT_EQ(direct["reflectance"].output().node(), texture);
}
