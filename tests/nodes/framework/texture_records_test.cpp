// The texture family's records: what each binds and in which order, what a
// fresh record holds, and what Prep derives (projection and space kinds,
// Voronoi kinds, dimension bytes, colour-blend layers, colour-ramp stops,
// bitmap pixel arrays), including that a second Prep starts afresh.

#include "nodes_test_support.h"

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "framework/texture_records.h"

// The Free of one family type, called directly.
extern "C" bool voronoiFree(ox::nodes::INode* node, void** userData);

namespace nodes_test {
namespace {

namespace n = ox::nodes;
using Names = std::vector<std::string>;

// std::apply unpacks the tuple that bindings() returns, and the comma fold calls one() from left
// to right, so the names come out in tuple order. BindInTheDocumentedOrder rests on that order.
template <class R>
Names bindingNames(R& record)
{
    Names names;
    std::apply(
        [&](auto&... b) {
            const auto one = [&](auto& binding) {
                // Outputs carry outputName and inputs carry inputName, so the choice has to be
                // made at compile time. In this generic lambda the branch not taken is never
                // instantiated, and the member it names need not exist.
                if constexpr (n::isOutputBinding<decltype(binding)>)
                    names.emplace_back(binding.outputName.buf());
                else
                    names.emplace_back(binding.inputName.buf());
            };
            (one(b), ...);
        },
        record.bindings());
    return names;
}

// Every binding of a fresh record is unbound, constant and not a uvCoord.
template <class R>
void expectFresh(R& record)
{
    // The checks are non-fatal, so one wrong binding does not hide the ones after it, and each
    // message carries the binding's own name. Outputs have just their pointer checked, because the
    // constant and uvCoord flags belong to inputs.
    std::apply(
        [&](auto&... b) {
            const auto one = [&](auto& binding) {
                if constexpr (n::isOutputBinding<decltype(binding)>) {
                    EXPECT_EQ(binding.output, nullptr) << binding.outputName.buf();
                } else {
                    EXPECT_EQ(binding.input, nullptr) << binding.inputName.buf();
                    EXPECT_EQ(binding.isConstant, 1) << binding.inputName.buf();
                    EXPECT_EQ(binding.isUvCoord, 0) << binding.inputName.buf();
                }
            };
            (one(b), ...);
        },
        record.bindings());
}

// The left list is taken by value, so appending to it leaves shared constants such as kTexture as
// they were. Names is a std::vector, which means argument-dependent lookup searches std and not
// this namespace. The operator is found because its callers sit in the same namespace.
Names operator+(Names a, const Names& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// These 17 names open the list of each record that derives from the plain texture. The three
// constants build on one another and are initialised in the order they are written, so kTexture
// has to stay above kTexture3d, and that above kFileTexture.
const Names kTexture = {"uvCoord", "outColor", "outColorInv", "outAlpha", "outAlphaInv", "outAverage",
                        "outAverageInv", "outMin", "outMax", "outR", "outG", "outB", "outA", "outRInv",
                        "outGInv", "outBInv", "outAInv"};
const Names kTexture3d = kTexture + Names{"projection", "space", "xform"};
// 17 plain names, 3 for the 3D placement and 19 of its own make 39. The bump, normal and
// displacement records continue from here, so a name inserted in this list shifts their expected
// order too.
const Names kFileTexture = kTexture3d + Names{"invert", "colorSpace", "interpolation", "orientation", "variation",
                                              "strictAlpha", "borderColor", "dir", "file", "ext", "outVector",
                                              "outVectorInv", "outRes", "outAspect", "outDir", "outFile", "outExt",
                                              "outPath", "outColorSpace"};

// Checks the untouched record first and then returns its names, so each line of the order test
// also covers the fresh state. A failed freshness check is reported without stopping the name
// comparison.
template <class R>
Names namesOfFresh()
{
    auto record = std::make_unique<R>();
    expectFresh(*record);
    return bindingNames(*record);
}

// Comparing whole vectors catches a missing, extra, repeated or swapped binding alike. The
// parentheses around the expected value are needed because the preprocessor would otherwise split
// the macro arguments at the commas inside the braces.
TEST(TextureRecords, BindInTheDocumentedOrder)
{
    EXPECT_EQ(namesOfFresh<n::Texture3dRecord>(), (kTexture3d));
    EXPECT_EQ(namesOfFresh<n::FileTextureRecord>(), (kFileTexture));
    EXPECT_EQ(namesOfFresh<n::BumpMapRecord>(),
              (kFileTexture + Names{"map", "normal", "tangentFrame", "strength", "outNormal"}));
    EXPECT_EQ(namesOfFresh<n::NormalMapRecord>(),
              (kFileTexture + Names{"map", "normal", "tangentFrame", "strength", "flipRed", "flipGreen",
                                   "fullRangeBlue", "outNormal"}));
    EXPECT_EQ(namesOfFresh<n::DisplacementMapRecord>(),
              (kFileTexture +
                  Names{"map", "tangentFrame", "height", "offset", "mode", "outNormal", "outDisplacement"}));
    EXPECT_EQ(namesOfFresh<n::CheckerRecord>(), (kTexture3d + Names{"color1", "color2", "invert", "blur"}));
    EXPECT_EQ(namesOfFresh<n::GridRecord>(),
              (kTexture3d + Names{"color", "background", "count", "thickness", "invert"}));
    EXPECT_EQ(namesOfFresh<n::NoiseRecord>(),
              (kTexture3d + Names{"scale", "octaves", "amplitude", "lacunarity", "persistence", "range", "offset",
                                 "outValue", "outVector", "outVectorInv"}));
    // outColor, outColorInv, outAlpha and outAlphaInv appear twice in this list, once from
    // kTexture and once at the end. The record binds them again under the same names, and both
    // places count in the order. Scratches do the same.
    EXPECT_EQ(namesOfFresh<n::FlakesRecord>(),
              (kTexture3d + Names{"dimension", "size", "density", "variation", "deviation", "tangentFrame",
                                 "outNormal", "outColor", "outColorInv", "outAlpha", "outAlphaInv"}));
    EXPECT_EQ(namesOfFresh<n::ScratchesRecord>(),
              (kTexture3d + Names{"dimension", "scale", "width", "depth", "anisotropy", "rotation", "tangentFrame",
                                 "outNormal", "outColor", "outColorInv", "outAlpha", "outAlphaInv"}));
    EXPECT_EQ(namesOfFresh<n::ThicknessMapRecord>(), (kTexture3d + Names{"map", "min", "max", "outThickness"}));
    EXPECT_EQ(namesOfFresh<n::TriplanarRecord>(),
              (kTexture3d + Names{"xAxis", "yAxis", "zAxis", "blend", "outVector", "outVectorInv"}));
    EXPECT_EQ(namesOfFresh<n::VoronoiRecord>(),
              (kTexture3d + Names{"dimension", "mode", "scale", "jitter", "smoothness", "deviation", "chromatic",
                                 "invert", "saturation", "brightness", "contrast", "min", "max", "tangentFrame",
                                 "outNormal", "outValue", "outVector", "outVectorInv"}));
    EXPECT_EQ(namesOfFresh<n::ColorBlendRecord>(), (kTexture + Names{"outVector", "outVectorInv"}));
    EXPECT_EQ(namesOfFresh<n::ColorRampRecord>(), (kTexture + Names{"value"}));
    EXPECT_EQ(namesOfFresh<n::RgbXformRecord>(),
              (kTexture + Names{"map", "hue", "saturation", "brightness", "contrast", "invert", "min", "max",
                               "outVector", "outVectorInv"}));
    // uvCoord is the first name of kTexture and turns up again right after it, because the record
    // has a second binding, ownUvCoord, of the same name. TexformBindingsShareTheUvCoordInput
    // checks that the two meet at one input.
    EXPECT_EQ(namesOfFresh<n::TexformRecord>(),
              (kTexture + Names{"uvCoord", "mirrorU", "mirrorV", "wrapU", "wrapV", "stagger", "autoAspect", "repeat",
                               "offset", "rotate", "mode", "center", "flipU", "flipV", "outU", "outV", "outUV"}));
    EXPECT_EQ(namesOfFresh<n::MayaTexformRecord>(),
              (kTexture + Names{"uvCoord", "coverage", "translateFrame", "rotateFrame", "mirrorU", "mirrorV", "wrapU",
                               "wrapV", "stagger", "repeat", "offset", "rotate", "flipU", "flipV", "outU", "outV",
                               "outUV"}));
    // This list does not start from kTexture. It has 21 names of its own in a different order,
    // with outMin and outMax ahead of outAverage, so a change to the common texture outputs does
    // not carry over to it.
    EXPECT_EQ(namesOfFresh<n::BitmapTextureRecord>(),
              (Names{"uvCoord", "colorSpace", "interpolation", "borderColor", "xRes", "yRes", "ldrRgb", "ldrRgba",
                     "hdrRgb", "hdrRgba", "outColor", "outColorInv", "outVector", "outVectorInv", "outAlpha",
                     "outAlphaInv", "outRes", "outMin", "outMax", "outAverage", "outAverageInv"}));
}

// These are the values before any Prep has run. Later tests choose inputs whose derived values
// differ from them, so that a Prep that does nothing cannot pass unnoticed.
TEST(TextureRecords, FreshRecordsHoldTheirConstructionValues)
{
    n::FileTextureRecord file;
    EXPECT_EQ(file.projectionKind, 0);
    EXPECT_EQ(file.spaceKind, 0);
    const n::FileTextureSettings& s = file.settings;
    EXPECT_EQ(s.loaded, 0);
    // The name, the flag and the resolved name have to agree from the start: "auto" goes with
    // isAuto 1 and a resolved "auto", while the scene's colour space is still empty. The same
    // pairing holds below for "none" with 0 and "useExif" with 1.
    EXPECT_TRUE(s.colorSpace == "auto");
    EXPECT_EQ(s.isAuto, 1);
    EXPECT_TRUE(s.resolvedColorSpace == "auto");
    EXPECT_TRUE(s.sceneColorSpace.isEmpty());
    EXPECT_TRUE(s.interpolationName == "none");
    EXPECT_EQ(s.interpolation, 0);
    EXPECT_EQ(s.alphaChannel, -1);
    EXPECT_TRUE(s.orientationName == "useExif");
    EXPECT_EQ(s.orientation, 1);
    EXPECT_EQ(file.pixels, nullptr);
    EXPECT_FALSE(file.toLinear);

    n::BumpMapRecord bump;
    // Exact comparison is sound here because 0 and 1 have exact double representations. The
    // streamed index tells which of the seven entries differs.
    const double expected[7] = {0, 0, 1, 1, 0, 0, 1};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(bump.derived[i], expected[i]) << i;

    // Each temporary record lives until the end of its full expression, long enough for the macro
    // to read the member.
    EXPECT_EQ(n::DisplacementMapRecord().enabled, 1);
    EXPECT_EQ(n::VoronoiRecord().modeKind, 0);
    EXPECT_EQ(n::VoronoiRecord().dimensionKind, 0);
    EXPECT_TRUE(n::ColorBlendRecord().layers.empty());
    EXPECT_TRUE(n::ColorRampRecord().stops.empty());
    EXPECT_EQ(n::BitmapTextureRecord().image, nullptr);
}

// A pixel buffer a record holds goes with the record.
TEST(TextureRecords, DestructionReleasesSharedPixelBuffers)
{
    auto* buffer = new ox::tovra::PixelBuffer();
    ASSERT_TRUE(buffer->allocate(ox::tovra::PixelBuffer::packResolution(2, 2), ox::tovra::PixelRgbFloat));
    ox::tovra::PixelBuffer* keep = nullptr;
    // The test takes a reference of its own, so the buffer is still there to be read after the
    // record has gone. Without it the count could not be inspected after the scope below.
    ox::tovra::PixelBuffer::share(keep, buffer);
    {
        n::FileTextureRecord record;
        ox::tovra::PixelBuffer::share(record.pixels, buffer);
        // One reference is held by keep and one by record.pixels, which also shows that a newly
        // made buffer starts at 0 and does not count its creator. Leaving the scope destroys the
        // record and has to bring the count back to 1.
        EXPECT_EQ(buffer->refCount.load(), 2);
    }
    EXPECT_EQ(buffer->refCount.load(), 1);
    // Gives back the last reference, so buffer must not be used after this.
    ox::tovra::PixelBuffer::release(keep);
}

// The 18 node types that can be created by name. The order test covers 19 records, because
// Texture3dRecord is tested there as a base and has no entry here.
const char* const kFamily[] = {"fileTexture", "bumpMap", "normalMap", "displacementMap", "checker",  "grid",
                               "noise",       "flakes",  "scratches", "thicknessMap",    "triplanar", "voronoi",
                               "colorBlend",  "colorRamp", "rgbXform", "texform",        "mayaTexform",
                               "bitmapTexture"};

TEST(TextureRecords, EveryTypeCreatesAndPrepsQuietly)
{
    for (const char* type : kFamily) {
        // The capture is declared before the node, so it also sees what creation logs, and it
        // outlives the node. A new one for each type keeps one type's messages from being blamed
        // on the next.
        LogCapture log;
        NodeScope node(type);
        ASSERT_TRUE(node.node) << type;
        EXPECT_NE(node.node.data(), nullptr) << type;
        EXPECT_TRUE(node.prep()) << type;
        // The second Prep runs with no input changed and meets the state the first one left in the
        // record. It must succeed just as quietly.
        EXPECT_TRUE(node.prep()) << type;
        EXPECT_TRUE(log.errors().empty()) << type << ": " << (log.errors().empty() ? "" : log.errors()[0]);
        EXPECT_TRUE(log.warnings().empty()) << type << ": " << (log.warnings().empty() ? "" : log.warnings()[0]);
    }
}

// The procedures the scene bound are this library's: Free empties the slot,
// and a Free on an empty slot is harmless.
TEST(TextureRecords, FreeEmptiesTheSlot)
{
    // The slot is a void pointer, as the scene keeps it, so Free has to restore the record type
    // itself before destroying it. The node argument is null in both calls, which means Free may
    // not depend on a node.
    void* slot = new n::VoronoiRecord();
    EXPECT_TRUE(voronoiFree(nullptr, &slot));
    EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(voronoiFree(nullptr, &slot));
    EXPECT_EQ(slot, nullptr);
}

// The cast from void* is unchecked. R has to be the record type of the node or a base that begins
// at the same address. The tests below rely on the latter when they read a bumpMap node as
// Texture3dRecord or FileTextureRecord.
template <class R>
const R* recordOf(NodeScope& node)
{
    return static_cast<const R*>(node.node.data());
}

// Unrecognised and empty names fall back differently: projection goes to 0, the kind of "surface",
// but space goes to 1, the kind of "uniform", and not to the 0 of "object" that a fresh record
// holds.
TEST(TextureRecords, PrepSetsProjectionAndSpaceKindsWithoutCase)
{
    struct Case {
        const char* projection;
        int projectionKind;
        const char* space;
        int spaceKind;
    } cases[] = {
        {"surface", 0, "object", 0},     {"cubic", 1, "uniform", 1},  {"PLANAR", 2, "World", 2},
        {"Spherical", 3, "OBJECT", 0},   {"cylindrical", 4, "world", 2}, {"unknown", 0, "elsewhere", 1},
        {"", 0, "", 1},
    };
    NodeScope node("noise");
    // The pointer is fetched once and read after each Prep, so the test also requires Prep to
    // update the record in place. As the node is reused, "unknown" has to replace the 4 left by
    // "cylindrical" with 0.
    const auto* r = recordOf<n::NoiseRecord>(node);
    for (const Case& c : cases) {
        node.in("projection").set(c.projection);
        node.in("space").set(c.space);
        ASSERT_TRUE(node.prep());
        EXPECT_EQ(r->projectionKind, c.projectionKind) << c.projection;
        EXPECT_EQ(r->spaceKind, c.spaceKind) << c.space;
    }
}

// Each of these types has a Prep with work of its own, yet the projection and space kinds must
// still be set. Cylindrical and world are used because neither has the fresh value 0, so a skipped
// base step shows up.
TEST(TextureRecords, DerivedThreeDTexturesRunTheKindsFirst)
{
    for (const char* type : {"fileTexture", "bumpMap", "checker", "flakes", "voronoi", "triplanar"}) {
        NodeScope node(type);
        node.in("projection").set("Cylindrical");
        node.in("space").set("WORLD");
        ASSERT_TRUE(node.prep()) << type;
        const auto* r = recordOf<n::Texture3dRecord>(node);
        EXPECT_EQ(r->projectionKind, n::ProjectionCylindrical) << type;
        EXPECT_EQ(r->spaceKind, n::SpaceWorld) << type;
    }
}

// The file textures descend from the path type as well; their nodes must
// still get their own records, not a path's.
TEST(TextureRecords, FileTextureFamilyKeepsItsOwnRecord)
{
    for (const char* type : {"fileTexture", "bumpMap", "normalMap", "displacementMap"}) {
        LogCapture log;
        NodeScope node(type);
        node.in("projection").set("Spherical");
        node.in("space").set("object");
        ASSERT_TRUE(node.prep()) << type;
        const auto* r = recordOf<n::FileTextureRecord>(node);
        EXPECT_EQ(r->projectionKind, n::ProjectionSpherical) << type;
        EXPECT_EQ(r->spaceKind, n::SpaceObject) << type;
        // Comparing implementation pointers proves that the binding refers to this very node's
        // input. The two members checked come from the file texture's own part of the list, beyond
        // the 3D texture names, so a record of another layout would fail here.
        EXPECT_EQ(r->borderColor.input, node.in("borderColor").impl()) << type;
        EXPECT_EQ(r->outColorSpace.output, node.out("outColorSpace").impl()) << type;
        EXPECT_TRUE(log.errors().empty()) << type << ": " << (log.errors().empty() ? "" : log.errors()[0]);
    }
    NodeScope bump("bumpMap");
    // outNormal is the last name the bump record adds to the file texture list, so this reaches
    // the far end of the derived record.
    EXPECT_EQ(recordOf<n::BumpMapRecord>(bump)->outNormal.output, bump.out("outNormal").impl());
}

// Names are matched without regard to case, and what is not recognised becomes 0, the same as "2D"
// and "closest". The last case comes straight after "Watercolor", so its modeKind has to go from 3
// back to 0 and cannot simply keep the old value.
TEST(TextureRecords, VoronoiKinds)
{
    struct Case {
        const char* dimension;
        const char* mode;
        int dimensionKind, modeKind;
    } cases[] = {
        {"3D", "closest", 1, 0},   {"2D", "edge", 0, 1},      {"3d", "VORONOISE", 1, 2},
        {"2d", "Watercolor", 0, 3}, {"4D", "something", 0, 0},
    };
    NodeScope node("voronoi");
    const auto* r = recordOf<n::VoronoiRecord>(node);
    for (const Case& c : cases) {
        node.in("dimension").set(c.dimension);
        node.in("mode").set(c.mode);
        ASSERT_TRUE(node.prep());
        EXPECT_EQ(r->dimensionKind, c.dimensionKind) << c.dimension;
        EXPECT_EQ(r->modeKind, c.modeKind) << c.mode;
    }
}

TEST(TextureRecords, FlakesAndScratchesDimension)
{
    NodeScope flakes("flakes");
    NodeScope scratches("scratches");
    // The first element is spelled out as std::pair so that the list has a deducible type, and the
    // braced ones after it convert to that type. The sequence 1, 0, 1, 0 makes each Prep overwrite
    // the previous answer, with the empty name counting as 2D.
    for (const auto& [text, is3d] : {std::pair{"3D", 1}, {"2D", 0}, {"3d", 1}, {"", 0}}) {
        flakes.in("dimension").set(text);
        scratches.in("dimension").set(text);
        ASSERT_TRUE(flakes.prep());
        ASSERT_TRUE(scratches.prep());
        EXPECT_EQ(recordOf<n::FlakesRecord>(flakes)->is3d, is3d) << text;
        EXPECT_EQ(recordOf<n::ScratchesRecord>(scratches)->is3d, is3d) << text;
    }
}

// The texture base and the derived record each have a uvCoord binding, and Prep has to point both
// at the node's single input. The choice of record type is made by name because ownUvCoord is a
// separate member in each of the two types.
TEST(TextureRecords, TexformBindingsShareTheUvCoordInput)
{
    for (const char* type : {"texform", "mayaTexform"}) {
        NodeScope node(type);
        ASSERT_TRUE(node.prep()) << type;
        const auto* r = recordOf<n::TextureRecord>(node);
        const n::InVec2* own = std::string(type) == "texform" ? &recordOf<n::TexformRecord>(node)->ownUvCoord
                                                               : &recordOf<n::MayaTexformRecord>(node)->ownUvCoord;
        ASSERT_NE(r->uvCoord.input, nullptr) << type;
        EXPECT_EQ(own->input, r->uvCoord.input) << type;
        EXPECT_EQ(own->input, node.in("uvCoord").impl()) << type;
        // A fresh binding has isUvCoord 0 and isConstant 1, and the test connects nothing. Both
        // flags must therefore be turned by creation or Prep, marking the value as one that varies
        // with the surface point and is not stored.
        EXPECT_EQ(own->isUvCoord, 1) << type;
        EXPECT_EQ(own->isConstant, 0) << type;
    }
}

TEST(TextureRecords, TexformModeAndSource)
{
    NodeScope node("texform");
    NodeScope uvs("defaultUVs");
    node.in("mode").set("Decal");
    node.in("uvCoord").connect(uvs.out("uv2"));
    ASSERT_TRUE(node.prep());
    const auto* r = recordOf<n::TexformRecord>(node);
    EXPECT_EQ(r->modeKind, 1);
    // source has to be the output that feeds uvCoord, here uv2 of the other node, and not the
    // texform's own input. The mixed case of "Decal" also shows that the mode is matched without
    // case.
    EXPECT_EQ(r->source.impl(), uvs.out("uv2").impl());
}

// Element index of an object array, appended when missing. A fresh node's
// arrays hold one element already (the template of later appends).
ox::tovra_sdk::Input elementAt(NodeScope& node, const char* array, ox::u64 index)
{
    ox::tovra_sdk::Input in = node.in(array);
    // Appends until the index exists. With the one element a fresh array holds, index 2 takes two
    // appends and index 0 takes none, so the first call reuses the element already there.
    while (in.inputCount() <= index)
        in.appendElement();
    return in.input(index);
}

// Sets the three values Prep reads for one layer and hands back the element, so a caller can go on
// to connect one of its inputs, as ColorBlendLayersFollowTheElements does with the colour.
ox::tovra_sdk::Input setLayer(NodeScope& node, ox::u64 index, const char* mode, ox::math::RgbaT<double> color,
                              double opacity)
{
    ox::tovra_sdk::Input element = elementAt(node, "colors", index);
    element.input(String("blendMode")).set(mode);
    element.input(String("color")).set(color);
    element.input(String("opacity")).set(opacity);
    return element;
}

// Layers are counted after dropping the ignored elements, so two elements give no layers at all.
// Prep still has to succeed with that empty result.
TEST(TextureRecords, ColorBlendWithOnlyIgnoredLayersHasNone)
{
    NodeScope node("colorBlend");
    setLayer(node, 0, "ignore", {1, 0, 0, 1}, 1);
    setLayer(node, 1, "ignore", {0, 1, 0, 1}, 1);
    ASSERT_TRUE(node.prep());
    EXPECT_TRUE(recordOf<n::ColorBlendRecord>(node)->layers.empty());
}

TEST(TextureRecords, ColorBlendLayersFollowTheElements)
{
    NodeScope node("colorBlend");
    NodeScope source("rgbXform");
    setLayer(node, 0, "multiply", {1, 0, 0, 1}, 0.25);
    setLayer(node, 1, "ignore", {0, 1, 0, 1}, 1);
    ox::tovra_sdk::Input third = setLayer(node, 2, "vividLight", {0, 0, 1, 1}, 0.5);
    third.input(String("color")).connect(source.out("outColor"));

    // Capturing starts after the setup, so what is checked is what Prep itself logs.
    LogCapture log;
    ASSERT_TRUE(node.prep());
    EXPECT_TRUE(log.errors().empty());
    const auto* r = recordOf<n::ColorBlendRecord>(node);
    // Three elements give two layers, because the ignored one in the middle is dropped. From here
    // on a layer's index is not its element's index: layers[1] comes from colors[2].
    ASSERT_EQ(r->layers.size(), 2u);

    const n::ColorBlendLayer& a = r->layers[0];
    EXPECT_EQ(a.blendMode, 15);
    // The binding's name carries the index of the element and not of the layer, which is what ties
    // a message or a lookup back to the scene. The second layer below is accordingly named
    // colors[2].
    EXPECT_TRUE(a.color.inputName == "colors[0].color");
    EXPECT_EQ(a.color.input, node.in("colors").input(ox::u64(0)).input(String("color")).impl());
    EXPECT_EQ(a.color.isConstant, 1);
    EXPECT_TRUE(a.color.constant == ox::math::RgbaT<double>(1, 0, 0, 1));
    EXPECT_EQ(a.opacity.constant, 0.25);

    const n::ColorBlendLayer& b = r->layers[1];
    EXPECT_EQ(b.blendMode, 25);
    EXPECT_TRUE(b.opacity.inputName == "colors[2].opacity");
    EXPECT_EQ(b.opacity.constant, 0.5);
    EXPECT_EQ(b.color.isConstant, 0); // connected: evaluated at Eval
}

// Two Preps in a row must give 2 layers. A Prep that appended without clearing would leave 4.
TEST(TextureRecords, ColorBlendRePrepStartsAfresh)
{
    NodeScope node("colorBlend");
    setLayer(node, 0, "normal", {1, 0, 0, 1}, 1);
    setLayer(node, 1, "add", {0, 1, 0, 1}, 1);
    ASSERT_TRUE(node.prep());
    ASSERT_TRUE(node.prep());
    const auto* r = recordOf<n::ColorBlendRecord>(node);
    EXPECT_EQ(r->layers.size(), 2u);

    node.in("colors").removeInput(ox::u64(0));
    ASSERT_TRUE(node.prep());
    ASSERT_EQ(r->layers.size(), 1u);
    // With element 0 removed, the former second element is the sole layer, which the green colour
    // confirms. Mode 0 is therefore what "add" maps to, and "normal" has a different value or
    // shares this one.
    EXPECT_EQ(r->layers[0].blendMode, 0);
    EXPECT_TRUE(r->layers[0].color.constant == ox::math::RgbaT<double>(0, 1, 0, 1));
}

// A name that is no mode keeps the layer (its alpha still counts) with a
// mode that leaves the colour beneath it unchanged.
TEST(TextureRecords, ColorBlendUnknownModeLeavesTheColour)
{
    NodeScope node("colorBlend");
    setLayer(node, 0, "sparkle", {1, 0, 0, 1}, 1);
    setLayer(node, 1, "LIGHTEN", {1, 0, 0, 1}, 1);
    LogCapture log;
    ASSERT_TRUE(node.prep());
    const auto* r = recordOf<n::ColorBlendRecord>(node);
    ASSERT_EQ(r->layers.size(), 2u);
    EXPECT_EQ(r->layers[0].blendMode, 26);
    EXPECT_EQ(r->layers[1].blendMode, 11);
    // Just one warning is allowed for the two layers. "LIGHTEN" is recognised despite its capitals
    // and must not add a second.
    EXPECT_EQ(log.warnings().size(), 1u);
}

void setStop(NodeScope& node, ox::u64 index, double position, ox::math::RgbaT<double> color)
{
    ox::tovra_sdk::Input element = elementAt(node, "stops", index);
    element.input(String("position")).set(position);
    element.input(String("color")).set(color);
}

// The input positions are 0.5, 0.2, 0.5 and 0.1 for elements 0 to 3. Sorting gives the element
// order 3, 1, 0, 2, where the two at 0.5 show whether the sort is stable.
TEST(TextureRecords, ColorRampStopsAreSortedStably)
{
    NodeScope node("colorRamp");
    setStop(node, 0, 0.5, {1, 0, 0, 1});
    setStop(node, 1, 0.2, {0, 1, 0, 1});
    setStop(node, 2, 0.5, {0, 0, 1, 1});
    setStop(node, 3, 0.1, {1, 1, 1, 1});
    ASSERT_TRUE(node.prep());
    const auto* r = recordOf<n::ColorRampRecord>(node);
    ASSERT_EQ(r->stops.size(), 4u);
    ASSERT_EQ(r->stopColors.size(), 4u);
    const double positions[] = {0.1, 0.2, 0.5, 0.5};
    const double elements[] = {3, 1, 0, 2}; // equal positions keep their element order
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r->stops[i].position, positions[i]) << i;
        EXPECT_EQ(r->stops[i].colorIndex, elements[i]) << i;
    }
    // invSpan is one over the distance to the next stop: 1 / (0.2 - 0.1) = 10. The tolerance is
    // needed because 0.1 and 0.2 have no exact binary form. Where the distance is zero, or no stop
    // follows, the value is 0 in place of a division.
    EXPECT_NEAR(r->stops[0].invSpan, 10.0, 1e-9);
    EXPECT_EQ(r->stops[2].invSpan, 0.0); // no width between the equal stops
    EXPECT_EQ(r->stops[3].invSpan, 0.0);
    // The colours stay in element order; a stop finds its own by index.
    EXPECT_TRUE(r->stopColors[static_cast<size_t>(r->stops[0].colorIndex)].constant ==
                ox::math::RgbaT<double>(1, 1, 1, 1));

    // Again, and after a stop went away: nothing accumulates.
    ASSERT_TRUE(node.prep());
    EXPECT_EQ(r->stops.size(), 4u);
    node.in("stops").removeInput(ox::u64(3));
    ASSERT_TRUE(node.prep());
    EXPECT_EQ(r->stops.size(), 3u);
    EXPECT_EQ(r->stopColors.size(), 3u);
    // The removed element 3 held position 0.1, so the stop at 0.2 moves to the front.
    EXPECT_EQ(r->stops[0].position, 0.2);
}

// A NaN compares false with everything, so a plain less-than is not a valid ordering for a sort.
// The NaN has to be placed last by an explicit rule, which leaves 0.3, 0.7, NaN.
TEST(TextureRecords, ColorRampNanPositionGoesLast)
{
    NodeScope node("colorRamp");
    setStop(node, 0, std::numeric_limits<double>::quiet_NaN(), {1, 0, 0, 1});
    setStop(node, 1, 0.7, {0, 1, 0, 1});
    setStop(node, 2, 0.3, {0, 0, 1, 1});
    ASSERT_TRUE(node.prep());
    const auto* r = recordOf<n::ColorRampRecord>(node);
    ASSERT_EQ(r->stops.size(), 3u);
    EXPECT_EQ(r->stops[0].position, 0.3);
    EXPECT_EQ(r->stops[1].position, 0.7);
    EXPECT_TRUE(std::isnan(r->stops[2].position));
    // The next position is NaN, so one over the distance would be NaN as well and would spread
    // into the colours. It has to be 0, as if no stop followed.
    EXPECT_EQ(r->stops[1].invSpan, 0.0);
}

// Unlike the texture modes above, these names are matched with case: "smoothStep" gives 2 but
// "smoothstep" gives 1, and "Closest" is not "closest". Anything unrecognised, the empty name
// included, counts as linear.
TEST(TextureRecords, ColorRampInterpolationMode)
{
    struct Case {
        const char* mode;
        int kind;
    } cases[] = {{"closest", 0}, {"linear", 1}, {"smoothStep", 2}, {"smoothstep", 1}, {"Closest", 1}, {"", 1}};
    NodeScope node("colorRamp");
    for (const Case& c : cases) {
        node.in("mode").set(c.mode);
        ASSERT_TRUE(node.prep());
        EXPECT_EQ(recordOf<n::ColorRampRecord>(node)->interpolation, c.kind) << c.mode;
    }
}

TEST(TextureRecords, BitmapTextureTakesTheFirstUsablePixelArray)
{
    NodeScope node("bitmapTexture");
    // Four pixels each, for a 2 by 2 image: three floats per pixel here and four bytes per pixel
    // below. The reference counts pixels and not components, hence the 4 passed with both.
    const float hdr[4 * 3] = {};
    const unsigned char ldr[4 * 4] = {};
    node.in("xRes").set(ox::u64(2));
    node.in("yRes").set(ox::u64(2));
    node.in("ldrRgba").set(ox::BufRef(ldr, ox::DataType::Rgba8, 4));
    node.in("hdrRgb").set(ox::BufRef(hdr, ox::DataType::Vec3f, 4));
    ASSERT_TRUE(node.prep());
    const auto* r = recordOf<n::BitmapTextureRecord>(node);
    // Both arrays fit the 2 by 2 size, and hdrRgb is taken although ldrRgba was set first and
    // stands earlier in the binding order. The three channels and the float flag tell which one
    // was chosen.
    EXPECT_EQ(r->hasPixels, 1);
    EXPECT_EQ(r->channels, 3);
    EXPECT_EQ(r->isFloat, 1);
    EXPECT_EQ(r->is8Bit, 0);
    EXPECT_EQ(r->pixelData.count, 4u);

    // More pixels than the array holds: Eval must not index it.
    node.in("yRes").set(ox::u64(3));
    // 2 by 3 needs 6 pixels and both arrays hold 4, so there is no other array to fall back on and
    // hasPixels has to return to 0.
    ASSERT_TRUE(node.prep());
    EXPECT_EQ(r->hasPixels, 0);

    node.in("hdrRgb").set(ox::BufRef());
    node.in("yRes").set(ox::u64(2));
    // With hdrRgb emptied and the size back at 2 by 2, ldrRgba is the one that fits. The four
    // channels and the 8-bit flag must replace what the earlier Prep stored for the float array.
    ASSERT_TRUE(node.prep());
    EXPECT_EQ(r->hasPixels, 1);
    EXPECT_EQ(r->channels, 4);
    EXPECT_EQ(r->is8Bit, 1);
}

} // namespace
} // namespace nodes_test
