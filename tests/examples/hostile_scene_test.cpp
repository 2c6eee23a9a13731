// Hostile scenes through the render command, in-process with the real
// solver: deep instancing, long transform chains, absurd resolutions, NaN,
// infinite and negative values in every numeric input of the usual nodes,
// image bombs, corrupt and missing images. Each scene is a small valid scene
// with one hostile change; every case must end with a clear message or a
// usable image:
//   - the exit code is 0, 1 or 3 (never a crash, and 2 only for usage);
//   - 1 or 3 print at least one "tovra-render:" line naming what is concerned;
//   - 1 writes nothing; 0 and 3 write a readable image without NaN or infinite
//     pixels, and 0 one that is not all black (the scene always has something
//     lit in view).

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <ox/string.h>

#include <tovra_sdk/tovra_sdk.h>

#include "../core/zip_archive_builder.h"
#include "fifo_files.h"
#include "hostile_image_files.h"
#include "command_test_support.h"
#include "render_command.h"

namespace {

namespace fs = std::filesystem;
namespace sdk = ox::tovra_sdk;
using ox::String;
using sdk::AttrType;

// ---- the base scene ------------------------------------------------------------

// A lit grey ball on a floor under an even sky, seen by a thin-lens camera at
// 32 x 32, one sample a pixel. Each node's block may take extra lines; more
// blocks may follow the node definitions.
struct Block {
    const char* name;
    const char* text;
};

const Block kBaseBlocks[] = {
    {"grey", "lambert grey:\n  .reflectance = rgba(0.5 0.5 0.5 1);\n"},
    {"ball", "sphere ball:\n  .radius = 0.5;\n"},
    {"ballXf", "xform ballXf:\n  .material = grey;\n"
               "  .steps[0].xform = mat4(1 0 0 0  0 1 0 0  0 0 1 0  0 0.5 0 1);\n  .children[0] = ball;\n"},
    {"floor", "mesh floor:\n  .polygons = vec4u[2]{0 1 2 2  0 2 3 3};\n"
              "  .steps[0].points = pos3f[4]{-3 0 -3  -3 0 3  3 0 3  3 0 -3};\n"},
    {"floorXf", "xform floorXf:\n  .material = grey;\n  .children[0] = floor;\n"},
    {"lamp", "pointLight lamp:\n  .intensity = 2000;\n"},
    {"lampXf", "xform lampXf:\n  .steps[0].xform = mat4(1 0 0 0  0 1 0 0  0 0 1 0  0.5 1.5 -1 1);\n"
               "  .children[0] = lamp;\n"},
    {"sky", "colorDome sky:\n  .luminance = 1000;\n  .zenith = rgba(1 1 1 1);\n  .horizon = rgba(1 1 1 1);\n"},
    {"sensor1", "sensor sensor1:\n  .size = vec2(36 24);\n"},
    {"lens1", "thinLens lens1:\n  .steps[0].focalLen = 50;\n  .steps[0].fStop = 8;\n  .steps[0].focusDist = 3;\n"},
    {"cam", "camera cam:\n  .lens = lens1;\n  .sensor = sensor1;\n  .resolution = vec2(32 32);\n  .ev = 12;\n"},
    {"camXf", "xform camXf:\n  .steps[0].xform = mat4(-1 0 0 0  0 -1 0 0  0 0 1 0  0 1 -3 1);\n"
              "  .children[0] = cam;\n"},
    {"root", "xform root:\n  .children[0] = ballXf;\n  .children[1] = floorXf;\n  .children[2] = camXf;\n"
             "  .children[3] = lampXf;\n"},
    {"beauty", "beautyPass beauty:\n  .solver = \"orvane\";\n  .samplesLimit = 0.001;\n  .saveImage = -1;\n"},
    {"settings1", "settings settings1:\n  .camera = cam;\n  .beautyPass = beauty;\n  .environment = sky;\n"},
    {"state1", "state state1:\n  .world = root;\n  .settings = settings1;\n"},
    {"global", "global global:\n  .states[0] = state1;\n"},
};

// One hostile change: lines added to named blocks, and blocks of its own.
struct Change {
    std::map<std::string, std::string> lines;
    std::string blocks;
};

std::string sceneText(const Change& change)
{
    std::string text = "# tovra scene\n# version: 20241014\n\n";
    text += change.blocks;
    for (const Block& b : kBaseBlocks) {
        text += b.text;
        const auto extra = change.lines.find(b.name);
        if (extra != change.lines.end())
            text += extra->second;
    }
    return text;
}

// ---- the contract --------------------------------------------------------------

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

struct ImageCheck {
    bool readable = false;
    bool finite = true;
    bool lit = false;
};

ImageCheck checkImage(const std::string& path)
{
    ImageCheck c;
    auto file = OIIO::ImageInput::open(path);
    if (!file)
        return c;
    const OIIO::ImageSpec spec = file->spec();
    std::vector<float> pixels(size_t(spec.width) * size_t(spec.height) * size_t(spec.nchannels));
    c.readable = spec.width > 0 && spec.height > 0 && file->read_image(0, 0, 0, -1, OIIO::TypeDesc::FLOAT,
                                                                        pixels.data());
    file->close();
    for (size_t i = 0; c.readable && i < pixels.size(); ++i) {
        const int channel = int(i % size_t(spec.nchannels));
        if (!std::isfinite(pixels[i]))
            c.finite = false;
        else if (channel < 3 && pixels[i] > 0)
            c.lit = true;
    }
    return c;
}

bool hasCommandLine(const std::string& err)
{
    return err.rfind("tovra-render:", 0) == 0 || err.find("\ntovra-render:") != std::string::npos;
}

// `concerned`: names of which a failure's message must mention one (a node,
// a file); empty when any message will do.
void expectContract(const Outcome& o, const std::string& image, const std::vector<std::string>& concerned)
{
    SCOPED_TRACE("exit " + std::to_string(o.code) + "; stderr:\n" + o.err);
    ASSERT_TRUE(o.code == 0 || o.code == 1 || o.code == 3) << "the command must end with 0, 1 or 3";
    if (o.code != 0) {
        EXPECT_TRUE(hasCommandLine(o.err)) << "a failure says why";
        if (!concerned.empty()) {
            bool named = false;
            for (const std::string& name : concerned)
                named = named || o.err.find(name) != std::string::npos;
            EXPECT_TRUE(named) << "the message names " << concerned.front();
        }
    }
    if (o.code == 1) {
        EXPECT_FALSE(fs::exists(image)) << "a failed render writes nothing";
        return;
    }
    const ImageCheck c = checkImage(image);
    ASSERT_TRUE(c.readable) << "the image " << image << " is written and readable";
    EXPECT_TRUE(c.finite) << "no NaN or infinite pixel";
    if (o.code == 0) {
        EXPECT_TRUE(c.lit) << "a success is not an all-black image";
    }
}

// ---- running the command -------------------------------------------------------

class HostileScene : public command_test::CommandTest {
protected:
    // Renders the scene text with the command at one sample a pixel, a 20 s
    // time limit and two threads, into a fresh EXR. A command still running
    // after minutes is asked to stop and then to abort, so a hang ends as a
    // failed case (exit 130) instead of blocking the run.
    Outcome render(const std::string& text, const std::string& image)
    {
        const std::string scene = (dir / "scene.kfa").string();
        {
            std::ofstream file(scene, std::ios::trunc);
            file << text;
        }
        return renderFile(scene, image);
    }

    // The same for a scene file already written.
    Outcome renderFile(const std::string& scene, const std::string& image)
    {
        fs::remove(image);
        std::vector<std::string> args = {"tovra-render", scene, "-o", image, "--spp", "1", "--time", "20",
                                         "--threads", "2"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());

        Outcome o;
        std::ostringstream out;
        std::ostringstream err;
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::thread command([&] {
            const int code = tovra_render::renderCommand(int(argv.size()), argv.data(), out, err);
            std::lock_guard<std::mutex> lock(mutex);
            o.code = code;
            done = true;
            ended.notify_all();
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            for (int request = 0; request < 2; ++request) {
                if (ended.wait_for(lock, std::chrono::minutes(request == 0 ? 4 : 1), [&] { return done; }))
                    break;
                tovra_render::requestStop();
            }
        }
        command.join();
        o.out = out.str();
        o.err = err.str();
        return o;
    }

    std::string image() const { return (dir / "out.exr").string(); }

};

// ---- the base scene itself -----------------------------------------------------

TEST_F(HostileScene, BaseSceneRendersALitImage)
{
    const Outcome o = render(sceneText({}), image());
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(o.err.empty()) << o.err;
    expectContract(o, image(), {});
}

// ---- structure: instancing, transform chains, resolution ------------------------

// `levels` transforms, each holding the next level twice (two transforms,
// moved apart, sharing it as their child); the last level holds the ball:
// 2^levels balls from a scene of a few kilobytes.
Change sharedLevels(int levels)
{
    Change c;
    const auto level = [](int i) { return "lvl" + std::to_string(i); };
    for (int i = 0; i < levels; ++i) {
        const std::string next = i + 1 < levels ? level(i + 1) : std::string("ball");
        c.blocks += "xform " + level(i) + ":\n  .children[0] = " + level(i) + "a;\n  .children[1] = " + level(i) +
                    "b;\n";
        for (const char* side : {"a", "b"})
            c.blocks += "xform " + level(i) + side + ":\n  .steps[0].xform = mat4(1 0 0 0  0 1 0 0  0 0 1 0  " +
                        (side[0] == 'a' ? "-0.01" : "0.01") + " 0 0 1);\n  .children[0] = " + next + ";\n";
    }
    c.lines["root"] = "  .children[4] = lvl0;\n";
    c.blocks.insert(c.blocks.find('\n') + 1, "  .material = grey;\n");
    return c;
}

// `levels` instancers, each placing two copies of the next; the last places
// the ball.
Change nestedInstancing(int levels)
{
    Change c;
    for (int i = 0; i < levels; ++i) {
        c.blocks += "instancer inst" + std::to_string(i) + ":\n";
        c.blocks += "  .steps[0].instances = mat4f[2]{1 0 0 0  0 1 0 0  0 0 1 0  -0.01 0 0 1"
                    "  1 0 0 0  0 1 0 0  0 0 1 0  0.01 0 0 1};\n";
        c.blocks += "  .children[0] = " + (i + 1 < levels ? "inst" + std::to_string(i + 1) : std::string("ball")) +
                    ";\n";
    }
    c.lines["root"] = "  .children[4] = inst0;\n";
    c.blocks.insert(c.blocks.find('\n') + 1, "  .material = grey;\n");
    return c;
}

// `count` transforms, each the only child of the one before; the last holds
// the ball.
Change transformChain(int count)
{
    Change c;
    for (int i = 0; i < count; ++i)
        c.blocks += "xform chain" + std::to_string(i) + ":\n  .children[0] = " +
                    (i + 1 < count ? "chain" + std::to_string(i + 1) : std::string("ball")) + ";\n";
    c.lines["root"] = "  .children[4] = chain0;\n";
    c.blocks.insert(c.blocks.find('\n') + 1, "  .material = grey;\n");
    return c;
}

Change cameraResolution(const char* value)
{
    Change c;
    c.lines["cam"] = std::string("  .resolution = ") + value + ";\n";
    return c;
}

struct StructureCase {
    const char* name;
    Change change;
    std::vector<std::string> concerned;
};

class HostileStructure : public HostileScene, public ::testing::WithParamInterface<int> {};

const std::vector<StructureCase>& structureCases()
{
    static const std::vector<StructureCase> cases = {
        {"SharedLevels20Deep", sharedLevels(20), {}},
        {"SharedLevels30Deep", sharedLevels(30), {}},
        {"Instancers20Deep", nestedInstancing(20), {}},
        {"Instancers30Deep", nestedInstancing(30), {}},
        {"TransformChain5000", transformChain(5000), {}},
        {"ResolutionHuge", cameraResolution("vec2(1e12 1e12)"), {"'cam'"}},
        {"ResolutionNegative", cameraResolution("vec2(-5 -5)"), {"'cam'"}},
        {"ResolutionNaN", cameraResolution("vec2(nan nan)"), {"'cam'"}},
    };
    return cases;
}

TEST_P(HostileStructure, EndsWithAMessageOrAnImage)
{
    const StructureCase& c = structureCases()[size_t(GetParam())];
    expectContract(render(sceneText(c.change), image()), image(), c.concerned);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileStructure, ::testing::Range(0, int(structureCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(structureCases()[size_t(info.param)].name);
                         });

// ---- every numeric input of the base scene's nodes ----------------------------

// An input of the node to spoil: its path in scene text and its type.
struct NumericInput {
    std::string path;
    AttrType type;
};

bool spoilable(AttrType t)
{
    return t == AttrType::Real || t == AttrType::Int || t == AttrType::UInt || t == AttrType::Vec2 ||
           t == AttrType::Vec3 || t == AttrType::Vec4 || t == AttrType::Pos2 || t == AttrType::Pos3 ||
           t == AttrType::Rgba;
}

// The numeric inputs under `input` (itself, an object's members, the present
// elements of an object array), as the definitions give them.
void collectNumeric(const sdk::Input& input, const std::string& path, std::vector<NumericInput>& found)
{
    if (input.isObjectArray()) {
        for (ox::u64 i = 0; i < input.inputCount(); ++i)
            collectNumeric(input.input(i), path + "[" + std::to_string(i) + "]", found);
        return;
    }
    if (input.isObject()) {
        for (ox::u64 i = 0; i < input.inputCount(); ++i) {
            const sdk::Input member = input.input(i);
            collectNumeric(member, path + "." + member.name().buf(), found);
        }
        return;
    }
    if (!input.isArray() && spoilable(input.type()))
        found.push_back({path, input.type()});
}

// The node's numeric inputs in the base scene, read through the SDK.
std::vector<NumericInput> numericInputs(const std::string& nodeName, const fs::path& dir)
{
    const std::string path = (dir / "base.kfa").string();
    {
        std::ofstream file(path, std::ios::trunc);
        file << sceneText({});
    }
    sdk::Scene scene;
    std::vector<NumericInput> found;
    if (!scene.loadDefs(String()) || !scene.read(String(path.c_str())))
        return found;
    const sdk::Node node = scene.findNode(String(nodeName.c_str()));
    if (!node)
        return found;
    for (ox::u64 i = 0; i < node.inputCount(); ++i) {
        const sdk::Input input = node.input(i);
        collectNumeric(input, std::string(".") + input.name().buf(), found);
    }
    return found;
}

// The hostile values of a type, as scene text: NaN, infinity and -1 (for a
// colour in one component).
std::vector<std::string> hostileValues(AttrType t)
{
    const auto vector = [](const char* kind, int n) {
        std::vector<std::string> v;
        for (const char* x : {"nan", "inf", "-1"}) {
            std::string s = std::string(kind) + "(";
            for (int i = 0; i < n; ++i)
                s += std::string(i ? " " : "") + x;
            v.push_back(s + ")");
        }
        return v;
    };
    switch (t) {
    case AttrType::Real:
        return {"0nanf", "0inff", "-1.0"};
    case AttrType::Int:
    case AttrType::UInt:
        return {"-1"};
    case AttrType::Vec2:
        return vector("vec2", 2);
    case AttrType::Vec3:
        return vector("vec3", 3);
    case AttrType::Vec4:
        return vector("vec4", 4);
    case AttrType::Pos2:
        return vector("pos2", 2);
    case AttrType::Pos3:
        return vector("pos3", 3);
    case AttrType::Rgba:
        return {"rgba(nan 0.5 0.5 1)", "rgba(inf 0.5 0.5 1)", "rgba(-1 0.5 0.5 1)"};
    default:
        return {};
    }
}

// The nodes whose inputs are spoiled: a light, a material, the camera and its
// lens and sensor, a shape and the dome.
const char* const kSpoiledNodes[] = {"lamp", "grey", "cam", "lens1", "sensor1", "ball", "sky"};

class HostileInputs : public HostileScene, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostileInputs, EveryNumericInputEndsWithAMessageOrAnImage)
{
    const std::string node = GetParam();
    const std::vector<NumericInput> inputs = numericInputs(node, dir);
    ASSERT_FALSE(inputs.empty()) << "the base scene has node '" << node << "' with numeric inputs";
    int cases = 0;
    for (const NumericInput& input : inputs)
        cases += int(hostileValues(input.type).size());
    RecordProperty("cases", cases);
    for (const NumericInput& input : inputs) {
        for (const std::string& value : hostileValues(input.type)) {
            const std::string line = "  " + input.path + " = " + value + ";\n";
            SCOPED_TRACE(node + line);
            Change c;
            c.lines[node] = line;
            expectContract(render(sceneText(c), image()), image(), {"'" + node + "'"});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Nodes, HostileInputs, ::testing::ValuesIn(kSpoiledNodes),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// ---- image files: bombs, truncated, missing ------------------------------------

// A small real image in the format of the path's extension, cut to `keep`
// of its bytes when nonzero.
bool writeSmallImage(const std::string& path, size_t keep)
{
    {
        auto file = OIIO::ImageOutput::create(path);
        if (!file)
            return false;
        const OIIO::ImageSpec spec(16, 16, 3, OIIO::TypeDesc::UINT8);
        std::vector<unsigned char> pixels(16 * 16 * 3);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 37);
        if (!file->open(path, spec) || !file->write_image(OIIO::TypeDesc::UINT8, pixels.data()) || !file->close())
            return false;
    }
    if (keep != 0) {
        std::error_code ec;
        fs::resize_file(path, std::min<size_t>(keep, fs::file_size(path)), ec);
        return !ec;
    }
    return true;
}

enum class ImageUse { Texture, Dome };
enum class ImageFault { Bomb, Truncated, Missing, Fifo };

struct ImageCase {
    const char* name;
    ImageUse use;
    ImageFault fault;
    const char* ext; // of the file, with its dot
};

const ImageCase kImageCases[] = {
    {"TextureBombPng", ImageUse::Texture, ImageFault::Bomb, ".png"},
    {"TextureBombHdr", ImageUse::Texture, ImageFault::Bomb, ".hdr"},
    {"TextureBombTiff", ImageUse::Texture, ImageFault::Bomb, ".tif"},
    {"DomeBombPng", ImageUse::Dome, ImageFault::Bomb, ".png"},
    {"DomeBombHdr", ImageUse::Dome, ImageFault::Bomb, ".hdr"},
    {"DomeBombTiff", ImageUse::Dome, ImageFault::Bomb, ".tif"},
    // Truncated TIFFs: OpenImageIO's PNG reader leaks its error text when
    // libpng stops a read, which the leak checker of the sanitizer tree reports.
    {"TextureTruncated", ImageUse::Texture, ImageFault::Truncated, ".tif"},
    {"DomeTruncated", ImageUse::Dome, ImageFault::Truncated, ".tif"},
    {"TextureMissing", ImageUse::Texture, ImageFault::Missing, ".png"},
    {"DomeMissing", ImageUse::Dome, ImageFault::Missing, ".png"},
    // Refused before the image library's open could wait for a writer.
    {"TextureFifo", ImageUse::Texture, ImageFault::Fifo, ".png"},
    {"DomeFifo", ImageUse::Dome, ImageFault::Fifo, ".hdr"},
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class HostileImages : public HostileScene, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(HostileImages, EndWithAMessageOrAnImage)
{
    const ImageCase& c = GetParam();
    const std::string file = std::string("picture") + c.ext;
    const std::string path = (dir / file).string();
    std::optional<fifo_files::WatchedFifo> fifo;
    switch (c.fault) {
    case ImageFault::Bomb:
        for (const hostile_images::Kind& kind : hostile_images::kinds())
            if (std::string(kind.ext) == c.ext) {
                ASSERT_TRUE(hostile_images::write(path, kind.make(100000, 100000)));
            }
        ASSERT_TRUE(fs::exists(path));
        break;
    case ImageFault::Truncated:
        ASSERT_TRUE(writeSmallImage(path, 60));
        break;
    case ImageFault::Missing:
        break;
    case ImageFault::Fifo:
        fifo.emplace(path);
        ASSERT_TRUE(fifo->made());
        break;
    }

    Change change;
    const std::string where =
        "  .dir = \"" + dir.string() + "\";\n  .file = \"picture\";\n  .ext = \"" + c.ext + "\";\n";
    if (c.use == ImageUse::Texture) {
        change.blocks = "fileTexture picture:\n" + where;
        change.lines["grey"] = "  .reflectance |= picture.outColor;\n";
    } else {
        change.blocks = "imageDome picture:\n" + where + "  .luminance = 1000;\n";
        change.lines["settings1"] = "  .environment = picture;\n";
    }
    // The lamp still lights the ball, so a render that leaves the picture out
    // is not black; it must say so.
    const Outcome o = render(sceneText(change), image());
    expectContract(o, image(), {"picture"});
    EXPECT_NE(o.code, 0) << "an image that cannot be used is reported; stderr:\n" << o.err;
    if (fifo) {
        EXPECT_NE(o.err.find("is not a regular file"), std::string::npos) << o.err;
        EXPECT_EQ(fifo->opens(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileImages, ::testing::ValuesIn(kImageCases),
                         [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

// ---- archives ----------------------------------------------------------------------

// A scene archive that also holds files meant for the folder it lies in (one
// of them under a folder that is a link there) renders with its own texture,
// and leaves that folder, and where the link leads, as they were.
// A mesh without polygons has nothing to render: it is left out with a word,
// as the host leaves it out, and the rest of the scene renders.
TEST_F(HostileScene, AMeshWithoutPolygonsIsSkippedWithAMessage)
{
    Change change;
    change.blocks = "mesh empty:\n  .polygons = vec4u[0]{};\n  .steps[0].points = pos3f[0]{};\n"
                    "xform emptyXf:\n  .children[0] = empty;\n";
    change.lines["root"] = "  .children[4] = emptyXf;\n";
    const Outcome o = render(sceneText(change), image());
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.err.find("tovra-render: warning: Skipping mesh 'empty': it has no polygons."), std::string::npos)
        << o.err;
    expectContract(o, image(), {});
}

// A colour space's name inside a word of the image's name ("raw" in
// "drawing", "default" in "mydefault") names none, and a whole word naming a
// space the writer cannot convert to is not taken: each image is rendered
// and written, without a word.
TEST_F(HostileScene, AnImageNamedWithASpaceInsideAWordIsWritten)
{
    for (const char* name : {"drawing.png", "mydefault.exr", "draw_raw.png", "DEFAULT-shot.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        const Outcome o = render(sceneText({}), path);
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_TRUE(o.err.empty()) << o.err;
        expectContract(o, path, {});
    }
}

TEST_F(HostileScene, ArchiveRendersAndLeavesItsFolderAlone)
{
    const fs::path job = dir / "job";
    fs::create_directories(job);
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", job / "sub");
    {
        std::ofstream(job / "important.txt") << "mine";
    }
    ::chmod((job / "important.txt").c_str(), 0600);
    const std::string picture = (dir / "picture.png").string();
    ASSERT_TRUE(writeSmallImage(picture, 0));
    std::string pixels;
    {
        std::ifstream in(picture, std::ios::binary);
        pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::remove(picture);

    // The texture names its file alone: it is found only in the archive.
    Change change;
    change.blocks = "fileTexture picture:\n  .file = \"picture\";\n  .ext = \".png\";\n";
    change.lines["grey"] = "  .reflectance |= picture.outColor;\n";
    const std::string archive = (job / "scene.kfz").string();
    ASSERT_TRUE(zip_test_support::writeArchive(archive,
                                               {{"scene.kfx", sceneText(change)},
                                                {"res/picture.png", pixels},
                                                {"important.txt", "theirs"},
                                                {".bashrc", "theirs"},
                                                {"sub/deeper/new.txt", "theirs"}},
                                               (dir / "staging").string()));
    fs::remove_all(dir / "staging");
    const std::vector<std::string> before = zip_test_support::treeOf(job.string());

    const Outcome o = renderFile(archive, image());
    expectContract(o, image(), {"picture"});
    EXPECT_EQ(o.code, 0) << "the archive's texture is found; stderr:\n" << o.err;
    EXPECT_EQ(zip_test_support::treeOf(job.string()), before);
    EXPECT_TRUE(zip_test_support::treeOf((dir / "elsewhere").string()).empty());
    std::ifstream mine(job / "important.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mine), std::istreambuf_iterator<char>()), "mine");
    EXPECT_EQ(fs::status(job / "important.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

} // namespace
