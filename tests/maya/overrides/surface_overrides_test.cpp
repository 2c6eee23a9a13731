// The surface shaders as the viewport draws them: every type the registry
// gives a surface shading override is drawn with the host's Lambert surface
// fragment, its colour from the class's colour attribute until something is
// connected to "vpshader", and from "vpshader" after.

#include <gtest/gtest.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MPxSurfaceShadingNodeOverride.h>

#include <map>
#include <string>

#include "overrides/override_support.h"

namespace {

using override_support::DrawnTypesTest;
using SurfaceOverrides = DrawnTypesTest;

// The colour attribute each surface type's override maps when "vpshader" is
// free.
const std::map<std::string, std::string> kColorAttribute = {
    {"tovraCarPaint", "color"}, {"tovraCeramic", "color"}, {"tovraEmitter", "color"}, {"tovraGlass", "color"},
    {"tovraMetal", "color"}, {"tovraPlastic", "color"}, {"tovraPolypropylene", "color"},
    {"tovraQuickMaterial", "color"}, {"tovraSubsurface", "color"}, {"tovraUrethane", "color"},
    {"tovraWater", "color"}, {"tovraColorBlend", "colors_color"}, {"tovraColorRamp", "stops_color"},
    {"tovraComplexLayer", "transmittance"}, {"tovraComplexSheet", "transmittance"},
    {"tovraDielectric", "transmittance"}, {"tovraSheet", "transmittance"}, {"tovraConductor", "reflectance"},
    {"tovraLambert", "reflectance"}, {"tovraOrenNayar", "reflectance"}, {"tovraPbr", "overrides_color"},
    {"tovraPrincipled", "base_color"}, {"tovraUber", "thinMedium_color"},
    // These have no attribute of that name: the mapping is kept as it is.
    {"tovraBitmapTexture", "color"}, {"tovraBlendMaterial", "color"}, {"tovraComplexIor", "color"},
    {"tovraComplexMaterial", "color"}, {"tovraFlakes", "color"}, {"tovraNoise", "color"},
    {"tovraRandomColor", "color"}, {"tovraScratches", "color"}, {"tovraSpd", "color"},
    {"tovraTemperature", "color"}, {"tovraThicknessMap", "color"}, {"tovraTriplanar", "color"},
    {"tovraVolumetricMaterial", "color"}, {"tovraVoronoi", "color"}};

// Walks the registry's surface types and draws each node three times: with "vpshader" free,
// connected, and free again. The third draw shows that the choice of attribute follows the present
// connection and does not stick once "vpshader" has been used.
TEST_F(SurfaceOverrides, EverySurfaceTypeMapsColorFromItsAttributeThenFromVpshader)
{
    const auto types = override_support::drawnTypes(true);
    // Together with the lookup in the loop this ties the table to the registry both ways: a type
    // without a row fails the lookup, and a row whose type is gone makes the sizes differ.
    ASSERT_EQ(types.size(), kColorAttribute.size());
    // One driver serves every type, so each turn of the loop disconnects it again before it ends.
    const MObject driver = tovra_host::createNode("tovraColor", "driver");
    ASSERT_FALSE(driver.isNull());
    for (const auto* info : types) {
        const std::string type = info->mayaTypeName.asChar();
        SCOPED_TRACE(type);
        const auto expected = kColorAttribute.find(type);
        // Fatal, because expected->second is read below and must not be read through end().
        ASSERT_NE(expected, kColorAttribute.end()) << "a surface type the viewport table does not know";
        EXPECT_EQ(std::string(info->registrantId.asChar()), type + "Shader");
        const MObject node = tovra_host::createNode(type, type + "1");
        ASSERT_FALSE(node.isNull());

        tovra_host::ViewportSession session(node);
        ASSERT_NE(session.override(), nullptr);
        // Checked by name and by number, so a change of either the constant or the returned mask
        // shows.
        EXPECT_EQ(session.override()->supportedDrawAPIs(), MHWRender::kAllDevices);
        EXPECT_EQ(int(session.override()->supportedDrawAPIs()), 7);
        EXPECT_NE(dynamic_cast<MHWRender::MPxSurfaceShadingNodeOverride*>(session.override()), nullptr);
        const tovra_host::ViewportDraw free = session.draw();
        EXPECT_EQ(free.fragment, "mayaLambertSurface");
        // Mappings read parameter=attribute: for "tovraPbr" the one entry must be
        // "color=overrides_color".
        EXPECT_EQ(free.mappings, (std::vector<std::string>{"color=" + expected->second}));
        // Fatal, since the lines below index the first mapping.
        ASSERT_EQ(session.mappings().length(), 1u);
        EXPECT_TRUE(session.mappings()[0]->allowConnection());
        EXPECT_TRUE(session.mappings()[0]->allowRename());
        EXPECT_EQ(session.mappings()[0]->resolvedParameterName(), "color") << "the Lambert fragment has it";

        ASSERT_EQ(tovra_host::connect("driver.outColor", type + "1.vpshader"), MS::kSuccess);
        EXPECT_EQ(tovra_host::drawNode(node).mappings, (std::vector<std::string>{"color=vpshader"}));
        ASSERT_EQ(tovra_host::disconnect("driver.outColor", type + "1.vpshader"), MS::kSuccess);
        EXPECT_EQ(tovra_host::drawNode(node).mappings, (std::vector<std::string>{"color=" + expected->second}));
    }
}

// Asks one override twice, with a connection made in between, so an answer remembered from the
// first call would still say "reflectance" and fail.
TEST_F(SurfaceOverrides, TheLambertTypeFollowsTheVpshaderConnectionAtEachCall)
{
    const MObject lambert = tovra_host::createNode("tovraLambert", "matte");
    const MObject driver = tovra_host::createNode("tovraChecker", "board");
    tovra_host::ViewportSession session(lambert);
    // Each call gets an empty list of its own, so the length counts only what that call appended.
    MHWRender::MAttributeParameterMappingList first;
    session.override()->getCustomMappings(first);
    ASSERT_EQ(first.length(), 1u);
    EXPECT_EQ(first[0]->parameterName(), "color");
    EXPECT_EQ(first[0]->attributeName(), "reflectance");
    ASSERT_EQ(tovra_host::connect("board.outColor", "matte.vpshader"), MS::kSuccess);
    MHWRender::MAttributeParameterMappingList next;
    session.override()->getCustomMappings(next);
    ASSERT_EQ(next.length(), 1u) << "exactly one mapping each call";
    EXPECT_EQ(next[0]->attributeName(), "vpshader");
    // The noise has no "color" attribute; the mapping names it all the same.
    const MObject noise = tovra_host::createNode("tovraNoise", "grain");
    // Establishes the precondition first: with the attribute known to be absent, "color=color" can
    // only be the mapping left as it is, not one checked against the node.
    EXPECT_FALSE(MFnDependencyNode(noise).hasAttribute("color"));
    EXPECT_EQ(tovra_host::drawNode(noise).mappings, (std::vector<std::string>{"color=color"}));
}

} // namespace
