// The preview images of the bump-map, file-texture and normal-map nodes in the
// stand-in host: an image written in the test's own folder is named through
// the node's dir, file and ext, and reading the node's output samples one
// pixel of it at the node's texture coordinate.

#include <gtest/gtest.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnPlugin.h>
#include <maya/MGlobal.h>
#include <maya/MPlug.h>

#include <OpenImageIO/imageio.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <tovra_host/host.h>
#include <tovra_host/testkit.h>

#include "../../sdk/hostile_image_files.h"
#include "support/compound_plugs.h"
#include "support/host_support.h"
#include "support/log_capture.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {
namespace {

namespace fs = std::filesystem;
using test_support::Vec;
using test_support::expectNear;
using test_support::plugNamed;
using test_support::readTriple;
using test_support::setPair;
using test_support::setTriple;
using Rgba8 = std::array<unsigned char, 4>;

constexpr float kByte = 1.0f / 255.0f;

// An 8-bit RGBA image, its rows given top first as files hold them.
void writeImage(const fs::path& path, int width, int height, const std::vector<Rgba8>& topFirst)
{
    auto out = OIIO::ImageOutput::create(path.string());
    ASSERT_TRUE(out) << path;
    const OIIO::ImageSpec spec(width, height, 4, OIIO::TypeDesc::UINT8);
    ASSERT_TRUE(out->open(path.string(), spec)) << out->geterror();
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, topFirst.data())) << out->geterror();
    ASSERT_TRUE(out->close());
}

void writeFlat(const fs::path& path, float value)
{
    auto out = OIIO::ImageOutput::create(path.string());
    ASSERT_TRUE(out) << path;
    const OIIO::ImageSpec spec(1, 1, 4, OIIO::TypeDesc::FLOAT);
    ASSERT_TRUE(out->open(path.string(), spec)) << out->geterror();
    const float pixel[4] = {value, value, value, 1.0f};
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, pixel)) << out->geterror();
    ASSERT_TRUE(out->close());
}

// The pixel of a linear value v / 255 once it went from sRGB to linear and
// back to 8 bits.
float srgbToLinearByte(int v)
{
    const double s = v / 255.0;
    const double linear = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    return float(std::lround(linear * 255.0)) * kByte;
}

const Rgba8 kBlack{0, 0, 0, 255};
const Rgba8 kWhite{255, 255, 255, 255};
const Rgba8 kRed{255, 0, 0, 51};
const Rgba8 kGreen{0, 255, 0, 102};
const Rgba8 kBlue{0, 0, 255, 153};

Vec colourOf(const Rgba8& p) { return {p[0] * kByte, p[1] * kByte, p[2] * kByte}; }

class ImagePreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test_support::hostHasAttributes());
        tovra_host::resetHost();
        tovra_host::newScene();
        static const MObject pluginObject = tovra_host::pluginObject("tovra_image_preview_tests", ".");
        MFnPlugin plugin(pluginObject, "Tovra tests", "1.0");
        for (const char* type : {"tovraBumpMap", "tovraFileTexture", "tovraNormalMap"}) {
            const NodeTypeInfo& info = nodeTypeInfoOrEmpty(nodeTypeTable(), MString(type));
            ASSERT_TRUE(plugin.registerNode(info.mayaTypeName, info.typeId, info.creator, info.initializer,
                static_cast<MPxNode::Type>(info.nodeType), &info.classification))
                << type;
        }
        static int counter = 0;
        dir = fs::temp_directory_path() /
              ("tovra_image_preview_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(dir);
        fs::create_directories(dir);

        // 3 x 3: the rows of the file top first; the host keeps them bottom
        // first, so v = 0 is the file's last row.
        writeImage(dir / "grid.png", 3, 3,
            {kBlack, kBlack, kBlack, //
                kBlue, kWhite, kBlack, //
                kRed, kGreen, kBlack});
    }
    void TearDown() override
    {
        tovra_host::clearInjectedFailures();
        tovra_host::resetHost();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // A node of the type named after its image file in the test's folder.
    void make(const char* type, const char* name, const std::string& file, const std::string& ext = ".png",
        const std::string& colorSpace = "")
    {
        ASSERT_FALSE(tovra_host::createNode(type, name).isNull());
        const std::string node(name);
        ASSERT_EQ(tovra_host::setAttribute(node + ".dir", dir.string()), MS::kSuccess);
        ASSERT_EQ(tovra_host::setAttribute(node + ".file", file), MS::kSuccess);
        ASSERT_EQ(tovra_host::setAttribute(node + ".ext", ext), MS::kSuccess);
        ASSERT_EQ(tovra_host::setAttribute(node + ".colorSpace", colorSpace), MS::kSuccess);
        setTriple(node + ".borderColor", kBorder);
    }

    template <class ImageNode>
    static ImageNode* nodeOf(const char* name)
    {
        return dynamic_cast<ImageNode*>(MFnDependencyNode(tovra_host::findNode(name)).userNode());
    }

    static Vec at(const std::string& node, float u, float v, const char* output = "outColor")
    {
        setPair(node + ".uvCoord", u, v);
        return readTriple(node + "." + output);
    }

    static constexpr Vec kBorder{0.25f, 0.5f, 0.75f};
    fs::path dir;
};

// One pixel, no filtering: (x, y) = ((width - 1) u, (height - 1) v) truncated;
// outside 1e-5 .. 0.99999 the border colour.
TEST_F(ImagePreview, EachImageNodeSamplesOnePixelAtTheCoordinate)
{
    const struct {
        float u, v;
        Vec expected;
    } cases[] = {
        {0.5f, 0.5f, colourOf(kWhite)},
        {0.99999f, 0.99999f, colourOf(kWhite)}, // the last column and row are not reached
        {0.2f, 0.2f, colourOf(kRed)},
        {0.6f, 0.2f, colourOf(kGreen)},
        {0.2f, 0.6f, colourOf(kBlue)},
        {0.999995f, 0.5f, kBorder},
        {0.5f, 0.0f, kBorder},
        {-0.5f, 0.5f, kBorder},
        {0.5f, 1.5f, kBorder},
        {std::nanf(""), 0.5f, kBorder},
    };
    for (const char* type : {"tovraBumpMap", "tovraFileTexture", "tovraNormalMap"}) {
        SCOPED_TRACE(type);
        const std::string name = std::string(type) + "1";
        make(type, name.c_str(), "grid");
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "(" << c.u << ", " << c.v << ")");
            expectNear(at(name, c.u, c.v), c.expected);
        }
    }
    const tovraFileTexture* file = nodeOf<tovraFileTexture>("tovraFileTexture1");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::string(file->imagePath.asChar()), (dir / "grid.png").string());
    EXPECT_EQ(file->imageWidth, 3u);
    EXPECT_EQ(file->imageHeight, 3u);
}

// The file texture also gives the alpha (1 off the image) and the colour as a vector.
TEST_F(ImagePreview, TheFileTextureGivesAlphaAndVector)
{
    make("tovraFileTexture", "tex", "grid");
    const struct {
        float u, v;
        Rgba8 pixel;
        bool inside;
    } cases[] = {
        {0.2f, 0.2f, kRed, true},
        {0.6f, 0.2f, kGreen, true},
        {0.2f, 0.6f, kBlue, true},
        {0.5f, 0.5f, kWhite, true},
        {1.5f, 0.5f, kWhite, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.u << ", " << c.v << ")");
        setPair("tex.uvCoord", c.u, c.v);
        const Vec expected = c.inside ? colourOf(c.pixel) : kBorder;
        expectNear(readTriple("tex.outVector"), expected);
        expectNear(readTriple("tex.outColor"), expected);
        EXPECT_NEAR(plugNamed("tex.outAlpha").asFloat(), c.inside ? c.pixel[3] * kByte : 1.0f, 1e-6f);
    }
}

// 8-bit picture formats are taken as sRGB unless the node names a space;
// other files as linear; "auto", in any case, takes the space the file's
// name carries.
TEST_F(ImagePreview, ColourSpaceOfTheFile)
{
    writeImage(dir / "mid.png", 1, 1, {{128, 128, 128, 255}});
    fs::copy_file(dir / "mid.png", dir / "upper.PNG");
    fs::copy_file(dir / "mid.png", dir / "mid_linear.png");
    writeFlat(dir / "half.exr", 0.5f);
    const float asRead = 128 * kByte;
    const float converted = srgbToLinearByte(128);
    ASSERT_GT(asRead - converted, 0.2f); // the two are told apart
    const struct {
        const char* file;
        const char* ext;
        const char* colorSpace;
        float expected;
    } cases[] = {
        {"mid", ".png", "", converted},
        {"upper", ".PNG", "", converted},
        {"mid", ".png", "linear", asRead},
        {"mid", ".png", "sRGB", converted},
        {"mid", ".png", "Auto", converted},
        {"mid_linear", ".png", "AUTO", asRead},
        {"half", ".exr", "", asRead},
        {"mid", ".png", "noSuchSpace", asRead}, // no conversion known: the pixels as read
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << c.ext << " in '" << c.colorSpace << "'");
        const std::string name = "tex" + std::to_string(n++);
        make("tovraFileTexture", name.c_str(), c.file, c.ext, c.colorSpace);
        const Vec colour = at(name, 0.5f, 0.5f);
        EXPECT_NEAR(colour[0], c.expected, 1.01f * kByte);
        EXPECT_NEAR(colour[2], c.expected, 1.01f * kByte);
    }
}

// The image is read once; a new name (or colour space) drops it and the next
// compute reads the file the inputs now name.
TEST_F(ImagePreview, AChangedFileIsReadAgainAndOnlyThen)
{
    writeImage(dir / "red.png", 1, 1, {kRed});
    writeImage(dir / "green.png", 1, 1, {kGreen});
    make("tovraFileTexture", "tex", "red");
    expectNear(at("tex", 0.5f, 0.5f), colourOf(kRed));

    // Overwritten in place: the node keeps the image it read.
    writeImage(dir / "red.png", 1, 1, {kBlue});
    expectNear(at("tex", 0.4f, 0.4f), colourOf(kRed));

    ASSERT_EQ(tovra_host::setAttribute("tex.file", "green"), MS::kSuccess);
    const tovraFileTexture* node = nodeOf<tovraFileTexture>("tex");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(std::string(node->imagePath.asChar()), "dirty");
    EXPECT_EQ(node->imageWidth, 0u);
    expectNear(at("tex", 0.5f, 0.5f), colourOf(kGreen));

    // A new colour space reads the file again too: now the overwritten red one.
    ASSERT_EQ(tovra_host::setAttribute("tex.file", "red"), MS::kSuccess);
    ASSERT_EQ(tovra_host::setAttribute("tex.colorSpace", "linear"), MS::kSuccess);
    expectNear(at("tex", 0.5f, 0.5f), colourOf(kBlue));
}

// A missing file marks the node "invalid" and shows the border colour until
// the file inputs change; empty inputs name nothing and set no marker.
TEST_F(ImagePreview, AMissingFileShowsTheBorderUntilTheNameChanges)
{
    make("tovraBumpMap", "bump", "nowhere");
    expectNear(at("bump", 0.5f, 0.5f), kBorder);
    const tovraBumpMap* node = nodeOf<tovraBumpMap>("bump");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(std::string(node->imagePath.asChar()), "invalid");
    expectNear(at("bump", 0.4f, 0.4f), kBorder);
    EXPECT_EQ(std::string(node->imagePath.asChar()), "invalid");

    ASSERT_EQ(tovra_host::setAttribute("bump.file", "grid"), MS::kSuccess);
    expectNear(at("bump", 0.5f, 0.5f), colourOf(kWhite));

    make("tovraNormalMap", "unnamed", "", "");
    ASSERT_EQ(tovra_host::setAttribute("unnamed.dir", ""), MS::kSuccess);
    expectNear(at("unnamed", 0.5f, 0.5f), kBorder);
    const tovraNormalMap* unnamed = nodeOf<tovraNormalMap>("unnamed");
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(std::string(unnamed->imagePath.asChar()), "");
}

// A file that is no image, and one whose header claims far more pixels than
// the image decode limit, give the border colour; the second is refused on
// its header with an error that names it.
TEST_F(ImagePreview, UnreadableAndOversizedFilesAreRefused)
{
    {
        std::ofstream junk(dir / "junk.png", std::ios::binary);
        junk << "not an image at all";
    }
    make("tovraFileTexture", "junk", "junk");
    expectNear(at("junk", 0.5f, 0.5f), kBorder);
    EXPECT_EQ(std::string(nodeOf<tovraFileTexture>("junk")->imagePath.asChar()), "invalid");

    ASSERT_TRUE(hostile_images::write((dir / "bomb.png").string(), hostile_images::png(100000, 100000)));
    ASSERT_LT(fs::file_size(dir / "bomb.png"), 200u);
    test_support::LogCapture log;
    make("tovraFileTexture", "bomb", "bomb");
    expectNear(at("bomb", 0.5f, 0.5f), kBorder);
    EXPECT_NEAR(plugNamed("bomb.outAlpha").asFloat(), 1.0f, 1e-6f);
    EXPECT_EQ(std::string(nodeOf<tovraFileTexture>("bomb")->imagePath.asChar()), "invalid");
    EXPECT_TRUE(log.has("bomb.png")) << log.all();
    EXPECT_TRUE(log.has("100000 x 100000")) << log.all();
}

// A relative name the host does not find is looked for beside the open scene.
TEST_F(ImagePreview, ARelativeNameIsFoundBesideTheOpenScene)
{
    fs::create_directories(dir / "scenes" / "maps");
    fs::copy_file(dir / "grid.png", dir / "scenes" / "maps" / "grid.png");
    const fs::path scene = dir / "scenes" / "shot.ma";
    std::ofstream(scene) << "//Maya ASCII\n";
    ASSERT_EQ(MGlobal::executeCommand(MString(("file -rename \"" + scene.string() + "\"").c_str())), MS::kSuccess);
    make("tovraFileTexture", "tex", "grid");
    ASSERT_EQ(tovra_host::setAttribute("tex.dir", "maps"), MS::kSuccess);
    expectNear(at("tex", 0.2f, 0.2f), colourOf(kRed));
    const tovraFileTexture* node = nodeOf<tovraFileTexture>("tex");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(fs::path(node->imagePath.asChar()), dir / "scenes" / "maps" / "grid.png");
}

// A failing read of an input comes before any loading: the image is not
// read and the output keeps what it held.
TEST_F(ImagePreview, AFailingInputReadLoadsNothing)
{
    make("tovraFileTexture", "tex", "grid");
    setPair("tex.uvCoord", 0.5f, 0.5f);
    tovra_host::injectFailure("MDataBlock::inputValue", MStatus::kFailure, 1000, 0, "uvCoord");
    testing::internal::CaptureStderr();
    expectNear(readTriple("tex.outColor"), {0.0f, 0.0f, 0.0f});
    testing::internal::GetCapturedStderr();
    const tovraFileTexture* node = nodeOf<tovraFileTexture>("tex");
    ASSERT_NE(node, nullptr);
    // As the naming inputs left it: to be named again, nothing read.
    EXPECT_EQ(std::string(node->imagePath.asChar()), "dirty");
    EXPECT_EQ(node->imageWidth, 0u);
    tovra_host::clearInjectedFailures();
    expectNear(readTriple("tex.outColor"), colourOf(kWhite));
}

// Only the colour (and for the file texture its alpha and vector) is
// answered; the channels of each with it.
TEST_F(ImagePreview, PlugsTheImageNodesAnswer)
{
    const struct {
        const char* type;
        const char* plug;
        int child; // -1: the plug itself
        bool answered;
    } cases[] = {
        {"tovraBumpMap", "outColor", 0, true},
        {"tovraBumpMap", "outNormal", -1, false},
        {"tovraNormalMap", "outColor", 2, true},
        {"tovraNormalMap", "outNormal", 1, false},
        {"tovraFileTexture", "outVector", 1, true},
        {"tovraFileTexture", "outAlpha", -1, true},
        {"tovraFileTexture", "outColorInv", -1, false},
        {"tovraFileTexture", "outR", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.plug);
        const MObject object = tovra_host::createNode(c.type);
        ASSERT_FALSE(object.isNull());
        MFnDependencyNode fn(object);
        auto* node = dynamic_cast<Node*>(fn.userNode());
        ASSERT_NE(node, nullptr);
        MPlug plug = fn.findPlug(MString(c.plug), true);
        if (c.child >= 0)
            plug = plug.child(unsigned(c.child));
        ASSERT_FALSE(plug.isNull());
        MDataBlock unused; // no data: an answered plug fails on its first read
        const MStatus status = node->compute(plug, unused);
        if (c.answered) {
            EXPECT_NE(status, MS::kUnknownParameter);
            EXPECT_NE(status, MS::kSuccess);
        } else {
            EXPECT_EQ(status, MS::kUnknownParameter);
        }
    }
}

} // namespace
} // namespace ox::tovra_maya::nodes
