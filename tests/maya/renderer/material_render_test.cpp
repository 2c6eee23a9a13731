// The plug-in's own materials, set up in the stand-in host and rendered
// through the tovra command: the quad of the final-render scene takes a gold
// conductor, a glass dielectric, an emitter, a car paint or a blend of two
// materials in place of its lambert, and the render shows it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/mel.h>

#include "final_render_support.h"

namespace ox::tovra_maya {
namespace {

using final_render_test::FinalRender;
using final_render_test::meanColour;
using final_render_test::pictureOf;

class MaterialRender : public FinalRender {
protected:
    // A node of a plug-in material type, registered as start-up registers it.
    MObject material(const char* typeName, const char* name)
    {
        static const MObject pluginObject = tovra_host::pluginObject("tovra_renderer_tests", ".");
        MFnPlugin plugin(pluginObject, "Tovra tests", "1.0");
        final_render_test::definePluginType(plugin, typeName);
        return tovra_host::createNode(typeName, name);
    }

    // The quad takes the material in place of its lambert.
    void assign(const std::string& name)
    {
        const MObject group = tovra_host::createNode("shadingEngine", name + "SG");
        ASSERT_FALSE(group.isNull());
        ASSERT_TRUE(tovra_host::connect(name + ".outColor", name + "SG.surfaceShader"));
        ASSERT_TRUE(tovra_host::assignToSet(group, tovra_host::findNode("quadShape")));
    }

    std::vector<double> renderQuad()
    {
        EXPECT_TRUE(tovra("-r -camera camShape -w 64 -h 48")) << log.all();
        EXPECT_TRUE(log.has("Rendering finished successfully.")) << log.all();
        const auto frames = tovra_host::renderViewFrames();
        if (frames.empty())
            return {0, 0, 0};
        return meanColour(pictureOf(frames.back()), 0.4, 0.6, 0.4, 0.6);
    }
};

TEST_F(MaterialRender, AGoldConductorReflectsWarm)
{
    ASSERT_FALSE(material("tovraConductor", "gold").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("gold.reflectanceR", 1.0));
    ASSERT_TRUE(tovra_host::setAttribute("gold.reflectanceG", 0.7));
    ASSERT_TRUE(tovra_host::setAttribute("gold.reflectanceB", 0.2));
    assign("gold");
    const std::vector<double> quad = renderQuad();
    EXPECT_GT(quad[0], 0.0);
    EXPECT_GT(quad[0], quad[2]);
}

TEST_F(MaterialRender, AnEmitterOutshinesTheLitQuad)
{
    const std::vector<double> lit = renderQuad();
    ASSERT_FALSE(material("tovraEmitter", "lamp").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("lamp.energy", 100000.0));
    assign("lamp");
    const std::vector<double> glowing = renderQuad();
    EXPECT_GT(glowing[0] + glowing[1] + glowing[2], lit[0] + lit[1] + lit[2]);
}

TEST_F(MaterialRender, GlassCarPaintAndABlendRender)
{
    const struct {
        const char* type;
        const char* name;
    } materials[] = {{"tovraDielectric", "glass"}, {"tovraCarPaint", "paint"}};
    for (const auto& m : materials) {
        SCOPED_TRACE(m.type);
        ASSERT_FALSE(material(m.type, m.name).isNull());
        assign(m.name);
        const std::vector<double> quad = renderQuad();
        for (double channel : quad)
            EXPECT_TRUE(channel >= 0.0 && channel <= 1.0);
    }

    // A red diffuse mixed with a grey conductor: both show.
    ASSERT_FALSE(material("tovraOrenNayar", "red").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("red.reflectanceR", 0.9));
    ASSERT_TRUE(tovra_host::setAttribute("red.reflectanceG", 0.05));
    ASSERT_TRUE(tovra_host::setAttribute("red.reflectanceB", 0.05));
    ASSERT_FALSE(material("tovraConductor", "metal").isNull());
    ASSERT_FALSE(material("tovraBlendMaterial", "mix").isNull());
    ASSERT_TRUE(tovra_host::connect("metal.message", "mix.materials[1].materials_material"));
    ASSERT_TRUE(tovra_host::connect("red.message", "mix.materials[0].materials_material"));
    ASSERT_TRUE(tovra_host::setAttribute("mix.mixing", "unordered"));
    assign("mix");
    const std::vector<double> quad = renderQuad();
    EXPECT_GT(quad[0], quad[2]);
    // The red alone leaves blue near 0.014, the conductor alone near 0.17.
    EXPECT_GT(quad[2], 0.04);
}

} // namespace
} // namespace ox::tovra_maya
