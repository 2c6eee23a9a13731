// The node classes: type names of all 134, attribute tables, creators and the
// override creators.

#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPlugin.h>
#include <maya/MPlugArray.h>
#include <maya/MObjectHandle.h>
#include <tovra_host/host.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/host_support.h"
#include "tovra_nodes/node_classes.h"

using namespace ox::tovra_maya::nodes;

namespace {

// Checks the node classes from their static side and through live instances. A macro list expands
// to a table of names, creators and record builders, which one test walks in full; the others take
// single classes to check what is shared per class (record, attribute table, output block) and
// what belongs to an instance. The later tests also need host behaviour: they start a new scene,
// define types and create nodes. Attribute tables and the registry outlive a test, so a test that
// writes an attribute puts the old value back.
std::string text(const MString& s) { return s.asUTF8(); }

// One row for each class, holding plain function pointers so that classes of different types fit
// in one array.
struct ClassCase {
    const char* className;
    const char* engine;
    void* (*creator)();
    NodeTypeInfo& (*builder)();
};

// Makes a row from a class entry: the class name becomes text, and the trailing arguments an entry
// may carry are dropped. The list takes four macros, and passing the same one four times puts all
// entries into a single array.
#define TOVRA_CASE(Class, engine, ...) ClassCase{#Class, engine, &Class::creator, &Class::nodeTypeInfo},
const ClassCase kClasses[] = {TOVRA_NODE_CLASSES(TOVRA_CASE, TOVRA_CASE, TOVRA_CASE, TOVRA_CASE)};
#undef TOVRA_CASE

} // namespace

TEST(NodeClasses, TypeNamesOfEveryClass)
{
    // Guards the count, so a class dropped from the list is noticed although the loop below would
    // still pass.
    ASSERT_EQ(std::size(kClasses), 134u);
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(c.className);
        // The creator hands back a raw void pointer, and the caller owns the object. A cast from
        // void* adjusts nothing, so it holds only while the Node part begins at the address
        // returned.
        std::unique_ptr<Node> node(static_cast<Node*>(c.creator()));
        ASSERT_NE(node, nullptr);
        const std::string engine = text(node->engineTypeName());
        // The name needs a first letter before it can be changed below.
        ASSERT_FALSE(engine.empty());
        std::string capital = engine;
        // Raises an ASCII lower-case letter: "pbr" becomes "Pbr", and with the prefix "tovraPbr".
        // An engine name that began with anything else would come out wrong.
        capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
        EXPECT_EQ(text(node->mayaTypeName()), "tovra" + capital);
        EXPECT_EQ(text(node->mayaTypeName()), c.className);
        EXPECT_EQ(engine, text(c.builder().engineTypeName));
        // The record has to create the same class it was asked of, since registration takes the
        // creator from the record.
        EXPECT_EQ(c.builder().creator, c.creator);
    }
    // Only the first letter differs between the two names; capitals further in are kept.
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
    // Still two after both calls: a second fill that appended to the list would have made it four.
    EXPECT_EQ(direction->size(), 2u);
    EXPECT_EQ(first.initializer, &tovraSun::initialize);
    // The two kinds of override sit in separate fields: a surface such as Pbr fills the surface
    // one, a texture transform the shading one.
    EXPECT_EQ(tovraPbr::nodeTypeInfo().surfaceOverrideCreator, &tovraPbrShader::creator);
    EXPECT_EQ(tovraTexform::nodeTypeInfo().shadingOverrideCreator, &tovraTexformShader::creator);
}

TEST(NodeClasses, AttributeTableLookups)
{
    // Asking for a name that was never stored gives a null object rather than an error, and the
    // second lookup returns the very same slot, so a reference can be kept and filled later.
    MObject& first = tovraNoise::attribute("neverStoredByNoise");
    EXPECT_TRUE(first.isNull());
    MObject& second = tovraNoise::attribute("neverStoredByNoise");
    EXPECT_EQ(&first, &second);

    // Each class has its own table, the one-attribute types included (names
    // their definitions never store: other tests may have run them).
    for (MObject* a : {&tovraAces::attribute("neverStoredByAces"), &tovraNdFilter::attribute("neverStoredByNd"),
             &tovraRibbon::attribute("neverStoredByRibbon")})
        EXPECT_TRUE(a->isNull());
    // Compares addresses, not values: both slots may be null, yet storing into one class must not
    // show in the other.
    EXPECT_NE(&tovraAces::attribute("sharedName"), &tovraRibbon::attribute("sharedName"));
}

TEST(NodeClasses, SurfaceShadersShareTheirClassBlock)
{
    std::unique_ptr<tovraNoise> a(static_cast<tovraNoise*>(tovraNoise::creator()));
    // Reached through the instance here and through the class on the next line; both have to give
    // one block.
    const SurfaceShaderOutputs* block = a->SurfaceShader::surfaceOutputs();
    EXPECT_EQ(block, &tovraNoise::surfaceOutputs());
    EXPECT_TRUE(a->previewColorAttribute().isNull()); // no colour attribute: grey preview
    // The first node is gone before the second is made, so an equal block shows that it belongs to
    // the class and not to an instance.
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
    // Start at 1, so that the zeros below can only have come from getSize.
    unsigned int w = 1, h = 1;
    node->previewImage.getSize(w, h);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 0u);
}

TEST(NodeClasses, ColourAttributeIsTheStoredObject)
{
    MFnNumericAttribute fn;
    const MObject colour = fn.createColor("overridesColorProbe", "overridesColorProbe");
    // With a null colour the comparisons below would hold for an empty slot too and show nothing.
    if (colour.isNull())
        GTEST_SKIP() << "this host makes no attributes";

    // What is stored through one reference is what the next lookup finds.
    MObject& slot = tovraPbr::attribute("overrides_color");
    // The table is static and shared with the other tests, so the old value is kept and put back
    // at the end. The checks in between are all EXPECTs, which do not leave the test early.
    const MObject previous = slot;
    slot = colour;
    EXPECT_TRUE(tovraPbr::attribute("overrides_color") == colour);

    std::unique_ptr<tovraPbr> pbr(static_cast<tovraPbr*>(tovraPbr::creator()));
    EXPECT_TRUE(pbr->previewColorAttribute() == colour);
    pbr.reset();
    // A second node, made after the first was deleted, finds the colour as well: it is stored with
    // the class.
    std::unique_ptr<tovraPbr> again(static_cast<tovraPbr*>(tovraPbr::creator()));
    EXPECT_TRUE(again->previewColorAttribute() == colour);
    EXPECT_EQ(again->SurfaceShader::surfaceOutputs(), &tovraPbr::surfaceOutputs());
    tovraPbr::attribute("overrides_color") = previous;
}

TEST(NodeClasses, OverridesKeepTheirNode)
{
    tovra_host::resetHost();
    tovra_host::newScene();
    MStatus status;
    const MObject node = tovra_host::createNode("tovraPbr", "pbr1", MObject::kNullObj, &status);

    std::unique_ptr<MHWRender::MPxSurfaceShadingNodeOverride> surface(tovraPbrShader::creator(node));
    ASSERT_NE(surface, nullptr);
    // The creator returns the host's base type; node() is reached through the plug-in's own class.
    const auto* asSurface = dynamic_cast<SurfaceShaderOverride*>(surface.get());
    ASSERT_NE(asSurface, nullptr);
    EXPECT_TRUE(asSurface->node() == node);
    EXPECT_EQ(surface->supportedDrawAPIs(), MHWRender::kAllDevices);
    EXPECT_EQ(text(surface->fragmentName()), "mayaLambertSurface");
    // Ends the override first, so that the handle check below sees what its destruction did to the
    // node.
    surface.reset();
    // The host may have made no node, and then there is no lifetime to check.
    if (!node.isNull()) {
        EXPECT_TRUE(MObjectHandle(node).isValid()); // deleting the override leaves the node
    }

    // Given the same Pbr node although this override is for texture transforms: the check is only
    // that the node passed in is the one kept.
    std::unique_ptr<MHWRender::MPxShadingNodeOverride> shading(tovraTexformShader::creator(node));
    ASSERT_NE(shading, nullptr);
    const auto* asShading = dynamic_cast<ShadingNodeOverride*>(shading.get());
    ASSERT_NE(asShading, nullptr);
    EXPECT_TRUE(asShading->node() == node);
}

// The attribute definition of a type writes its enum items into the registry
// only: the builder's record and the pristine table stay as built.
TEST(NodeClasses, EnumItemsGoToTheRegistry)
{
    const NodeTypeInfo& pbr = tovraPbr::nodeTypeInfo();
    // The enum items appear when the initializer runs, so the type has to be defined before the
    // registry is read. If an earlier test in this process defined it already, this call succeeds
    // without running it again.
    EXPECT_TRUE(test_support::defineOnce("tovraPbr", pbr.typeId, pbr.creator, pbr.initializer));
    const NodeTypeInfo& registry = nodeTypeInfoOrEmpty(nodeTypeTable(), "tovraPbr");
    const ox::StringVector* labels = registry.enumLabels.find("projection");
    ASSERT_NE(labels, nullptr);
    EXPECT_FALSE(labels->empty());
    EXPECT_NE(registry.enumIds.find("projection"), nullptr);
    EXPECT_EQ(nodeTypeInfoOrEmpty(buildNodeTypeTable(), "tovraPbr").enumLabels.find("projection"), nullptr);
    // The builder's record is looked at after the definition ran, so anything written to it by
    // mistake would show.
    EXPECT_TRUE(tovraPbr::nodeTypeInfo().enumLabels.empty());
    EXPECT_TRUE(tovraPbr::nodeTypeInfo().enumIds.empty());
}

// A change to a layer, scattering or thin-film node dirties its own message
// plug too, so it reaches the material connected to that plug; dirtying the
// message plug itself adds nothing. A bevel keeps the host's handling.
TEST(NodeClasses, AuxiliaryNodesDirtyAlongTheirMessagePlug)
{
    if (!test_support::hostHasAttributes())
        GTEST_SKIP() << "this host makes no attributes";
    tovra_host::resetHost();
    tovra_host::newScene();
    // Static, so that the process asks for one plug-in object however often the test is repeated.
    static const MObject pluginObject = tovra_host::pluginObject("tovra_node_class_tests", ".");
    MFnPlugin plugin(pluginObject, "Tovra tests", "1.0");
    const struct {
        const char* typeName;
        const char* input;
        bool alongMessage;
    } cases[] = {
        {"tovraLayer", "ior", true},
        {"tovraScattering", "albedo", true},
        {"tovraThinFilm", "thickness", true},
        {"tovraBevel", "radius", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeName);
        const NodeTypeInfo& info = nodeTypeInfoOrEmpty(nodeTypeTable(), MString(c.typeName));
        // The status is not read here; the null check on the created node below shows whether the
        // type can be used.
        plugin.registerNode(info.mayaTypeName, info.typeId, info.creator, info.initializer);
        const MObject object = tovra_host::createNode(c.typeName);
        ASSERT_FALSE(object.isNull());
        MFnDependencyNode fn(object);
        // The host knows the node as a generic object; userNode gives the plug-in's instance
        // behind it, on which the method can be called directly.
        auto* node = dynamic_cast<Node*>(fn.userNode());
        ASSERT_NE(node, nullptr);
        const MPlug message = fn.findPlug("message", true);

        MPlugArray affected;
        EXPECT_EQ(node->setDependentsDirty(fn.findPlug(c.input, true), affected), MS::kSuccess);
        bool hasMessage = false;
        // Searches the whole array, as the call may list other plugs and their order does not
        // matter.
        for (unsigned int i = 0; i < affected.length(); ++i)
            hasMessage = hasMessage || affected[i] == message;
        EXPECT_EQ(hasMessage, c.alongMessage);

        // A fresh array, so plugs from the first call are not counted again.
        MPlugArray fromMessage;
        EXPECT_EQ(node->setDependentsDirty(message, fromMessage), MS::kSuccess);
        // The bevel's own list for the message plug is left unchecked, as its handling is the
        // host's.
        if (c.alongMessage) {
            EXPECT_EQ(fromMessage.length(), 0u);
        }
    }
}
