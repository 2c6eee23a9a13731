// The ten texture types drawn with fragments of their own, as the viewport
// asks them: the fragments each group registers (once, under the type's
// names), the fragment reported, the custom mappings, which plug changes
// rebuild the shader, and what the file textures and texture transforms feed
// their fragments.

#include <gtest/gtest.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MFragmentManager.h>
#include <maya/MImage.h>
#include <maya/MPlug.h>
#include <maya/MRenderer.h>
#include <maya/MTextureManager.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "overrides/override_support.h"

namespace {

using override_support::DrawnTypesTest;
using TextureOverrides = DrawnTypesTest;
using Names = std::vector<std::string>;

// The group decides how many fragments a type registers, which of them it reports, and what its
// override feeds by hand at draw time.
enum class Group { Procedural, FileTexture, Texform };

// Drives most tests below, so a new texture type needs a row here; the registration test compares
// this table with the registry and fails on a missing or surplus row.
const std::map<std::string, Group> kGroups = {{"tovraChecker", Group::Procedural},
    {"tovraColor", Group::Procedural}, {"tovraGrid", Group::Procedural}, {"tovraRgbXform", Group::Procedural},
    {"tovraBumpMap", Group::FileTexture}, {"tovraDisplacementMap", Group::FileTexture},
    {"tovraFileTexture", Group::FileTexture}, {"tovraNormalMap", Group::FileTexture},
    {"tovraMayaTexform", Group::Texform}, {"tovraTexform", Group::Texform}};

// Order counts in these lists: they are compared whole with the parameters the host reports, so a
// reordered fragment fails like a missing parameter.
const Names kFileTextureParameters = {"uvCoord", "borderColor", "map", "textureSampler", "usesTovraTexform"};
const Names kTexformParameters = {"mirrorU", "mirrorV", "wrapU", "wrapV", "stagger", "repeat", "offset", "rotate",
    "mode", "center", "flipU", "flipV", "uvCoord"};
// "tovraRgbXform" is the one type here without "uvCoord": it works on the colour in "map", and the
// text test exempts it from the UV semantic for that reason.
const std::map<std::string, Names> kProceduralParameters = {
    {"tovraChecker", {"color1", "color2", "invert", "uvCoord"}},
    {"tovraColor", {"color", "uvCoord"}},
    {"tovraGrid", {"color", "background", "invert", "count", "thickness", "uvCoord"}},
    {"tovraRgbXform", {"map", "invert", "hue", "saturation", "brightness", "contrast", "min", "max"}}};

// Looks the group up first, because kProceduralParameters has rows for procedural types alone and
// at() throws for other names.
Names functionParameters(const std::string& type)
{
    switch (kGroups.at(type)) {
    case Group::FileTexture:
        return kFileTextureParameters;
    case Group::Texform:
        return kTexformParameters;
    case Group::Procedural:
        break;
    }
    return kProceduralParameters.at(type);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The element of the document that declares the named value or property.
std::string element(const std::string& text, const std::string& section, const std::string& name)
{
    // Plain text search, not XML parsing. The section keeps apart a name that stands in both
    // "properties" and "values", as the parameters of a fragment do.
    const std::size_t from = text.find("<" + section + ">");
    const std::size_t to = text.find("</" + section + ">");
    // The leading space stops a match inside uiName= or struct_name=, and the closing quote stops
    // "color" from matching "color1".
    const std::size_t at = text.find(" name=\"" + name + "\"", from);
    // A name found only after the section has closed counts as absent. The empty result then fails
    // the caller's comparison and shows what was expected.
    if (from == std::string::npos || at == std::string::npos || at > to)
        return std::string();
    // Widens the match to the whole tag: back to the nearest '<', forward to the next '>', with 1
    // added to keep the '>'. In <int name="mode" value="-1" /> the match is at 4, the tag opens at
    // 0 and '>' is at 29, so 30 characters are returned.
    const std::size_t open = text.rfind('<', at);
    return text.substr(open, text.find('>', at) - open + 1);
}

// Opens two overrides for each type and compares the host's count of add requests with 1, then
// checks that what is drawn agrees with what the override reported.
TEST_F(TextureOverrides, EachTypeRegistersItsGroupsFragmentsOnceAndReportsTheirName)
{
    const auto types = override_support::drawnTypes(false);
    ASSERT_EQ(types.size(), kGroups.size());
    for (const auto* info : types) {
        const std::string type = info->mayaTypeName.asChar();
        SCOPED_TRACE(type);
        // Must precede the at() calls below, which would throw for an unknown type instead of
        // naming it.
        ASSERT_TRUE(kGroups.count(type)) << "a texture type the viewport table does not know";
        EXPECT_EQ(std::string(info->drawClassification.asChar()), "drawdb/shader/texture/2d/" + type);
        EXPECT_EQ(std::string(info->registrantId.asChar()), type + "Shader");
        const Group group = kGroups.at(type);
        const std::string function = type + "ShaderFragment";
        const std::string output = type + "ShaderFragmentOutput";
        const std::string graph = type + "ShaderGraph";

        // Two nodes of the same type, hence two overrides: if the second added the fragments
        // again, the request count below would be 2.
        const MObject a = tovra_host::createNode(type, type + "A");
        const MObject b = tovra_host::createNode(type, type + "B");
        tovra_host::ViewportSession first(a);
        tovra_host::ViewportSession second(b);
        ASSERT_NE(first.override(), nullptr);
        EXPECT_EQ(int(first.override()->supportedDrawAPIs()), 7);
        // A texture transform has no graph around its function: "tovraTexform" reports
        // "tovraTexformShaderFragment", while "tovraChecker" reports "tovraCheckerShaderGraph".
        const std::string reported = group == Group::Texform ? function : graph;
        EXPECT_EQ(std::string(first.override()->fragmentName().asChar()), reported);
        EXPECT_EQ(std::string(second.override()->fragmentName().asChar()), reported);

        EXPECT_EQ(tovra_host::fragmentAddRequests(function), 1u) << "registered by the first override only";
        EXPECT_EQ(tovra_host::fragmentParameters(function), functionParameters(type));
        if (group == Group::Texform) {
            // Zero requests, not merely no fragment: the override must not even try to add a
            // structure or graph here.
            EXPECT_EQ(tovra_host::fragmentAddRequests(output), 0u);
            EXPECT_EQ(tovra_host::fragmentAddRequests(graph), 0u);
        } else {
            EXPECT_EQ(tovra_host::fragmentAddRequests(output), 1u);
            EXPECT_EQ(tovra_host::fragmentAddRequests(graph), 1u);
            EXPECT_EQ(tovra_host::fragmentParameters(graph), functionParameters(type))
                << "the graph repeats the function's parameters";
        }

        const tovra_host::ViewportDraw draw = first.draw();
        EXPECT_EQ(draw.fragment, reported);
        switch (group) {
        case Group::Procedural:
            EXPECT_TRUE(draw.mappings.empty());
            EXPECT_TRUE(draw.parameters.empty());
            break;
        case Group::FileTexture:
            // Nothing after the '=' means that no attribute is tied to the parameter, so Maya has
            // no value to supply and the override must set it itself. "uvCoord" and "borderColor"
            // are not listed and stay with Maya's matching by name.
            EXPECT_EQ(draw.mappings, (Names{"map=", "textureSampler=", "usesTovraTexform="}));
            break;
        case Group::Texform:
            EXPECT_EQ(draw.mappings, (Names{"mode="}));
            ASSERT_EQ(draw.parameters.size(), 1u);
            EXPECT_EQ(draw.parameters[0].name, "mode");
            // The fragment text declares -1 as the default of "mode", so a 0 here proves that the
            // override set the value.
            EXPECT_EQ(draw.parameters[0].value, "0") << "the default mode is standard";
            break;
        }
        // Empty for the procedural types. The other mappings refuse connections, unlike the
        // surface overrides' "color", but allow renaming, so the override has to look up the
        // resolved name before it sets a parameter.
        for (unsigned int i = 0; i < first.mappings().length(); ++i) {
            EXPECT_FALSE(first.mappings()[i]->allowConnection());
            EXPECT_TRUE(first.mappings()[i]->allowRename());
        }
    }
}

// Compares the registered texts piece by piece as strings, so spelling, attribute order and number
// format all count, not just the meaning of the XML.
TEST_F(TextureOverrides, FragmentTextsCarryTheirNamesVersionsTypesAndDefaults)
{
    for (const auto& [type, group] : kGroups) {
        SCOPED_TRACE(type);
        const MObject node = tovra_host::createNode(type, type + "T");
        tovra_host::ViewportSession session(node); // registers the fragments when no test did yet
        const std::string function = type + "ShaderFragment";
        const std::string text = tovra_host::fragmentText(function);
        ASSERT_FALSE(text.empty());
        EXPECT_TRUE(contains(text, "uiName=\"" + function + "\" name=\"" + function + "\""));
        EXPECT_TRUE(contains(text, "type=\"plumbing\" class=\"ShadeFragment\" version=\"1.0\""));
        EXPECT_TRUE(contains(text, "semantic=\"mayaUvCoordSemantic\" flags=\"varyingInputParam\"")
            || type == "tovraRgbXform");
        // The file textures write their version numbers with six decimals and the others write
        // them short. The same number in the other form would not match.
        const Names versions = group == Group::FileTexture ? Names{"2.100000", "11.000000", "3.0"}
                                                           : Names{"2.1", "11.0", "3.0"};
        // Paired with versions by index: for a file texture, i = 1 looks for HLSL with 11.000000.
        const Names languages = {"Cg", "HLSL", "GLSL"};
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(contains(text,
                "render=\"OGSRenderer\" language=\"" + languages[i] + "\" lang_version=\"" + versions[i] + "\""))
                << languages[i];
        if (group == Group::Texform) {
            EXPECT_TRUE(contains(text, "<float2 name=\"outUV\" />"));
            EXPECT_TRUE(contains(text, "Tovra texform procedural texture fragment"));
            EXPECT_EQ(element(text, "values", "mode"), "<int name=\"mode\" value=\"-1\" />");
            EXPECT_EQ(element(text, "values", "wrapU"), "<bool name=\"wrapU\" value=\"true\" />");
            EXPECT_EQ(element(text, "values", "center"), "<float2 name=\"center\" value=\"0.5,0.5\" />");
            // Texture transforms have neither output structure nor graph, so the checks below
            // would have no text to read.
            continue;
        }
        const std::string output = type + "ShaderFragmentOutput";
        EXPECT_TRUE(contains(text, "<struct name=\"output\" struct_name=\"" + output + "\" />"));
        const std::string structure = tovra_host::fragmentText(output);
        EXPECT_TRUE(contains(structure, "type=\"structure\" class=\"ShadeFragment\""));
        EXPECT_TRUE(contains(structure, "<alias name=\"" + output + "\" struct_name=\"" + output + "\" />"));
        EXPECT_TRUE(contains(structure, "<declaration name=\"" + output + "\">"));
        const std::string graph = tovra_host::fragmentText(type + "ShaderGraph");
        EXPECT_TRUE(contains(graph, "class=\"FragmentGraph\" version=\"1.0\""));
        // The output fragment's name appears twice because its alias bears the name of the
        // fragment itself: the first is the fragment, the second its member. Both must change
        // together if the name does.
        EXPECT_TRUE(contains(graph,
            "<connect from=\"" + function + ".output\" to=\"" + output + "." + output + "\" />"));
        EXPECT_TRUE(contains(graph, "<struct name=\"output\" ref=\"" + output + "." + output + "\" />"));
        // Every parameter of the function must be passed through by the graph. Only the properties
        // section is searched, so a default listed under values cannot stand in for the reference.
        for (const std::string& parameter : functionParameters(type))
            EXPECT_TRUE(contains(element(graph, "properties", parameter), "ref=\"" + function + "." + parameter + "\""))
                << parameter;
        if (group == Group::FileTexture) {
            EXPECT_TRUE(contains(text, "Simple file texture fragment"));
            EXPECT_EQ(element(text, "properties", "map"), "<texture2 name=\"map\" />");
            EXPECT_EQ(element(text, "properties", "textureSampler"), "<sampler name=\"textureSampler\" />");
            EXPECT_EQ(element(text, "values", "usesTovraTexform"), "<bool name=\"usesTovraTexform\" value=\"false\" />");
            EXPECT_TRUE(contains(structure, "<float3 name=\"outColor\" semantic=\"mayaCMSemantic\" />"));
            EXPECT_TRUE(contains(structure, "<float name=\"outAlpha\" />"));
            EXPECT_TRUE(contains(structure, "Struct output for simple file texture fragment"));
        }
    }
    // Relies on the loop above, which opened a session for each type, so these fragments are
    // registered by now. Defaults are compared as written: 0.58824 with another number of digits
    // would fail.
    EXPECT_EQ(element(tovra_host::fragmentText("tovraCheckerShaderFragment"), "values", "color1"),
        "<float3 name=\"color1\" value=\"0.0,0.58824,0.644\" />");
    EXPECT_EQ(element(tovra_host::fragmentText("tovraGridShaderFragment"), "values", "count"),
        "<float2 name=\"count\" value=\"4,4\" />");
    EXPECT_EQ(element(tovra_host::fragmentText("tovraRgbXformShaderFragment"), "values", "map"),
        "<float3 name=\"map\" value=\"0.5,0.5,0.5\" />");
    // The function's default for "map" is 0.5 grey while the graph's is black, so the two texts
    // are checked separately and one cannot be derived from the other.
    EXPECT_EQ(element(tovra_host::fragmentText("tovraRgbXformShaderGraph"), "values", "map"),
        "<float3 name=\"map\" value=\"0,0,0\" />")
        << "the graph's own default";
    EXPECT_EQ(element(tovra_host::fragmentText("tovraRgbXformShaderGraph"), "values", "max"),
        "<float name=\"max\" value=\"1\" />");
    const std::string rgbStruct = tovra_host::fragmentText("tovraRgbXformShaderFragmentOutput");
    // Compares positions in the text to fix the order of the members: outAlpha, then outVector,
    // then outColor.
    EXPECT_LT(rgbStruct.find("name=\"outAlpha\""), rgbStruct.find("name=\"outVector\""));
    EXPECT_LT(rgbStruct.find("name=\"outVector\""), rgbStruct.find("name=\"outColor\""));
    EXPECT_TRUE(contains(tovra_host::fragmentText("tovraCheckerShaderFragmentOutput"),
        "Struct output for simple checker texture fragment"));
}

// Asks the override directly about each plug, without changing a value, and expects true just for
// three attributes of the file texture group.
TEST_F(TextureOverrides, OnlyFileTexturesRebuildForColorSpaceBorderAndUv)
{
    for (const auto& [type, group] : kGroups) {
        SCOPED_TRACE(type);
        const MObject node = tovra_host::createNode(type, type + "R");
        tovra_host::ViewportSession session(node);
        const MFnDependencyNode fn(node);
        // One list for all groups: the first three names may ask for a rebuild, the rest must not.
        // "file" and "dir" expect false even on a file texture, although they choose the picture.
        for (const char* name : {"colorSpace", "borderColor", "uvCoord", "file", "dir", "invert", "mode"}) {
            if (!fn.hasAttribute(name))
                continue;
            const std::string n = name;
            // Both the group and the name must fit: "uvCoord" on a procedural texture expects
            // false, and so does "file" on a file texture.
            const bool rebuild =
                group == Group::FileTexture && (n == "colorSpace" || n == "borderColor" || n == "uvCoord");
            const MPlug plug = fn.findPlug(MString(name), true);
            EXPECT_EQ(session.override()->valueChangeRequiresFragmentRebuild(&plug), rebuild) << name;
        }
        // A null plug must be answered with false, so the override has to test the pointer before
        // it reads the attribute.
        EXPECT_FALSE(session.override()->valueChangeRequiresFragmentRebuild(nullptr));
    }
}

// ---- what the file textures and texture transforms feed ----------------------------------

std::filesystem::path scratchFolder()
{
    // Shared by the tests and not removed afterwards. Each picture has a file name of its own, so
    // one test does not overwrite another's, and a later run simply writes over the old files.
    const auto folder = std::filesystem::temp_directory_path() / "tovra_texture_override_tests";
    std::filesystem::create_directories(folder);
    return folder;
}

// A 2 x 2 picture of one grey level.
std::string writeImage(const std::string& name, unsigned char grey)
{
    // The checks in this helper are EXPECT, since a fatal ASSERT needs a function that returns
    // void.
    MImage image;
    EXPECT_EQ(image.create(2, 2), MS::kSuccess);
    unsigned char pixels[16];
    // Four bytes a pixel, 2 x 2 x 4 = 16 in all, and every fourth one is alpha: grey 128 gives
    // 128, 128, 128, 255 four times.
    for (int i = 0; i < 16; ++i)
        pixels[i] = i % 4 == 3 ? 255 : grey;
    EXPECT_EQ(image.setPixels(pixels, 2, 2), MS::kSuccess);
    const std::string path = (scratchFolder() / name).string();
    EXPECT_EQ(image.writeToFile(path.c_str(), "png"), MS::kSuccess);
    return path;
}

void setText(const std::string& plug, const std::string& value)
{
    // A failed ASSERT leaves this helper only. The calling test is marked as failed but runs on.
    ASSERT_EQ(tovra_host::findPlug(plug).setString(MString(value.c_str())), MS::kSuccess) << plug;
}

std::string parameter(const tovra_host::ViewportDraw& draw, const std::string& name)
{
    for (const auto& p : draw.parameters)
        if (p.name == name)
            return p.value;
    // Tells a parameter that was not set at all from one set to no texture, which reads
    // "texture:".
    return "<unset>";
}

// A file texture node showing folder/stem.png.
MObject fileNode(const std::string& type, const std::string& name, const std::string& folder, const std::string& stem)
{
    const MObject node = tovra_host::createNode(type, name);
    // The path is split over three plugs: "file" holds the stem alone, and the extension with its
    // dot goes into "ext".
    setText(name + ".dir", folder);
    setText(name + ".file", stem);
    setText(name + ".ext", ".png");
    return node;
}

// Follows each file texture type through a plain draw, a texture transform connected and removed,
// and a file that is missing.
TEST_F(TextureOverrides, FileTexturesFeedTheirTextureSamplerAndTexformFlag)
{
    const std::string path = writeImage("vp_feed.png", 128);
    const std::string folder = scratchFolder().string();
    for (const auto& [type, group] : kGroups) {
        if (group != Group::FileTexture)
            continue;
        SCOPED_TRACE(type);
        const std::string name = type + "F";
        const MObject node = fileNode(type, name, folder, "vp_feed");
        const tovra_host::ViewportDraw draw = tovra_host::drawNode(node);
        // One value for each of the three mappings without an attribute; fatal, because the first
        // is indexed next.
        ASSERT_EQ(draw.parameters.size(), 3u);
        EXPECT_EQ(draw.parameters[0].name, "usesTovraTexform");
        EXPECT_EQ(draw.parameters[0].value, "false");
        EXPECT_EQ(parameter(draw, "textureSampler"), "sampler:85/16") << "anisotropic, 16";
        EXPECT_EQ(parameter(draw, "map"), "texture:" + path);

        // A texture transform, or a type derived from it, drives the UVs.
        for (const char* texform : {"tovraTexform", "tovraMayaTexform"}) {
            // The driver's name holds both type names, so the eight pairs of transform and texture
            // get different nodes in the one scene.
            const std::string driver = std::string(texform) + "For" + type;
            tovra_host::createNode(texform, driver);
            ASSERT_EQ(tovra_host::connect(driver + ".outUV", name + ".uvCoord"), MS::kSuccess);
            EXPECT_EQ(parameter(tovra_host::drawNode(node), "usesTovraTexform"), "true") << texform;
            // Frees "uvCoord" for the next transform, and lets the check after the loop see the
            // flag go back to false.
            ASSERT_EQ(tovra_host::disconnect(driver + ".outUV", name + ".uvCoord"), MS::kSuccess);
        }
        EXPECT_EQ(parameter(tovra_host::drawNode(node), "usesTovraTexform"), "false");

        // The map must still be set, to no texture: the answer is "texture:" and not "<unset>", so
        // the earlier picture does not stay bound.
        setText(name + ".file", "vp_nowhere");
        EXPECT_EQ(parameter(tovra_host::drawNode(node), "map"), "texture:") << "a file Maya cannot load";
    }
}

// Counts the uploads to one texture while the colour space text changes: a new text costs one
// upload, a repeated one none.
TEST_F(TextureOverrides, AFileTextureIsConvertedOncePerColorSpaceText)
{
    const std::string path = writeImage("vp_convert.png", 128);
    const MObject node = fileNode("tovraFileTexture", "converted", scratchFolder().string(), "vp_convert");
    setText("converted.colorSpace", "sRGB");
    tovra_host::ViewportSession session(node);
    // Draws first, since the conversion happens on the way to feeding "map", then fetches the
    // texture the manager holds for the same path. The acquire is paired with a release, so the
    // helper keeps no reference.
    auto texture = [&] {
        const tovra_host::ViewportDraw draw = session.draw();
        EXPECT_EQ(parameter(draw, "map"), "texture:" + path);
        MHWRender::MTexture* t = MHWRender::MRenderer::theRenderer()->getTextureManager()->acquireTexture(
            MString(path.c_str()), MString());
        MHWRender::MRenderer::theRenderer()->getTextureManager()->releaseTexture(t);
        return t;
    };
    MHWRender::MTexture* t = texture();
    ASSERT_NE(t, nullptr);
    // A baseline rather than a fixed number; the checks below count from it.
    const unsigned int afterFirst = t->updates();
    EXPECT_GE(afterFirst, 1u);
    // By the sRGB curve 128 becomes about 55 in linear, so the limit of 100 lies well between
    // converted and unconverted pixels.
    EXPECT_LT(t->pixelBytes()[0], 100) << "sRGB grey 128 is darker in linear";
    EXPECT_EQ(t->pixelBytes()[3], 255) << "alpha untouched";
    texture();
    // Sets the plug again without altering its text: the override has to compare the text, not
    // react to the plug being set.
    setText("converted.colorSpace", "sRGB");
    texture();
    EXPECT_EQ(t->updates(), afterFirst) << "the same text converts nothing again";
    setText("converted.colorSpace", "linear");
    texture();
    EXPECT_EQ(t->updates(), afterFirst + 1);
    // Getting 128 back exactly shows that the original pixels were used; the darkened ones from
    // the sRGB step could not simply be kept.
    EXPECT_EQ(t->pixelBytes()[0], 128) << "read from the file again";
    // Capitals here and "Auto" in a later test: the case of this word does not matter, unlike that
    // of "decal" for a texture transform.
    setText("converted.colorSpace", "AUTO");
    texture();
    EXPECT_EQ(t->updates(), afterFirst + 2);
    EXPECT_LT(t->pixelBytes()[0], 100) << "a png named without a colour space is sRGB";

    // After a rebuild the parameters are resolved again and still fed.
    EXPECT_TRUE(session.plugChanged(tovra_host::findPlug("converted.colorSpace")));
    EXPECT_EQ(session.draw().parameters.size(), 3u);
    // The first draw made build one and the draw after the plug change made build two; the colour
    // space changes in between were drawn without a rebuild.
    EXPECT_EQ(session.builds(), 2u);
}

TEST_F(TextureOverrides, AFileThatChangedOrIsCorruptLeavesTheTextureAsMayaHasIt)
{
    const std::string path = writeImage("vp_changed.png", 128);
    const MObject node = fileNode("tovraFileTexture", "changed", scratchFolder().string(), "vp_changed");
    setText("changed.colorSpace", "linear");
    tovra_host::ViewportSession session(node);
    EXPECT_EQ(parameter(session.draw(), "map"), "texture:" + path);
    MHWRender::MTextureManager* textures = MHWRender::MRenderer::theRenderer()->getTextureManager();
    MHWRender::MTexture* t = textures->acquireTexture(MString(path.c_str()), MString());
    ASSERT_NE(t, nullptr);
    textures->releaseTexture(t);
    // Taken after the first draw, so any later upload shows as a difference.
    const unsigned int updates = t->updates();

    // The file now holds a picture of another size than the texture's: its
    // pixels are not uploaded into the smaller texture.
    MImage larger;
    // 4 x 4 x 4 = 64 bytes in the file against 16 in the texture made from the first picture.
    ASSERT_EQ(larger.create(4, 4), MS::kSuccess);
    ASSERT_EQ(larger.writeToFile(path.c_str(), "png"), MS::kSuccess);
    // The new text makes the override try a conversion again. With the text unchanged it would
    // skip that step, and the size check would not be reached.
    setText("changed.colorSpace", "sRGB");
    EXPECT_EQ(parameter(session.draw(), "map"), "texture:" + path);
    EXPECT_EQ(t->updates(), updates);
    EXPECT_EQ(t->pixelBytes().size(), 2u * 2 * 4);

    // A file that is no image: the map is fed an empty texture.
    const std::string corrupt = (scratchFolder() / "vp_corrupt.png").string();
    {
        // Binary mode keeps the line ends as written, and the block closes the stream so that the
        // bytes are on disk before the node is drawn. The PNG signature is right but what follows
        // is not, so looking at the signature alone would not reveal the damage.
        std::ofstream out(corrupt, std::ios::binary);
        out << "\x89PNG\r\n\x1a\n not really";
    }
    const MObject broken = fileNode("tovraFileTexture", "broken", scratchFolder().string(), "vp_corrupt");
    setText("broken.colorSpace", "sRGB");
    EXPECT_EQ(parameter(tovra_host::drawNode(broken), "map"), "texture:");
}

// The counterpart of "AUTO" on vp_convert.png, whose name holds no colour space and which is taken
// as sRGB: here "linear" in the name leaves the pixels as they are.
TEST_F(TextureOverrides, AutoTakesTheColorSpaceNamedInTheFileName)
{
    const std::string path = writeImage("vp_auto_linear.png", 128);
    const MObject node = fileNode("tovraFileTexture", "named", scratchFolder().string(), "vp_auto_linear");
    setText("named.colorSpace", "Auto");
    // The draw comes before the texture is read, because it is the draw that applies the colour
    // space.
    EXPECT_EQ(parameter(tovra_host::drawNode(node), "map"), "texture:" + path);
    MHWRender::MTexture* t = MHWRender::MRenderer::theRenderer()->getTextureManager()->acquireTexture(
        MString(path.c_str()), MString());
    ASSERT_NE(t, nullptr);
    // Had the picture been taken as sRGB, this byte would be about 55.
    EXPECT_EQ(t->pixelBytes()[0], 128) << "linear, as its name says";
    MHWRender::MRenderer::theRenderer()->getTextureManager()->releaseTexture(t);
}

// Draws the same node setup twice, before and after a scene file is open, with "dir" left empty so
// that the folder can only come from the scene.
TEST_F(TextureOverrides, ARelativeFileIsFoundBesideTheSavedScene)
{
    const auto folder = scratchFolder() / "saved";
    std::filesystem::create_directories(folder);
    const std::string scene = (folder / "vp_scene.ma").string();
    {
        // The smallest scene that can be opened; the block closes the file before it is read.
        std::ofstream out(scene);
        out << "//Maya ASCII 2025 scene\nrequires maya \"2025\";\n";
    }
    // No pixels are set, because only the path is checked here.
    MImage image;
    ASSERT_EQ(image.create(2, 2), MS::kSuccess);
    const std::string texture = (folder / "vp_beside.png").string();
    ASSERT_EQ(image.writeToFile(texture.c_str(), "png"), MS::kSuccess);

    const MObject unsaved = fileNode("tovraFileTexture", "beside", "", "vp_beside");
    EXPECT_EQ(parameter(tovra_host::drawNode(unsaved), "map"), "texture:") << "an unsaved scene has no folder";

    std::string error;
    ASSERT_EQ(tovra_host::openSceneFile(scene, &error), MS::kSuccess) << error;
    // Opening a scene replaces the current one, so the node is made again under the same name.
    const MObject node = fileNode("tovraFileTexture", "beside", "", "vp_beside");
    const std::string map = parameter(tovra_host::drawNode(node), "map");
    // Drops the eight characters of "texture:" to leave the path.
    EXPECT_EQ(std::filesystem::path(map.substr(8)).filename(), "vp_beside.png") << map;
    // Compares the files on disk, not the strings, since the resolved path may be spelled with
    // other separators than the one built here.
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(map.substr(8)), texture)) << map;
}

TEST_F(TextureOverrides, ATextureTransformFeedsModeOneOnlyForDecal)
{
    // "decal" comes first so that "standard" must bring the value back from 1 to 0. The match is
    // exact: an empty text and "Decal" both give 0.
    const std::pair<const char*, const char*> cases[] = {
        {"decal", "1"}, {"standard", "0"}, {"", "0"}, {"Decal", "0"}};
    for (const char* type : {"tovraTexform", "tovraMayaTexform"}) {
        const std::string name = std::string(type) + "M";
        const MObject node = tovra_host::createNode(type, name);
        // One session for all the modes: a change of "mode" asks for no rebuild, so the new value
        // has to reach the fragment at the next draw.
        tovra_host::ViewportSession session(node);
        for (const auto& [mode, fed] : cases) {
            setText(name + ".mode", mode);
            const tovra_host::ViewportDraw draw = session.draw();
            ASSERT_EQ(draw.parameters.size(), 1u);
            EXPECT_EQ(draw.parameters[0].value, fed) << type << " \"" << mode << "\"";
        }
    }
}

} // namespace

namespace {

// Last in this file: it takes fragments away from the host's manager.
TEST_F(TextureOverrides, WithoutAViewportOrWithATextRefusedTheReportedFragmentIsEmpty)
{
    // Fetched before the failure is injected, because the same call is the one made to fail below.
    MHWRender::MFragmentManager* manager = MHWRender::MRenderer::theRenderer()->getFragmentManager();
    const MObject color = tovra_host::createNode("tovraColor", "flat");
    const MObject texform = tovra_host::createNode("tovraTexform", "place");
    { tovra_host::ViewportSession registers(color); }
    { tovra_host::ViewportSession registers(texform); }
    // The two short sessions above make sure the fragments exist, so each removal must succeed.
    // Without it the overrides below would find them present and add nothing.
    for (const char* name : {"tovraColorShaderFragment", "tovraColorShaderFragmentOutput", "tovraColorShaderGraph",
             "tovraTexformShaderFragment"})
        ASSERT_TRUE(manager->removeFragment(name)) << name;

    tovra_host::injectFailure("MRenderer::theRenderer");
    // Counts from here, after the removal, since the requests already made for this fragment are
    // included in the total.
    const unsigned int before = tovra_host::fragmentAddRequests("tovraColorShaderFragment");
    EXPECT_EQ(tovra_host::ViewportSession(color).override()->fragmentName().length(), 0u) << "no renderer";
    EXPECT_EQ(tovra_host::fragmentAddRequests("tovraColorShaderFragment"), before) << "nothing was handed over";

    // Aimed at the graph by name, so the function and the output structure are still accepted
    // before the graph is refused.
    tovra_host::injectFailure("MFragmentManager::add", MS::kFailure, 1, 0, "tovraColorShaderGraph");
    EXPECT_EQ(tovra_host::ViewportSession(color).override()->fragmentName().length(), 0u) << "the graph refused";
    // The pieces already accepted stay registered, yet the override reports an empty name because
    // the graph it would report is not there.
    EXPECT_TRUE(manager->hasFragment("tovraColorShaderFragment"));
    EXPECT_FALSE(manager->hasFragment("tovraColorShaderGraph"));
    EXPECT_EQ(tovra_host::ViewportSession(color).override()->fragmentName(), "tovraColorShaderGraph")
        << "the next override adds only the missing graph";
    // One request from the two sessions together: the first added the function, the second found
    // it and went on to the graph.
    EXPECT_EQ(tovra_host::fragmentAddRequests("tovraColorShaderFragment"), before + 1);

    tovra_host::injectFailure("MFragmentManager::add", MS::kFailure, 1, 0, "tovraTexformShaderFragment");
    // With a single fragment, a refusal leaves nothing registered. The next override tries again,
    // so the failure must not be remembered for the type.
    EXPECT_EQ(tovra_host::ViewportSession(texform).override()->fragmentName().length(), 0u);
    EXPECT_EQ(tovra_host::ViewportSession(texform).override()->fragmentName(), "tovraTexformShaderFragment");
    // Leaves no injected failure behind for whatever runs next in the same process.
    tovra_host::clearInjectedFailures();
}

} // namespace
