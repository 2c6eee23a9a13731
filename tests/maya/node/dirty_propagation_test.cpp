// Dirty propagation of the node types whose changes reach further than the
// host's own: the image nodes drop their preview image when a file-naming
// input or the colour space changes, and also dirty their message plug; the
// input image path dirties its message plug when its name changes; a list of
// layers dirties its elements with it. The host tells a node of every input
// that changes, through a connection too.

#include <gtest/gtest.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MFnPlugin.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>

#include <OpenImageIO/imageio.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include <tovra_host/host.h>
#include <tovra_host/testkit.h>

#include "src/node.h"
#include "src/node_attributes.h"
#include "support/host_support.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {
namespace {

namespace fs = std::filesystem;

bool holds(const MPlugArray& plugs, const MPlug& plug)
{
    for (unsigned int i = 0; i < plugs.length(); ++i)
        if (plugs[i] == plug)
            return true;
    return false;
}

class DirtyPropagation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test_support::hostHasAttributes());
        tovra_host::resetHost();
        tovra_host::newScene();
        static const MObject pluginObject = tovra_host::pluginObject("tovra_dirty_tests", ".");
        MFnPlugin plugin(pluginObject, "Tovra tests", "1.0");
        for (const char* type : {"tovraBumpMap", "tovraFileTexture", "tovraNormalMap", "tovraInputImagePath",
                 "tovraConductor", "tovraDielectric", "tovraSheet", "tovraBevel"}) {
            const NodeTypeInfo& info = nodeTypeInfoOrEmpty(nodeTypeTable(), MString(type));
            ASSERT_TRUE(plugin.registerNode(info.mayaTypeName, info.typeId, info.creator, info.initializer,
                static_cast<MPxNode::Type>(info.nodeType), &info.classification))
                << type;
        }
    }
    void TearDown() override { tovra_host::resetHost(); }
};

// The image state a node of one of the three image types keeps.
struct ImageState {
    MString* path = nullptr;
    u64* width = nullptr;
};

ImageState imageStateOf(MPxNode* node)
{
    if (auto* n = dynamic_cast<tovraBumpMap*>(node))
        return {&n->imagePath, &n->imageWidth};
    if (auto* n = dynamic_cast<tovraFileTexture*>(node))
        return {&n->imagePath, &n->imageWidth};
    if (auto* n = dynamic_cast<tovraNormalMap*>(node))
        return {&n->imagePath, &n->imageWidth};
    return {};
}

TEST_F(DirtyPropagation, WhatAChangeOfEachInputReaches)
{
    const struct {
        const char* type;
        const char* input;
        bool dirtiesMessage;
        bool dropsImage;
    } cases[] = {
        {"tovraFileTexture", "file", true, true},
        {"tovraFileTexture", "dir", true, true},
        {"tovraFileTexture", "ext", true, true},
        {"tovraFileTexture", "colorSpace", true, true},
        {"tovraFileTexture", "uvCoord", true, false},
        {"tovraFileTexture", "borderColor", true, false},
        {"tovraFileTexture", "message", false, false},
        {"tovraBumpMap", "file", true, true},
        {"tovraBumpMap", "strength", true, false},
        {"tovraBumpMap", "message", false, false},
        {"tovraNormalMap", "colorSpace", true, true},
        {"tovraNormalMap", "flipGreen", true, false},
        {"tovraInputImagePath", "dir", true, false},
        {"tovraInputImagePath", "file", true, false},
        {"tovraInputImagePath", "ext", true, false},
        {"tovraInputImagePath", "outPath", false, false},
        // Their definitions hold no list of layers: the host's handling alone.
        {"tovraConductor", "roughness", false, false},
        {"tovraDielectric", "layer", false, false},
        {"tovraSheet", "opacity", false, false},
        {"tovraBevel", "radius", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.input);
        const MObject object = tovra_host::createNode(c.type);
        ASSERT_FALSE(object.isNull());
        MFnDependencyNode fn(object);
        MPxNode* node = fn.userNode();
        ASSERT_NE(node, nullptr);
        const ImageState image = imageStateOf(node);
        if (image.path) {
            *image.path = "/loaded/before.png";
            *image.width = 7;
        }
        const MPlug plug = fn.findPlug(MString(c.input), true);
        ASSERT_FALSE(plug.isNull());
        MPlugArray affected;
        EXPECT_EQ(node->setDependentsDirty(plug, affected), MS::kSuccess);
        EXPECT_EQ(holds(affected, fn.findPlug("message", true)), c.dirtiesMessage);
        if (!c.dirtiesMessage) {
            EXPECT_EQ(affected.length(), 0u);
        }
        if (image.path) {
            EXPECT_EQ(std::string(image.path->asChar()), c.dropsImage ? "dirty" : "/loaded/before.png");
            EXPECT_EQ(*image.width, c.dropsImage ? 0u : 7u);
        }
    }
}

// A node of the tests' own with a list of layers.
struct LayersProbe : public Node {
    static inline MObject layers;
    static void* creator() { return new LayersProbe; }
    static MStatus initialize()
    {
        layers = addRealAttribute(nullptr, "layers", "Layers", MObject(), true, true, nullptr, 0, 0, 1, 0, 1);
        return MS::kSuccess;
    }
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected) override
    {
        return dirtyLayers(*this, layers, plug, affected);
    }
    MString engineTypeName() const override { return "layersProbe"; }
    MString mayaTypeName() const override { return "tovraLayersProbe"; }
};

TEST_F(DirtyPropagation, AListOfLayersDirtiesTheElementAndTheList)
{
    static const MObject pluginObject = tovra_host::pluginObject("tovra_layers_tests", ".");
    MFnPlugin plugin(pluginObject, "Tovra tests", "1.0");
    ASSERT_TRUE(plugin.registerNode("tovraLayersProbe", MTypeId(0x7ff011u), LayersProbe::creator,
        LayersProbe::initialize));
    ASSERT_FALSE(tovra_host::createNode("tovraLayersProbe", "probe").isNull());
    const MObject probe = tovra_host::findNode("probe");
    MFnDependencyNode fn(probe);
    const MPlug list(probe, LayersProbe::layers);
    ASSERT_EQ(list.elementByLogicalIndex(0).setValue(0.5), MS::kSuccess);
    ASSERT_EQ(list.elementByLogicalIndex(3).setValue(0.25), MS::kSuccess);

    MPlugArray fromElement;
    EXPECT_EQ(fn.userNode()->setDependentsDirty(list.elementByLogicalIndex(3), fromElement), MS::kSuccess);
    ASSERT_EQ(fromElement.length(), 2u);
    EXPECT_TRUE(fromElement[0] == list.elementByLogicalIndex(3));
    EXPECT_TRUE(fromElement[1] == list);

    MPlugArray fromList;
    EXPECT_EQ(fn.userNode()->setDependentsDirty(list, fromList), MS::kSuccess);
    ASSERT_EQ(fromList.length(), 3u);
    EXPECT_TRUE(fromList[0] == list);
    EXPECT_TRUE(fromList[1] == list.elementByLogicalIndex(0));
    EXPECT_TRUE(fromList[2] == list.elementByLogicalIndex(3));

    MPlugArray unrelated;
    EXPECT_EQ(fn.userNode()->setDependentsDirty(fn.findPlug("message", true), unrelated), MS::kSuccess);
    EXPECT_EQ(unrelated.length(), 0u);
}

// The host tells the node when one of its inputs is set, and when an input
// fed by a connection changes upstream: the image read before is dropped
// and the next read of the output loads the file named now.
TEST_F(DirtyPropagation, TheHostTellsTheNodeOfEveryChangeOfItsInputs)
{
    const fs::path dir = fs::temp_directory_path() / ("tovra_dirty_" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const auto& [name, value] : {std::pair{"white", 255}, std::pair{"black", 0}}) {
        auto out = OIIO::ImageOutput::create((dir / (std::string(name) + ".png")).string());
        ASSERT_TRUE(out);
        const unsigned char pixel[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value),
            static_cast<unsigned char>(value), 255};
        ASSERT_TRUE(out->open((dir / (std::string(name) + ".png")).string(),
            OIIO::ImageSpec(1, 1, 4, OIIO::TypeDesc::UINT8)));
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, pixel));
        ASSERT_TRUE(out->close());
    }
    // An output names the file: the inputs of the plug-in's nodes are not sources.
    ASSERT_FALSE(tovra_host::createNode("tovraInputImagePath", "namer").isNull());
    ASSERT_FALSE(tovra_host::createNode("tovraFileTexture", "tex").isNull());
    ASSERT_EQ(tovra_host::setAttribute("tex.dir", dir.string()), MS::kSuccess);
    ASSERT_EQ(tovra_host::setAttribute("namer.outFile", "white"), MS::kSuccess);
    ASSERT_EQ(tovra_host::connect("namer.outFile", "tex.file"), MS::kSuccess);
    const MPlug uv = tovra_host::findPlug("tex.uvCoord");
    ASSERT_EQ(uv.child(0).setValue(0.5f), MS::kSuccess);
    ASSERT_EQ(uv.child(1).setValue(0.5f), MS::kSuccess);
    const MPlug red = tovra_host::findPlug("tex.outColor").child(0);
    EXPECT_FLOAT_EQ(red.asFloat(), 1.0f);

    auto* tex = dynamic_cast<tovraFileTexture*>(MFnDependencyNode(tovra_host::findNode("tex")).userNode());
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->imageWidth, 1u);
    ASSERT_EQ(tovra_host::setAttribute("namer.outFile", "black"), MS::kSuccess);
    EXPECT_EQ(std::string(tex->imagePath.asChar()), "dirty");
    EXPECT_FLOAT_EQ(red.asFloat(), 0.0f);

    // A change that names no file keeps the image.
    ASSERT_EQ(uv.child(0).setValue(0.25f), MS::kSuccess);
    EXPECT_EQ(tex->imageWidth, 1u);
    EXPECT_FLOAT_EQ(red.asFloat(), 0.0f);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
} // namespace ox::tovra_maya::nodes
