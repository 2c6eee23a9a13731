// Wiring a PBR texture set into a material: a pbr material takes the set's
// file names; an uber or principled material gets one texture node per map.

#include <ox/log.h>
#include <ox/math.h>
#include <ox/path.h>

#include "graph/node.h"
#include "textures/pbr_texture_set.h"
#include "graph/scene.h"

namespace ox::tovra_sdk::impl {

namespace {

// Indexes both kTexRows and the tex array in buildNetwork, so the order here and the order of the
// rows must change together. kTexCount stays last, as it gives the size of both.
enum Tex : u64 {
    kOpacity,
    kColor,
    kRoughness,
    kMetallic,
    kMetallicInv,
    kSpecular,
    kGlossinessInv,
    kAniso,
    kAnisoRotation,
    kBump,
    kNormal,
    kDisplacement,
    kScattering,
    kAo,
    kTexCount
};

// path is a pointer to a getter of the texture set, which lets one loop read every map.
struct TexRow {
    const char* suffix;
    const char* type;
    String (interfaces::IPbrTextureSet::*path)() const;
};

// Rows are matched to Tex by position alone, and a missing row still compiles, leaving null
// pointers at the end. The two metallic rows read the same file: for a material "Steel" it feeds
// both "Steel_metallicTex" and "Steel_metallicInvTex".
const TexRow kTexRows[kTexCount] = {
    {"_opacityTex", "fileTexture", &interfaces::IPbrTextureSet::opacity},
    {"_colorTex", "fileTexture", &interfaces::IPbrTextureSet::color},
    {"_roughnessTex", "fileTexture", &interfaces::IPbrTextureSet::roughness},
    {"_metallicTex", "fileTexture", &interfaces::IPbrTextureSet::metallic},
    {"_metallicInvTex", "fileTexture", &interfaces::IPbrTextureSet::metallic},
    {"_specularTex", "fileTexture", &interfaces::IPbrTextureSet::specular},
    {"_glossinessInvTex", "fileTexture", &interfaces::IPbrTextureSet::glossiness},
    {"_anisoTex", "fileTexture", &interfaces::IPbrTextureSet::aniso},
    {"_anisoRotationTex", "fileTexture", &interfaces::IPbrTextureSet::anisoRotation},
    {"_bumpTex", "bumpMap", &interfaces::IPbrTextureSet::bump},
    {"_normalTex", "normalMap", &interfaces::IPbrTextureSet::normal},
    {"_displacementTex", "bumpMap", &interfaces::IPbrTextureSet::displacement},
    {"_scatteringTex", "fileTexture", &interfaces::IPbrTextureSet::scattering},
    {"_aoTex", "fileTexture", &interfaces::IPbrTextureSet::ao},
};

// Reusing a node by name keeps a second application to the same material from piling up new
// textures. type matters only when a node has to be made.
tovra_sdk::Node findOrCreate(tovra_sdk::Scene& scene, const String& name, const char* type)
{
    tovra_sdk::Node found = scene.findNode(name);
    return found ? found : scene.createNode(String(type), name, String());
}

// What a conversion from a pbr material carries into the network; absent when
// a set is applied to a material directly.
struct FromPbr {
    math::RgbaT<double> borderColor;
    tovra_sdk::Output borderColorSource;
    String interpolation;
    double opacity = 1.0;
    // Takes precedence over both the opacity value and an opacity map when it is set.
    tovra_sdk::Output opacitySource;
    tovra_sdk::Output uvSource;
    double specularity = 0.0;
    bool flipGreen = false;
    double normalStrength = 1.0;
};

// Builds the texture network of set for material (uber or principled).
void buildNetwork(tovra_sdk::Scene& scene, tovra_sdk::Node material, const interfaces::IPbrTextureSet& set,
                  const FromPbr* from)
{
    const String name = material.name();
    const bool uber = material.isTypeOf(String("uber"));
    tovra_sdk::Output uv;
    // A conversion keeps the UV link of the old material. Applied directly, the set gets one
    // texform node that all its textures share.
    if (from) {
        uv = from->uvSource;
    } else {
        tovra_sdk::Node texform = findOrCreate(scene, name + "Texform", "texform");
        uv = texform.output(String("outUV"));
    }

    tovra_sdk::Node tex[kTexCount];
    for (u64 t = 0; t < kTexCount; ++t) {
        const String path = (set.*kTexRows[t].path)();
        // A map the set does not have leaves tex[t] empty, and the tests of tex[...] further down
        // rely on that.
        if (path.isEmpty())
            continue;
        tex[t] = findOrCreate(scene, name + kTexRows[t].suffix, kTexRows[t].type);
        if (!tex[t])
            continue;
        tex[t].setPath(path);
        // The |= operator links an output to an input, while = stores a plain value.
        tex[t]["uvCoord"] |= uv;
        if (from)
            tex[t]["interpolation"] = from->interpolation;
    }
    auto out = [&](Tex t, const char* output) { return tex[t].output(String(output)); };

    tovra_sdk::Input base = material["base"];
    tovra_sdk::Input specular = material["specular"];
    tovra_sdk::Input transmission = material["transmission"];
    tovra_sdk::Input subsurface = material["subsurface"];

    // One map drives the normal input: the normal map if there is one, else bump, else
    // displacement.
    tovra_sdk::Node relief;
    if (tex[kNormal]) {
        relief = tex[kNormal];
        // A conversion carries over the flag set on the old material; otherwise the path of the
        // map decides.
        relief["flipGreen"] = from ? from->flipGreen : PbrTextureSet::needsGreenFlip(relief.asPath());
        if (from)
            relief["strength"] = from->normalStrength;
    } else {
        for (Tex t : {kBump, kDisplacement}) {
            if (tex[t]) {
                relief = tex[t];
                // Bump and displacement run at half the normal strength: an old strength of 1.6
                // gives 0.8, and the default of 1.0 gives the same 0.5 as a direct application.
                relief["strength"] = from ? from->normalStrength * 0.5 : 0.5;
                break;
            }
        }
    }

    if (from) {
        // Only the color and occlusion textures take the old material's border color, as a value
        // and as a link.
        for (Tex t : {kColor, kAo}) {
            if (!tex[t])
                continue;
            tex[t]["borderColor"] = from->borderColor;
            tex[t]["borderColor"] |= from->borderColorSource;
        }
    }
    for (Tex t : {kOpacity, kMetallic, kRoughness})
        if (tex[t])
            tex[t]["borderColor"] = math::RgbaT<double>(0.5, 0.5, 0.5, 1.0);
    // These two read their image inverted: a fully metallic texel counts as 1 in the metallic
    // texture and 0 here, and high gloss becomes low roughness.
    for (Tex t : {kMetallicInv, kGlossinessInv})
        if (tex[t])
            tex[t]["invert"] = true;

    material["normal"] |= relief.output(String("outNormal"));

    tovra_sdk::Input opacity = material["opacity"];
    if (from) {
        opacity = from->opacity;
        // A link on the old material wins, then the opacity map. With neither, the input is
        // disconnected so that the value just stored takes effect.
        if (from->opacitySource)
            opacity |= from->opacitySource;
        else if (tex[kOpacity])
            opacity |= out(kOpacity, "outAlpha");
        else
            opacity.disconnect();
    } else if (tex[kOpacity]) {
        opacity |= out(kOpacity, "outAlpha");
    } else {
        // Clears a link that an earlier set may have left, since this set has no opacity map.
        opacity.disconnect();
    }

    // Plain values are set first and the maps are linked after them, here and in the specular and
    // subsurface blocks.
    base["weight"] = 1.0;
    base["metallic"] = 0.0;
    base["metallicRoughness"] = 75.0;
    base["color"] |= out(kColor, "outColor");
    base["weight"] |= out(kAo, "outAverage");
    base["metallic"] |= out(kMetallic, "outAverage");
    base["metallicRoughness"] |= out(kRoughness, "outAverage");

    specular["weight"] = 1.0;
    if (from) {
        const double s = from->specularity;
        // A specularity of 0.5 gives a roughness of 22.5 and an ior of 1.5; a specularity of 0
        // gives 45 and 1.0. The ior is clamped to the range 1 to 2.
        specular["roughness"] = 45.0 - 45.0 * s;
        specular["ior"] = 1.0 + (s < 0.0 ? 0.0 : s > 1.0 ? 1.0 : s);
    } else {
        specular["roughness"] = 50.0;
        specular["ior"] = 1.5;
    }
    specular["weight"] |= out(kMetallicInv, "outAverage");
    specular["roughness"] |= out(kRoughness, "outAverage");
    // The inverted metallic texture exists whenever the set has a metallic map, and it then drives
    // the specular weight. The specular and glossiness maps are linked only in sets without one.
    if (!tex[kMetallicInv]) {
        if (tex[kSpecular])
            specular["weight"] |= out(kSpecular, "outAverage");
        if (tex[kGlossinessInv])
            specular["roughness"] |= out(kGlossinessInv, "outAverage");
    }

    // Zero keeps subsurface off unless a scattering map drives the weight, although the color is
    // linked either way.
    subsurface["weight"] = 0.0;
    subsurface["weight"] |= out(kScattering, "outAverage");
    subsurface["color"] |= out(kColor, "outColor");

    // Only an uber material gets the anisotropy links, one pair for each of the three layers.
    if (uber) {
        for (tovra_sdk::Input* layer : {&base, &specular, &transmission}) {
            (*layer)["anisotropy"] |= out(kAniso, "outAverage");
            (*layer)["rotation"] |= out(kAnisoRotation, "outAverage");
        }
    }
}

} // namespace

// Returns true once the set has been handed to the material. A null material or one without a
// scene fails silently, while a wrong type or a set with nothing resolved is logged.
bool PbrTextureSet::applyTo(interfaces::INode* materialPtr) const
{
    if (!materialPtr)
        return false;
    tovra_sdk::Node material(materialPtr);
    if (!material.isTypeOf(StringVector{"pbr", "uber", "principled"})) {
        ox::logError("Cannot apply PBR texture set to other than PBR, Uber, or Principled materials.");
        return false;
    }
    tovra_sdk::Scene scene = material.scene();
    if (!scene)
        return false;
    // Both scopes last until any of the returns below. They end in reverse order, so the event
    // scope closes before the undo scope.
    tovra_sdk::Scene::UndoScope undo(scene, String("Redo PBR assignment"), String("Undo PBR assignment"));
    tovra_sdk::Scene::EventScope events(scene);

    if (material.isTypeOf(String("pbr"))) {
        material.setPath(m_inputPath);
        tovra_sdk::Input overrides = material["overrides"];
        // Every channel is written, also the empty ones, so file names from an earlier set do not
        // linger in the overrides.
        for (u64 c = 0; c < kChannels; ++c)
            overrides[String(channelName(c))] =
                m_paths[c].isEmpty() ? String() : ox::Path(m_paths[c], false).file(true);
        material["normalFlipGreen"] = needsGreenFlip(m_paths[9]);
        return true;
    }
    if (m_resolved == 0) {
        ox::logError("Cannot apply PBR texture set with zero resolved paths.");
        return false;
    }
    // The null argument marks a direct application: the network gets its own texform and the
    // built-in defaults.
    buildNetwork(scene, material, *this, nullptr);
    return true;
}

// Rebuilds the look of a pbr material on a new uber or principled node. Each failed precondition
// returns silently and leaves newNode as it was. No undo or event scope is opened here.
void convertPbrMaterial(Scene* scene, impl::Node* oldNode, impl::Node* newNode)
{
    if (!scene || !oldNode || !newNode)
        return;
    tovra_sdk::Node from(oldNode);
    tovra_sdk::Node to(newNode);
    if (!from.isTypeOf(String("pbr")) || !to.isTypeOf(StringVector{"principled", "uber"}))
        return;
    const ox::Path file(from.asPath(), true);
    if (!file.isFile())
        return;
    tovra_sdk::PbrTextureSet set;
    // The set is resolved afresh from the file the old material points at; with no map found there
    // is nothing to build.
    if (set.resolve(file.canonical()) == 0)
        return;

    FromPbr values;
    // Reading through a const reference limits the calls on the old material to const ones.
    const tovra_sdk::Node& source = from;
    // Border color and opacity are taken both as a value and as a link, since either may hold the
    // setting in use.
    values.borderColor = source["borderColor"].asRgba(true);
    values.borderColorSource = source["borderColor"].output();
    values.interpolation = source["interpolation"].asString(false);
    values.opacity = source["opacity"].asReal(true);
    values.opacitySource = source["opacity"].output();
    values.uvSource = source["uvCoord"].output();
    values.specularity = source["specularity"].asReal(true);
    values.flipGreen = source["normalFlipGreen"].asBool(false);
    values.normalStrength = source["normalStrength"].asReal(true);

    tovra_sdk::Scene sceneHandle(scene);
    // set and values are locals, which is enough because buildNetwork uses them only during the
    // call.
    buildNetwork(sceneHandle, to, *set.impl(), &values);
}

} // namespace ox::tovra_sdk::impl
