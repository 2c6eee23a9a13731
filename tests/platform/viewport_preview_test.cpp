// The material preview's and Viewport 2.0's protocols as the host drives them:
// a registered preview renderer made by its creator and its progress and
// images read back, objects found by their ids, and a node drawn through the
// shading override registered for its draw classification.
#include "host_fixture.h"

#include <tovra_host/viewport.h>

#include <maya/MDrawRegistry.h>
#include <maya/MFragmentManager.h>
#include <maya/MImage.h>
#include <maya/MPxNode.h>
#include <maya/MPxRenderer.h>
#include <maya/MPxShadingNodeOverride.h>
#include <maya/MRenderUtil.h>
#include <maya/MRenderer.h>
#include <maya/MSelectionList.h>
#include <maya/MStateManager.h>
#include <maya/MTextureManager.h>
#include <maya/MTypeId.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using PreviewAndViewport = HostTest;

// A preview renderer that reports one image of 2 × 1 float pixels when started.
class ProbeRenderer : public MPxRenderer {
public:
    // Everything happens before startAsync returns, so the test can read progress and images
    // straight after the call without waiting.
    MStatus startAsync(const JobParams& params) override
    {
        progress({0.5f, params.description});
        const float pixels[8] = {1, 0, 0, 1, 0, 1, 0, 1};
        RefreshParams tile;
        tile.width = 2;
        tile.height = 1;
        // right is the last column inside the image, so a tile that reaches the edge of a 2 pixel
        // wide image ends at 1; a right of 2 would need a third column.
        tile.right = 1;
        tile.channels = 4;
        tile.bytesPerChannel = 4;
        tile.data = pixels;
        refresh(tile);
        tile.right = 2; // past the image: not taken
        refresh(tile);
        return MS::kSuccess;
    }
    static void* creator() { return new ProbeRenderer; }
};

TEST_F(PreviewAndViewport, ARegisteredPreviewRendererHandsBackProgressAndImages)
{
    EXPECT_EQ(tovra_host::createRenderer("Probe"), nullptr) << "nothing registered yet";
    ASSERT_TRUE(MFnPlugin(plugin).registerRenderer("Probe", ProbeRenderer::creator));
    // The creator's new object passes to the unique_ptr, so the test owns it. It is released by
    // hand further down, before the registration that made it is withdrawn.
    std::unique_ptr<MPxRenderer> renderer = tovra_host::createRenderer("Probe");
    ASSERT_NE(renderer, nullptr);
    MPxRenderer::JobParams job;
    job.description = "swatch";
    ASSERT_TRUE(renderer->startAsync(job));
    ASSERT_EQ(tovra_host::previewProgress().size(), 1u);
    EXPECT_FLOAT_EQ(tovra_host::previewProgress()[0].progress, 0.5f);
    EXPECT_EQ(tovra_host::previewProgress()[0].description, "swatch");
    const auto images = tovra_host::previewImages();
    ASSERT_EQ(images.size(), 1u) << "a tile outside the image is refused";
    EXPECT_EQ(images[0].bytes.size(), 2u * 4 * 4);
    // ProbeRenderer overrides startAsync and nothing else of the protocol, so this is the base
    // class's answer.
    EXPECT_EQ(renderer->translateMesh(MUuid(), MObject()).statusCode(), MS::kNotImplemented);
    renderer.reset();
    EXPECT_TRUE(MFnPlugin(plugin).deregisterRenderer("Probe"));
}

TEST_F(PreviewAndViewport, ObjectsAreFoundByTheirLastingIds)
{
    const MObject ball = tovra_host::createNode("transform", "ball");
    const MUuid id = tovra_host::nodeUuid(ball);
    ASSERT_TRUE(id.valid());
    EXPECT_EQ(tovra_host::nodeUuid(ball), id) << "the id lasts";
    EXPECT_EQ(MUuid(id.asString()), id);

    MSelectionList list;
    ASSERT_TRUE(list.add(id));
    MObject found;
    ASSERT_TRUE(list.getDependNode(0, found));
    EXPECT_EQ(found, ball);

    // A freshly generated id is well formed but belongs to no node, so the refusal comes from the
    // lookup; it must also leave the list empty.
    MUuid other;
    other.generate();
    MSelectionList empty;
    EXPECT_FALSE(empty.add(other)) << "no node has it";
    EXPECT_EQ(empty.length(), 0u);
    // Valid text has groups of 8, 4, 4, 4 and 12 hex digits joined by hyphens. The third text is
    // one digit short in its first group, and the fourth has all 32 digits but no hyphens.
    for (const char* text : {"", "not-an-id", "0123456-89AB-CDEF-0123-456789ABCDEF", "0123456789ABCDEF0123456789ABCDEF"})
        EXPECT_FALSE(MUuid(text).valid()) << text;
}

// A texture node drawn by a fragment graph, its texture and sampler fed by
// the override.
const char* kFragment = "<fragment uiName=\"probeFragment\" name=\"probeFragment\" type=\"plumbing\" "
                        "class=\"ShadeFragment\" version=\"1.0\"><properties><texture2 name=\"map\" />"
                        "<sampler name=\"textureSampler\" /></properties></fragment>";
// The graph publishes the fragment's two properties again under the same names, so the override
// can map "map" and "textureSampler" without knowing the fragment inside. Its fragment_ref means
// that probeFragment has to be held first.
const char* kGraph = "<fragment_graph name=\"probeGraph\" ref=\"probeGraph\" class=\"FragmentGraph\" "
                     "version=\"1.0\"><fragments><fragment_ref name=\"probeFragment\" ref=\"probeFragment\" />"
                     "</fragments><properties><texture2 name=\"map\" ref=\"probeFragment.map\" />"
                     "<sampler name=\"textureSampler\" ref=\"probeFragment.textureSampler\" /></properties>"
                     "</fragment_graph>";
// A creator gets only the node, so the test passes the path to updateShader through this global.
// It has to be set, and the file written, before the node is drawn.
std::string g_texturePath;

class ProbeOverride : public MHWRender::MPxShadingNodeOverride {
public:
    explicit ProbeOverride(const MObject& node) : MPxShadingNodeOverride(node)
    {
        MHWRender::MFragmentManager* fragments = MHWRender::MRenderer::theRenderer()->getFragmentManager();
        // The fragment goes in before the graph that refers to it, and both are there by the time
        // fragmentName() can be asked. The manager outlives the override and refuses a name it
        // already holds, so each add is made only when the name is absent.
        if (!fragments->hasFragment("probeFragment"))
            fragments->addShadeFragmentFromBuffer(kFragment, false);
        if (!fragments->hasFragment("probeGraph"))
            fragments->addFragmentGraphFromBuffer(kGraph);
    }
    ~ProbeOverride() override
    {
        // sampler stays null when updateShader never ran or stopped at an earlier assertion, and
        // then there is nothing to release.
        if (sampler)
            MHWRender::MStateManager::releaseSamplerState(sampler);
    }
    MString fragmentName() const override { return "probeGraph"; }
    void getCustomMappings(MHWRender::MAttributeParameterMappingList& mappings) override
    {
        mappings.append(MHWRender::MAttributeParameterMapping("map", "", false, true));
        mappings.append(MHWRender::MAttributeParameterMapping("textureSampler", "", false, true));
    }
    void updateShader(MHWRender::MShaderInstance& shader, const MHWRender::MAttributeParameterMappingList& mappings) override
    {
        const MHWRender::MAttributeParameterMapping* map = mappings.findByParameterName("map");
        const MHWRender::MAttributeParameterMapping* samplerMapping = mappings.findByParameterName("textureSampler");
        // An ASSERT in here returns from updateShader only, not from the test. The parameters then
        // stay unset, and the test notices through its own count of 2.
        ASSERT_NE(map, nullptr);
        ASSERT_NE(samplerMapping, nullptr);
        EXPECT_EQ(mappings.findByParameterName("usesTovraTexform"), nullptr);
        EXPECT_FALSE(shader.setParameter("usesTovraTexform", true)) << "the shader has no such parameter";
        MHWRender::MSamplerStateDesc desc;
        desc.filter = MHWRender::MSamplerState::kAnisotropic;
        desc.maxAnisotropy = 16;
        sampler = MHWRender::MStateManager::acquireSamplerState(desc);
        shader.setParameter(samplerMapping->resolvedParameterName(), *sampler);
        MHWRender::MTextureManager* textures = MHWRender::MRenderer::theRenderer()->getTextureManager();
        MString exact;
        // exact receives the path of the file as found on disk, and the call fails when there is
        // none, so a missing image stops here before a texture is acquired.
        ASSERT_TRUE(MRenderUtil::exactFileTextureName(g_texturePath.c_str(), false, "", "", exact));
        MHWRender::MTexture* texture = textures->acquireTexture(exact, "", 0, true, "", -1);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->width(), 2u);
        MHWRender::MTextureAssignment assignment;
        assignment.texture = texture;
        shader.setParameter(map->resolvedParameterName(), assignment);
        // The reference from acquireTexture is given back only after the assignment is set on the
        // shader; the draw still reports this texture for the parameter.
        textures->releaseTexture(texture);
    }
    static MHWRender::MPxShadingNodeOverride* creator(const MObject& node) { return new ProbeOverride(node); }

    const MHWRender::MSamplerState* sampler = nullptr;
};

class ProbeNode : public MPxNode {
public:
    static void* creator() { return new ProbeNode; }
    static MStatus initialize() { return MS::kSuccess; }
};

TEST_F(PreviewAndViewport, ANodeIsDrawnThroughTheOverrideOfItsDrawClassification)
{
    MImage image;
    ASSERT_TRUE(image.create(2, 2));
    g_texturePath = (std::filesystem::temp_directory_path() / "tovra_viewport_probe.png").string();
    ASSERT_TRUE(image.writeToFile(g_texturePath.c_str(), "png"));

    const MString classification("texture/2d:drawdb/shader/texture/2d/probe");
    ASSERT_TRUE(MFnPlugin(plugin).registerNode("probe", MTypeId(0x7f000, 40), ProbeNode::creator,
        ProbeNode::initialize, MPxNode::kDependNode, &classification));
    const MObject node = tovra_host::createNode("probe");
    EXPECT_FALSE(tovra_host::drawNode(node).drawn) << "no override registered yet";
    ASSERT_TRUE(MHWRender::MDrawRegistry::registerShadingNodeOverrideCreator("drawdb/shader/texture/2d/probe",
        "probeShader", ProbeOverride::creator));

    const tovra_host::ViewportDraw draw = tovra_host::drawNode(node);
    ASSERT_TRUE(draw.drawn);
    EXPECT_EQ(draw.fragment, "probeGraph");
    // Each entry is the parameter name, an equals sign and the attribute name, which is empty in
    // both mappings.
    EXPECT_EQ(draw.mappings, (std::vector<std::string>{"map=", "textureSampler="}));
    ASSERT_EQ(draw.parameters.size(), 2u);
    // Parameters appear here in the order updateShader set them, sampler first, while the mappings
    // above keep the order in which they were appended, map first. The 16 after the slash is the
    // maxAnisotropy set there.
    EXPECT_EQ(draw.parameters[0].name, "textureSampler");
    EXPECT_EQ(draw.parameters[0].value, "sampler:85/16");
    EXPECT_EQ(draw.parameters[1].value, "texture:" + g_texturePath);
    const std::vector<std::string> fragments = tovra_host::registeredFragments();
    EXPECT_NE(std::find(fragments.begin(), fragments.end(), "probeGraph"), fragments.end());
    EXPECT_EQ(MHWRender::MRenderer::theRenderer()->getFragmentManager()->addFragmentGraphFromBuffer(kGraph).length(),
        0u)
        << "a name already held is refused";
    EXPECT_EQ(MHWRender::MRenderer::theRenderer()->getFragmentManager()->addShadeFragmentFromBuffer(kGraph, false)
                  .length(),
        0u)
        << "a graph is no shade fragment";

    MString exact;
    EXPECT_FALSE(MRenderUtil::exactFileTextureName("/nonexistent/probe.png", false, "", "", exact));
    EXPECT_EQ(MHWRender::MRenderer::theRenderer()->getTextureManager()->acquireTexture("/nonexistent/probe.png", ""),
        nullptr);

    EXPECT_TRUE(MHWRender::MDrawRegistry::deregisterShadingNodeOverrideCreator("drawdb/shader/texture/2d/probe",
        "probeShader"));
    // The file goes last, since the override reads it during the draw.
    std::remove(g_texturePath.c_str());
}

} // namespace
