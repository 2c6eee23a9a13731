// The node classes: type names of all 134, attribute tables, creators and the
// override creators.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tovra_nodes/node_classes.h"

using namespace ox::tovra_maya::nodes;

namespace {

std::string text(const MString& s) { return s.asUTF8(); }

struct ClassCase {
    const char* className;
    const char* engine;
    void* (*creator)();
    NodeTypeInfo& (*builder)();
};

#define TOVRA_CASE(Class, engine, ...) ClassCase{#Class, engine, &Class::creator, &Class::nodeTypeInfo},
const ClassCase kClasses[] = {TOVRA_NODE_CLASSES(TOVRA_CASE, TOVRA_CASE, TOVRA_CASE, TOVRA_CASE)};
#undef TOVRA_CASE

} // namespace

TEST(NodeClasses, TypeNamesOfEveryClass)
{
    ASSERT_EQ(std::size(kClasses), 134u);
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(c.className);
        std::unique_ptr<Node> node(static_cast<Node*>(c.creator()));
        ASSERT_NE(node, nullptr);
        const std::string engine = text(node->engineTypeName());
        ASSERT_FALSE(engine.empty());
        std::string capital = engine;
        capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
        EXPECT_EQ(text(node->mayaTypeName()), "tovra" + capital);
        EXPECT_EQ(text(node->mayaTypeName()), c.className);
        EXPECT_EQ(engine, text(c.builder().engineTypeName));
        EXPECT_EQ(c.builder().creator, c.creator);
    }
    EXPECT_EQ(text(tovraBeautyPassOrvaneDev().engineTypeName()), "beautyPassOrvaneDev");
}

TEST(NodeClasses, BuilderReturnsOneRecordFilledOnce)
{
    NodeTypeInfo& first = tovraSun::nodeTypeInfo();
    NodeTypeInfo& second = tovraSun::nodeTypeInfo();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.acceptedTypes.size(), 4u);
    const ox::StringVector* direction = first.acceptedTypes.find("direction");
    ASSERT_NE(direction, nullptr);
    EXPECT_EQ(direction->size(), 2u);
    EXPECT_EQ(first.initializer, &tovraSun::initialize);
    EXPECT_EQ(tovraPbr::nodeTypeInfo().surfaceOverrideCreator, &tovraPbrShader::creator);
    EXPECT_EQ(tovraTexform::nodeTypeInfo().shadingOverrideCreator, &tovraTexformShader::creator);
}

TEST(NodeClasses, AttributeTableLookups)
{
    MObject& first = tovraNoise::attribute("neverStoredByNoise");
    EXPECT_TRUE(first.isNull());
    MObject& second = tovraNoise::attribute("neverStoredByNoise");
    EXPECT_EQ(&first, &second);

    // Each class has its own table, the one-attribute types included.
    for (MObject* a : {&tovraAces::attribute("exposureBias"), &tovraNdFilter::attribute("ndNumber"),
             &tovraRibbon::attribute("modifiers")})
        EXPECT_TRUE(a->isNull());
    EXPECT_NE(&tovraAces::attribute("sharedName"), &tovraRibbon::attribute("sharedName"));
}

TEST(NodeClasses, SurfaceShadersShareTheirClassBlock)
{
    std::unique_ptr<tovraNoise> a(static_cast<tovraNoise*>(tovraNoise::creator()));
    const SurfaceShaderOutputs* block = a->SurfaceShader::surfaceOutputs();
    EXPECT_EQ(block, &tovraNoise::surfaceOutputs());
    EXPECT_TRUE(a->previewColorAttribute().isNull()); // no colour attribute: grey preview
    a.reset();
    std::unique_ptr<tovraNoise> b(static_cast<tovraNoise*>(tovraNoise::creator()));
    EXPECT_EQ(b->SurfaceShader::surfaceOutputs(), block);
    EXPECT_NE(&tovraNoise::surfaceOutputs(), &tovraPbr::surfaceOutputs());
}

TEST(NodeClasses, ImageNodesStartWithoutAnImage)
{
    std::unique_ptr<tovraFileTexture> node(static_cast<tovraFileTexture*>(tovraFileTexture::creator()));
    EXPECT_EQ(text(node->imagePath), "");
    EXPECT_EQ(node->imageWidth, 0u);
    EXPECT_EQ(node->imageHeight, 0u);
    unsigned int w = 1, h = 1;
    node->previewImage.getSize(w, h);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 0u);
}
