// Every material of the node library renders through each tile solver (the
// Tiki and path guiding): each material type with its defaults, and each
// substrate under each layer type its "layer" input accepts (the coat, sheet
// and subsurface stacks). The list comes from the node definitions, so a new
// material type or layer type joins the table by itself. A tiny sphere in a
// uniform dome is rendered with a few samples; the render must end and its
// image be finite.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../material_test_support.h"
#include "../solver_render_support.h"

namespace {

using namespace orvane_render_test;

// One material of the table: its type and, for a stack, the type of the
// layer over it (empty: the material alone).
struct MaterialCase {
    std::string type;
    std::string layer;
    std::string label() const { return layer.empty() ? type : type + " under " + layer; }
};

std::vector<MaterialCase> libraryMaterials()
{
    std::vector<MaterialCase> cases;
    for (const sdk::Node& def : material_test::scene().defs()) {
        if (def.isAbstract() || !def.isTypeOf(String("material")))
            continue;
        const std::string type = def.type().buf();
        cases.push_back({type, ""});
        if (!def.isTypeOf(String("substrate")))
            continue;
        const ox::StringVector layers = def.input(String("layer")).accepted();
        for (ox::u64 i = 0; i < layers.size(); ++i)
            cases.push_back({type, layers[i].buf()});
    }
    return cases;
}

// The material "m" of the case, with its layer "coat" when it has one.
std::string materialText(const MaterialCase& c)
{
    std::string t;
    if (!c.layer.empty())
        t += c.layer + " coat:\n";
    t += c.type + " m:\n";
    if (!c.layer.empty())
        t += "  .layer = coat;\n";
    return t;
}

enum class TileSolver { Tiki, Guiding };

// The table runs in this many groups, each a test of its own, so that the
// groups render side by side.
constexpr std::size_t kGroups = 4;

void expectEveryMaterialRenders(TileSolver solver, std::size_t group)
{
    const std::vector<MaterialCase> cases = libraryMaterials();
    // Every substrate kind and a stack of each layer kind at least.
    ASSERT_GT(cases.size(), 20u);
    for (std::size_t i = group; i < cases.size(); i += kGroups) {
        const MaterialCase& c = cases[i];
        SCOPED_TRACE(c.label());
        // A crash ends the program before the trace is shown: name the case first.
        std::printf("rendering %s\n", c.label().c_str());
        std::fflush(stdout);
        ScratchDir dir("materials_on_older_solvers");
        RenderSetup setup;
        setup.samplesPerPixel = 2;
        setup.threads = 2;
        setup.outputDir = dir.path();
        const std::string text = sphereInDomeText(setup, materialText(c), "m", 32);
        const LinearImage image = solver == TileSolver::Tiki ? renderOnTiki(tv::TikiMode::Bpt, 2, text, dir)
                                                              : renderChecked(withGuiding(text, 0u), dir);
        EXPECT_FALSE(image.empty());
    }
}

class MaterialsOnTileSolvers : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MaterialsOnTileSolvers, EveryLibraryMaterialRendersOnTheTiki)
{
    expectEveryMaterialRenders(TileSolver::Tiki, GetParam());
}

TEST_P(MaterialsOnTileSolvers, EveryLibraryMaterialRendersOnPathGuiding)
{
    expectEveryMaterialRenders(TileSolver::Guiding, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Groups, MaterialsOnTileSolvers, ::testing::Range(std::size_t(0), kGroups));

} // namespace
