// The PBR material: a smart material made from a standard PBR texture set.
// Its path (dir, file, ext) names any one image of the set, or a .zip archive
// of one; the `overrides` object names another file for a channel, or hands
// in a texture node of the user's own for it.
//
// Prep resolves the set into fourteen channels (opacity, color, roughness,
// metallic, specular, glossiness, aniso, anisoRotation, bump, normal,
// displacement, emission, scattering, ao), makes one texture node per channel
// that has a file, and builds from them an ordered blendMaterial of a metal,
// a subsurface material and a diffuse base under one specular layer, in the
// metal-roughness or the specular-glossiness workflow. outNode names the
// blend; the path outputs report each channel's file, outSummary the set.
//
// A set that gives nothing, or only maps that cannot be read, still makes the
// whole graph: the diffuse base and its layer stand with their own values,
// so the node always renders as a plain material. Files that are no
// readable image are named in a warning and left out of the graph.

#include <cfenv>
#include <memory>
#include <string>

#include <OpenImageIO/imageio.h>

#include <ox/fs.h>
#include <ox/path.h>

#include "framework/material_records.h"
#include "framework/node_lib.h"
#include "materials/expansion_plan.h"
#include "materials/smart_materials.h"

namespace ox::nodes {

namespace {

enum Channel : u32 {
    kOpacity,
    kColor,
    kRoughness,
    kMetallic,
    kSpecular,
    kGlossiness,
    kAniso,
    kAnisoRotation,
    kBump,
    kNormal,
    kDisplacement,
    kEmission,
    kScattering,
    kAo,
};

enum class ValueKind { real, rgba, vec3 };

struct ChannelInfo {
    const char* name;
    ValueKind kind;
    const char* standardOutput;
    const char* childType; // null: no node is made for the channel
    const char* childSuffix;
};

const ChannelInfo kChannels[kPbrChannelCount] = {
    {"opacity", ValueKind::real, "outAlpha", "fileTexture", "_opacityTex"},
    {"color", ValueKind::rgba, "outColor", "fileTexture", "_colorTex"},
    {"roughness", ValueKind::real, "outAverage", "fileTexture", "_roughnessTex"},
    {"metallic", ValueKind::real, "outAlpha", "fileTexture", "_metallicTex"},
    {"specular", ValueKind::real, "outAlpha", "fileTexture", "_specularTex"},
    {"glossiness", ValueKind::real, "outAverageInv", "fileTexture", "_glossinessTex"},
    {"aniso", ValueKind::real, "outAverage", "fileTexture", "_anisoTex"},
    {"anisoRotation", ValueKind::real, "outAverage", "fileTexture", "_anisoRotationTex"},
    {"bump", ValueKind::vec3, "outNormal", "bumpMap", "_bumpTex"},
    {"normal", ValueKind::vec3, "outNormal", "normalMap", "_normalTex"},
    {"displacement", ValueKind::vec3, "outNormal", "bumpMap", "_displacementTex"},
    {"emission", ValueKind::rgba, "outColor", nullptr, nullptr},
    {"scattering", ValueKind::rgba, "outColor", "fileTexture", "_scatteringTex"},
    {"ao", ValueKind::real, "outAverage", "fileTexture", "_aoTex"},
};

String channelFile(const sdk::PbrTextureSet& set, u32 channel)
{
    switch (channel) {
    case kOpacity: return set.opacity();
    case kColor: return set.color();
    case kRoughness: return set.roughness();
    case kMetallic: return set.metallic();
    case kSpecular: return set.specular();
    case kGlossiness: return set.glossiness();
    case kAniso: return set.aniso();
    case kAnisoRotation: return set.anisoRotation();
    case kBump: return set.bump();
    case kNormal: return set.normal();
    case kDisplacement: return set.displacement();
    case kEmission: return set.emission();
    case kScattering: return set.scattering();
    case kAo: return set.ao();
    default: return String();
    }
}

bool hasKind(const sdk::Output& out, ValueKind kind)
{
    switch (kind) {
    case ValueKind::real: return out.isReal();
    case ValueKind::rgba: return out.isRgba();
    case ValueKind::vec3: return out.isVec3();
    }
    return false;
}

struct ImageSize {
    bool readable = false;
    int width = 0;
    int height = 0;
};

// Reads the image's header only; the floating-point environment is held
// around the library's decoders, as for every image read of the node library.
ImageSize probeImage(const String& file)
{
    ImageSize size;
    // The image library opens by name, and the open of a FIFO waits for a
    // writer: such a file is no readable image.
    if (const String refusal = fs::nonRegularFileError(file); !refusal.isEmpty()) {
        ox::logError("%s", refusal.buf());
        return size;
    }
    std::fenv_t env;
    std::feholdexcept(&env);
    if (std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(file.buf())) {
        const OIIO::ImageSpec& spec = in->spec();
        size.readable = spec.width > 0 && spec.height > 0 && spec.nchannels > 0;
        size.width = spec.width;
        size.height = spec.height;
        in->close();
    } else {
        (void)OIIO::geterror();
    }
    std::fesetenv(&env);
    return size;
}

// After a resolution: names the files that cannot serve and the maps whose
// size differs from the colour map's, and marks the unreadable channels so
// the graph leaves them out.
void checkResolvedSet(const String& nodeName, const String& path, PbrRecord& r)
{
    r.unreadable = 0;
    u32 found = 0, bad = 0;
    ImageSize reference;
    const char* referenceName = nullptr;
    for (u32 c = 0; c < kPbrChannelCount; ++c) {
        const String file = channelFile(r.textureSet, c);
        if (file.isEmpty())
            continue;
        ++found;
        const ImageSize size = probeImage(file);
        if (!size.readable) {
            r.unreadable |= 1u << c;
            ++bad;
            logWarning("PBR material '%s': the %s map '%s' is missing or cannot be read as an image; the channel is "
                       "left out.",
                       nodeName.buf(), kChannels[c].name, file.buf());
            continue;
        }
        if (!referenceName) {
            reference = size;
            referenceName = kChannels[c].name;
        } else if (size.width != reference.width || size.height != reference.height) {
            logWarning("PBR material '%s': the %s map is %d x %d pixels, the %s map %d x %d; each is stretched over "
                       "the same texture coordinates.",
                       nodeName.buf(), kChannels[c].name, size.width, size.height, referenceName, reference.width,
                       reference.height);
        }
    }
    if (found == 0 && !path.isEmpty())
        logWarning("PBR material '%s': no texture set found for '%s'; it renders as a plain material.", nodeName.buf(),
                   path.buf());
    else if (found > 0 && bad == found)
        logWarning("PBR material '%s': no map of the texture set '%s' can be read; it renders as a plain material.",
                   nodeName.buf(), path.buf());
}

struct PbrBuild {
    sdk::Node self;
    sdk::Scene scene;
    String name;
    planned::Plan plan;

    sdk::Node make(const char* suffix, const char* type) const
    {
        return findOrCreateNode(scene, name + suffix, String(type));
    }
    sdk::Input own(const char* n) const { return inputOf(self, n); }
};

// The stored value of the pbr node's input (value) and its connection.
void followValue(planned::Plan& plan, const sdk::Input& target, const sdk::Input& source)
{
    if (!source)
        return;
    plan.valueOf(target, source);
    plan.link(target, source.output());
}

bool pbrBuild(INode* inode, PbrRecord& r)
{
    PbrBuild b;
    b.self = sdk::Node(inode);
    b.scene = b.self.scene();
    b.name = b.self.name();
    planned::Plan& plan = b.plan;

    // P1: the node's settings, read as stored.
    Path path(b.self.asPath(), true);
    if (!path.isEmpty() && !path.isFile()) {
        // As for file textures: a set named relative to the scene is found
        // next to the scene file.
        const String resolved = b.scene ? b.scene.resolveInputPath(b.self, false) : String();
        if (!resolved.isEmpty())
            path = Path(resolved, true);
    }
    const sdk::Input borderColorIn = b.own("borderColor");
    const sdk::Input variationIn = b.own("variation");
    const sdk::Input interpolationIn = b.own("interpolation");
    const sdk::Input specularityIn = b.own("specularity");
    const sdk::Input strengthIn = b.own("normalStrength");
    const Rgba borderColor = borderColorIn ? borderColorIn.asRgba(false, nullptr) : Rgba(0.5, 0.5, 0.5, 0);
    const double variation = variationIn ? variationIn.asReal(false, nullptr) : 0.0;
    const String interpolation = interpolationIn ? interpolationIn.asString(false, nullptr) : String("none");
    const double s = specularityIn ? specularityIn.asReal(false, nullptr) : 0.5;
    const bool flipRed = b.own("normalFlipRed") && b.own("normalFlipRed").asBool(false, nullptr);
    const bool flipGreen = b.own("normalFlipGreen") && b.own("normalFlipGreen").asBool(false, nullptr);
    const double strength = strengthIn ? strengthIn.asReal(false, nullptr) : 1.0;
    const sdk::Output borderColorDriver = planned::driver(borderColorIn);
    const sdk::Output variationDriver = planned::driver(variationIn);
    const sdk::Output opacityDriver = planned::driver(b.own("opacity"));
    const sdk::Output uvDriver = planned::driver(b.own("uvCoord"));
    const sdk::Input normalIn = b.own("normal");
    const sdk::Input projectionIn = b.own("projection");
    const sdk::Input spaceIn = b.own("space");
    const sdk::Input xformIn = b.own("xform");

    // P2: overrides.
    sdk::Output overrideOut[kPbrChannelCount];
    String keys[kPbrChannelCount];
    bool anyChanged = false;
    for (u32 c = 0; c < kPbrChannelCount; ++c) {
        const sdk::Input ov = pathInput(b.self, (std::string("overrides.") + kChannels[c].name).c_str());
        const sdk::Output drv = planned::driver(ov);
        const sdk::Node drvNode = drv ? drv.node() : sdk::Node();
        if (drvNode.isTypeOf(String("texture")))
            overrideOut[c] = hasKind(drv, kChannels[c].kind) ? drv : outputOf(drvNode, kChannels[c].standardOutput);
        keys[c] = overrideOut[c] ? overrideOut[c].path() : (ov ? ov.asString(true, nullptr) : String());
        anyChanged = anyChanged || keys[c] != r.overrideKeys[c];
    }

    // P3: resolve the set only when the path or an override has changed.
    const String canonical = path.canonical();
    if (canonical != r.resolvedPath || anyChanged) {
        r.resolvedPath = canonical;
        for (u32 c = 0; c < kPbrChannelCount; ++c)
            r.overrideKeys[c] = keys[c];
        if (!r.textureSet)
            r.textureSet = sdk::PbrTextureSet();
        (void)r.textureSet.resolve(canonical, b.self);
        checkResolvedSet(b.name, path.input(), r);
    }

    // P4, P5: the channel texture nodes.
    sdk::Node tex[kPbrChannelCount];
    for (u32 c = 0; c < kPbrChannelCount; ++c) {
        if (c == kEmission)
            continue;
        if (overrideOut[c]) {
            tex[c] = overrideOut[c].node();
            continue;
        }
        const String file = channelFile(r.textureSet, c);
        if (file.isEmpty() || (r.unreadable & (1u << c)))
            continue;
        tex[c] = b.make(kChannels[c].childSuffix, kChannels[c].childType);
        sdk::Node& t = tex[c];
        if (!t)
            continue;
        if (t.isPath() && t.asPath() != file)
            (void)t.setPath(file);
        plan.link(inputOf(t, "uvCoord"), uvDriver);
        if (c == kColor || c == kBump || c == kNormal || c == kDisplacement)
            plan.text(inputOf(t, "interpolation"), interpolation);
        followValue(plan, inputOf(t, "projection"), projectionIn);
        followValue(plan, inputOf(t, "space"), spaceIn);
        followValue(plan, inputOf(t, "xform"), xformIn);
        plan.flag(inputOf(t, "strictAlpha"), false);
    }
    const auto out = [&](u32 c, const char* o) { return outputOf(tex[c], o); };

    // P6: workflow and material nodes.
    const bool gloss = !tex[kMetallic] && tex[kGlossiness];
    const bool metalMade = (tex[kColor] && tex[kRoughness]) || (tex[kGlossiness] && tex[kSpecular]);
    const sdk::Node metallicMat = metalMade ? b.make("_metallicMat", "conductor") : sdk::Node();
    const sdk::Node subsurfaceMat = tex[kScattering] ? b.make("_subsurfaceMat", "subsurface") : sdk::Node();
    const sdk::Node plasticMat = b.make("_plasticMat", "orenNayar");
    const sdk::Node specularLayer = b.make("_specularLayer", "layer");

    // P7: the normal source, the first map that applies.
    sdk::Node normalSource;
    if (const sdk::Node& t = tex[kNormal]) {
        plan.link(inputOf(t, "normal"), planned::driver(normalIn));
        plan.flag(inputOf(t, "flipRed"), flipRed);
        plan.flag(inputOf(t, "flipGreen"), flipGreen);
        plan.real(inputOf(t, "strength"), strength);
        normalSource = t;
    } else if (const sdk::Node& bump = tex[kBump]) {
        plan.link(inputOf(bump, "normal"), planned::driver(normalIn));
        plan.real(inputOf(bump, "strength"), strength * 0.5);
        normalSource = bump;
    } else if (const sdk::Node& disp = tex[kDisplacement]) {
        plan.real(inputOf(disp, "strength"), strength * 0.5);
        normalSource = disp;
    }

    // P8: border colours and variation.
    if (const sdk::Node& t = tex[kColor]) {
        plan.rgba(inputOf(t, "borderColor"), borderColor);
        plan.link(inputOf(t, "borderColor"), borderColorDriver);
        plan.real(inputOf(t, "variation"), variation);
        plan.link(inputOf(t, "variation"), variationDriver);
    }
    if (const sdk::Node& t = tex[kAo]) {
        plan.rgba(inputOf(t, "borderColor"), borderColor);
        plan.link(inputOf(t, "borderColor"), borderColorDriver);
    }
    for (u32 c : {kOpacity, kMetallic, kRoughness})
        if (tex[c])
            plan.rgba(inputOf(tex[c], "borderColor"), Rgba(0.5, 0.5, 0.5, 1));

    // P9: the colour transform, a copy of the user's own.
    sdk::Node colourSource = tex[kColor];
    const sdk::Input xformNodeIn = b.own("rgbXform");
    const sdk::Node userXform = xformNodeIn ? xformNodeIn.asNode(false, nullptr) : sdk::Node();
    if (userXform.isTypeOf(String("rgbXform"))) {
        const sdk::Node cx = b.make("_rgbXform", "rgbXform");
        const sdk::Output from = outputOf(colourSource, "outColor");
        plan.rgba(inputOf(cx, "map"), from ? from.asRgba(nullptr) : Rgba(0, 0, 0, 1));
        plan.link(inputOf(cx, "map"), from);
        for (const char* m : {"invert", "hue", "saturation", "brightness", "contrast", "min", "max"})
            followValue(plan, inputOf(cx, m), inputOf(userXform, m));
        colourSource = cx;
    }

    // P10: ambient occlusion multiplies the colour and the specular maps.
    sdk::Node finalColour = colourSource;
    sdk::Node finalSpecular = tex[kSpecular];
    const auto occluded = [&](const char* suffix, const sdk::Node& source) {
        const sdk::Node blend = b.make(suffix, "colorBlend");
        const sdk::Input colors = inputOf(blend, "colors");
        ensureElements(colors, 2);
        plan.text(elementMember(colors, 0, "blendMode"), String("multiply"));
        plan.rgba(elementMember(colors, 0, "color"), Rgba(1, 1, 1, 1));
        plan.link(elementMember(colors, 0, "color"), out(kAo, "outColor"));
        plan.link(elementMember(colors, 1, "color"), outputOf(source, "outColor"));
        return blend;
    };
    if (tex[kAo]) {
        if (colourSource)
            finalColour = occluded("_blendColorAO", colourSource);
        if (tex[kSpecular])
            finalSpecular = occluded("_blendSpecularAO", tex[kSpecular]);
    }

    // P11: the specular layer.
    {
        const sdk::Node& l = specularLayer;
        plan.link(inputOf(l, "anisotropy"), out(kAniso, "outAverage"));
        plan.link(inputOf(l, "rotation"), out(kAnisoRotation, "outAverage"));
        plan.text(inputOf(l, "mediumOpacity"), String("inherit"));
        plan.rgba(inputOf(l, "transmittance"), Rgba(1, 1, 1, 1));
        const sdk::Input weight = inputOf(l, "surfaceOpacity");
        const sdk::Input roughness = inputOf(l, "roughness");
        plan.real(weight, s * 75.0 + 25.0);
        plan.real(roughness, 45.0 - s * 45.0);
        plan.real(inputOf(l, "ior"), clampValue(s, 0, 1) + 1.0);
        plan.flag(inputOf(l, "multiScattering"), false);
        if (gloss && tex[kSpecular] && tex[kGlossiness]) {
            plan.real(weight, 100);
            plan.link(weight, out(kSpecular, "outAlpha"));
            plan.link(roughness, out(kGlossiness, "outAverageInv"));
        } else if (!gloss && tex[kRoughness]) {
            plan.real(weight, 100);
            plan.link(weight, out(kMetallic, "outAlphaInv"));
            plan.link(roughness, out(kRoughness, "outAverage"));
        } else {
            plan.unlink(weight);
            plan.unlink(roughness);
        }
    }

    // P12: the metal.
    if (metallicMat) {
        const sdk::Input roughness = inputOf(metallicMat, "roughness");
        const sdk::Input reflectance = inputOf(metallicMat, "reflectance");
        plan.real(roughness, 75);
        plan.link(inputOf(metallicMat, "anisotropy"), out(kAniso, "outAverage"));
        plan.link(inputOf(metallicMat, "rotation"), out(kAnisoRotation, "outAverage"));
        if (gloss && tex[kGlossiness] && tex[kSpecular]) {
            plan.link(roughness, out(kGlossiness, "outAverageInv"));
            plan.link(reflectance, outputOf(finalSpecular, "outColor"));
        } else if (!gloss && tex[kRoughness] && colourSource) {
            plan.link(roughness, out(kRoughness, "outAverage"));
            plan.link(reflectance, outputOf(finalColour, "outColor"));
        } else {
            plan.unlink(roughness);
            plan.unlink(reflectance);
        }
    }

    // P13: subsurface and diffuse base under the layer.
    if (subsurfaceMat) {
        plan.node(inputOf(subsurfaceMat, "layer"), specularLayer);
        plan.link(inputOf(subsurfaceMat, "color"), outputOf(finalColour, "outColor"));
        plan.rgba(inputOf(subsurfaceMat, "radius"), Rgba(1, 1, 1, 1));
        plan.real(inputOf(subsurfaceMat, "scale"), 0.1);
        plan.real(inputOf(subsurfaceMat, "anisotropy"), 0);
    }
    plan.node(inputOf(plasticMat, "layer"), specularLayer);
    plan.real(inputOf(plasticMat, "gd"), 0);
    plan.link(inputOf(plasticMat, "reflectance"), outputOf(finalColour, "outColor"));

    // P14: the blend.
    const sdk::Node blend = b.make("_blendMat", "blendMaterial");
    plan.copy(b.self, blend);
    plan.text(inputOf(blend, "mixing"), String("ordered"));
    sdk::Input materials = inputOf(blend, "materials");
    // Cleared only when it does not hold the three slots already: clearing
    // an array raises events even when nothing is left to change.
    if (materials && materials.inputCount() != 3)
        (void)materials.clearInputs();
    ensureElements(materials, 3);
    sdk::Node slot[3];
    const auto fill = [&](u64 i, const sdk::Node& m, const sdk::Output& opacity) {
        slot[i] = m;
        plan.node(elementMember(materials, i, "material"), m);
        const sdk::Input o = elementMember(materials, i, "opacity");
        if (m) {
            plan.link(o, opacity);
        } else {
            plan.fixReal(o, 0);
        }
    };
    if (gloss && metallicMat && tex[kSpecular])
        fill(0, metallicMat, out(kSpecular, "outAlpha"));
    else if (!gloss && metallicMat && tex[kMetallic])
        fill(0, metallicMat, out(kMetallic, "outAlpha"));
    else
        fill(0, sdk::Node(), sdk::Output());
    if (subsurfaceMat)
        fill(1, subsurfaceMat, out(kScattering, "outAlpha"));
    else
        fill(1, sdk::Node(), sdk::Output());
    slot[2] = plasticMat;
    plan.node(elementMember(materials, 2, "material"), plasticMat);
    plan.real(elementMember(materials, 2, "opacity"), 100);
    if (tex[kOpacity])
        plan.flag(inputOf(tex[kOpacity], "strictAlpha"), false);
    const sdk::Input blendOpacity = inputOf(blend, "opacity");
    if (opacityDriver)
        plan.link(blendOpacity, opacityDriver);
    else
        plan.link(blendOpacity, out(kOpacity, "outAlpha"));

    // P15: normals of every slot from the set's map only; bevel; name.
    const sdk::Output w = outputOf(normalSource, "outNormal");
    if (blend.isTypeOf(String("blendMaterial"))) {
        if (blend.hasInput(String("normal")))
            plan.unlink(inputOf(blend, "normal"));
        for (const sdk::Node& m : slot)
            if (m && m.hasInput(String("normal")))
                plan.link(inputOf(m, "normal"), w);
    } else {
        plan.link(inputOf(blend, "normal"), w);
    }
    const sdk::Input bevelIn = b.own("bevel");
    plan.node(inputOf(blend, "bevel"), bevelIn ? bevelIn.asNode(false, nullptr) : sdk::Node());

    plan.apply();
    r.outNodeName = blend ? blend.name() : String();

    // P16: the graph's preparation, the blend last.
    if (blend) {
        for (const sdk::Node& d : blend.dependencies(false, true))
            if (d)
                (void)d.nodePrep();
        (void)blend.nodePrep();
    }
    return true;
}

String pathOutput(const PbrRecord& r, const EvalCtx* ctx, bool* served)
{
    const Out* outs[kPbrChannelCount] = {&r.outOpacityPath,     &r.outColorPath,         &r.outRoughnessPath,
                                         &r.outMetallicPath,    &r.outSpecularPath,      &r.outGlossinessPath,
                                         &r.outAnisoPath,       &r.outAnisoRotationPath, &r.outBumpPath,
                                         &r.outNormalPath,      &r.outDisplacementPath,  &r.outEmissionPath,
                                         &r.outScatteringPath,  &r.outAoPath};
    for (u32 c = 0; c < kPbrChannelCount; ++c) {
        if (outs[c]->is(ctx)) {
            *served = true;
            return channelFile(r.textureSet, c);
        }
    }
    *served = false;
    return String();
}

} // namespace
} // namespace ox::nodes

using namespace ox::nodes;

TOVRA_NODE_API bool pbrInit(ox::nodes::INode* node, void** userData)
{
    if (!recordInit<PbrRecord>(node, userData))
        return false;
    // A record bound again resolves its set again at the next Prep.
    PbrRecord* r = static_cast<PbrRecord*>(*userData);
    r->outNodeName = ox::String();
    r->resolvedPath = ox::String();
    for (ox::String& key : r->overrideKeys)
        key = ox::String();
    return true;
}

TOVRA_NODE_API bool pbrFree(ox::nodes::INode* node, void** userData)
{
    return recordFree<PbrRecord>(node, userData);
}

TOVRA_NODE_API bool pbrPrep(ox::nodes::INode* node, void* userData)
{
    PbrRecord* record = recordPrep<PbrRecord>(node, userData);
    return record ? pbrBuild(node, *record) : false;
}

TOVRA_NODE_API bool pbrEval(ox::nodes::EvalCtx* ctx, void* out)
{
    const PbrRecord* r = evalRecord<PbrRecord>(ctx);
    if (!r)
        return false;
    if (r->outColor.is(ctx))
        return writeOut(out, ox::nodes::Rgba(1, 0, 0, 1));
    if (r->outNode.is(ctx))
        return writeOut(out, r->outNodeName);
    if (r->outSummary.is(ctx))
        return writeOut(out, r->textureSet.summary());
    bool served = false;
    const ox::String path = pathOutput(*r, ctx, &served);
    return served && writeOut(out, path);
}
