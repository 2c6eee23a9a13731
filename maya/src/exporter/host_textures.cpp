// Host textures upstream of a shading network: file, checker, grid and 2D
// placement nodes become engine texture nodes, plug-in texture nodes are
// collected as they were exported, and the placements are wired to the
// textures they were found on. Also the exporter's entry for any host node a
// connection reaches, exported by kind.

#include <maya/MFn.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MRenderUtil.h>

#include <ox/fs.h>
#include <ox/log.h>
#include <ox/path.h>

#include "src/exporter/exporter.h"
#include "src/exporter/shading.h"
#include "src/predicates.h"

namespace ox::tovra_maya {

using ox::tovra_sdk::Input;
using ox::tovra_sdk::Node;
using Rgba = ox::math::RgbaT<double>;
using Vec2 = ox::math::VecT<2, double>;

namespace {

// Walks upstream from a host attribute and turns each recognised texture or placement it meets
// into an engine node, listing the nodes in a ColorInput in the order found. collectPlugTextures
// picks the translator by node kind, and the checker, grid and file translators call back into the
// walk for their own inputs, so the search is recursive. The walking list in the ColorInput holds
// the nodes on the current path and stops loops. Placements are only listed during the walk;
// chainPlacements must run afterwards to connect them. exportNode does both for a single texture,
// while callers of collectTextures do the second step themselves.
constexpr double kDegreesPerRadian = 57.29577951308232;

// Tells whether the node is on the path being walked now, not whether it was ever visited. A file
// feeding both colours of a checker is therefore walked twice, while a node that feeds itself
// through others is skipped the second time.
bool isWalking(const ColorInput& out, const MObjectHandle& node)
{
    for (const MObjectHandle& h : out.walking)
        if (h == node)
            return true;
    return false;
}

// Marks a host node as under translation for the lifetime of the guard.
class WalkGuard {
public:
    // Guards must end in the reverse order of their creation, since the destructor removes the
    // last entry whatever it is; keeping them as locals of the recursive calls ensures this, also
    // on early returns.
    WalkGuard(ColorInput& out, const MObjectHandle& node) : m_out(out) { m_out.walking.push_back(node); }
    ~WalkGuard() { m_out.walking.pop_back(); }
    // A copy would remove a second entry from the list when destroyed.
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;

private:
    ColorInput& m_out;
};

// The texture's engine node, made on its first translation.
Node textureNode(Exporter& exporter, const MObjectHandle& texture, const char* type)
{
    Node node = exporter.exportedNode(texture);
    if (node.isNull())
        node = exporter.createNode(texture.object(), ox::String(type));
    return node;
}

// Keeps the first position of a node reached by several paths. Position matters, because callers
// take the front node as the texture to connect and chainPlacements goes by order.
void appendOnce(ColorInput& out, const Node& node)
{
    if (!holdsNode(out.nodes, node))
        out.nodes.push_back(node);
}

// Walks the attributes in the order given and stops at the first failure; nodes found until then
// stay in the list.
MStatus collectAll(Exporter& exporter, const MObjectHandle& texture, std::initializer_list<const char*> attributes,
    ColorInput& out)
{
    for (const char* attribute : attributes)
        if (exporter.collectTextures(texture, MString(attribute), out) != MS::kSuccess)
            return MS::kFailure;
    return MS::kSuccess;
}

} // namespace

bool holdsNode(const ox::ds::Vector<Node>& nodes, const Node& node)
{
    for (const Node& n : nodes)
        if (n == node)
            return true;
    return false;
}

// Connects each node with an "outUV" output to the "uvCoord" input of the nearest node before it
// that has one. With textures T1, T2 and placements P1, P2 listed as T1, P1, T2, P2, the target is
// T1 when P1 is reached, stays T1 past P1 if that has no "uvCoord", and becomes T2 in time for P2.
void chainPlacements(const ox::ds::Vector<Node>& nodes)
{
    if (nodes.size() < 2)
        return;
    Input target;
    for (u64 i = 0; i + 1 < nodes.size(); ++i) {
        if (nodes[i].hasInput("uvCoord"))
            target = nodes[i].input("uvCoord");
        if (nodes[i + 1].hasOutput("outUV") && !target.isNull())
            target |= nodes[i + 1].output("outUV");
    }
}

MStatus Exporter::collectTextures(MObjectHandle node, const MString& attribute, ColorInput& out)
{
    if (!node.isValid())
        return MS::kInvalidParameter;
    // An attribute the host node lacks gives a null plug, which counts as success with nothing
    // found; only an invalid node is an error here.
    const MFnDependencyNode fn(node.object());
    return collectPlugTextures(fn.findPlug(attribute, true), out);
}

MStatus Exporter::collectPlugTextures(MPlug plug, ColorInput& out)
{
    if (plug.isNull())
        return MS::kSuccess;
    MPlugArray sources;
    // The flags ask for connections in which this plug is the destination, so only upstream nodes
    // are returned.
    plug.connectedTo(sources, true, false);
    for (unsigned int i = 0; i < sources.length(); ++i) {
        const MObjectHandle source(sources[i].node());
        // A loop is not an error: the source is passed over and the others are still read. Sources
        // of a kind not tested below are passed over too, without looking further upstream.
        if (!source.isValid() || isWalking(out, source))
            continue;
        MStatus status = MS::kSuccess;
        if (isFileTexture(source)) {
            status = exportFileTexture(source, out);
        } else if (isGrid(source)) {
            status = exportGrid(source, out);
        } else if (isChecker(source)) {
            status = exportChecker(source, out);
        } else if (isPlace2dTexture(source)) {
            status = exportPlace2dTexture(source, out);
        } else if (isPluginNode(source)) {
            // Plug-in textures are exported by the plug-in node pass; one not
            // exported yet has nothing to connect to.
            const Node node = exportedNode(source);
            if (node.isNull())
                continue;
            out.nodes.push_back(node);
            const WalkGuard guard(out, source);
            // The same key names the input on the engine node and the attribute on the host node,
            // so only attributes with an engine counterpart are followed.
            for (const auto& entry : messageOutputNames())
                if (node.hasInput(entry.key))
                    collectTextures(source, MString(entry.key.buf()), out);
            continue;
        }
        if (status != MS::kSuccess)
            return MS::kFailure;
    }
    return MS::kSuccess;
}

MStatus Exporter::exportChecker(MObjectHandle texture, ColorInput& out)
{
    if (!texture.isValid())
        return MS::kFailure;
    const WalkGuard guard(out, texture);
    Node node = textureNode(*this, texture, "checker");
    // Listed before its inputs are walked, so that in a fresh list the front node is this texture
    // and not one that feeds it. The grid and file translators keep the same order.
    appendOnce(out, node);
    MFnDependencyNode fn(texture.object());
    node["color1"] = plugValue(fn, MString("color1"), Rgba(1.0, 1.0, 1.0, 1.0));
    node["color2"] = plugValue(fn, MString("color2"), Rgba(0.0, 0.0, 0.0, 1.0));
    // The engine's checker swaps its colours the other way round.
    node["invert"] = !plugValue(fn, MString("invert"), false);
    return collectAll(*this, texture, {"color1", "color2", "uvCoord"}, out);
}

MStatus Exporter::exportGrid(MObjectHandle texture, ColorInput& out)
{
    if (!texture.isValid())
        return MS::kFailure;
    const WalkGuard guard(out, texture);
    Node node = textureNode(*this, texture, "grid");
    appendOnce(out, node);
    MFnDependencyNode fn(texture.object());
    node["color"] = plugValue(fn, MString("lineColor"), Rgba(1.0, 1.0, 1.0, 1.0));
    node["background"] = plugValue(fn, MString("fillerColor"), Rgba(0.0, 0.0, 0.0, 1.0));
    node["count"] = Vec2(1.0, 1.0);
    // The two separate host widths become one engine pair, u first.
    node["thickness"] = Vec2(plugValue(fn, MString("uWidth"), 0.1), plugValue(fn, MString("vWidth"), 0.1));
    return collectAll(*this, texture, {"lineColor", "fillerColor", "uvCoord"}, out);
}

MStatus Exporter::exportFileTexture(MObjectHandle texture, ColorInput& out)
{
    if (!texture.isValid())
        return MS::kFailure;
    const WalkGuard guard(out, texture);
    Node node = textureNode(*this, texture, "fileTexture");
    appendOnce(out, node);
    MFnDependencyNode fn(texture.object());

    // Only what changed is written, so that an unchanged texture raises no
    // change event in a running interactive render.
    // A name the host finds elsewhere (below the project) is taken as the
    // host finds it. An image that is not there at all (a scene from another
    // machine) leaves the texture without a file, so that it shows its
    // default colour: a path the engine cannot find would refuse the render.
    ox::String named = plugValue(fn, MString("fileTextureName"), ox::String());
    if (!named.isEmpty() && !ox::fs::isFile(named)) {
        MString exact;
        if (MRenderUtil::exactFileTextureName(MString(named.buf()), false, MString(), fn.name(), exact) &&
            exact.length() != 0) {
            named = ox::String(exact.asUTF8());
        } else {
            ox::logWarning("The image '%s' of %s is not found; the texture shows its default colour.", named.buf(),
                           fn.name().asUTF8());
            named = ox::String();
        }
    }
    // Both paths are normalized before comparing, so two spellings of the same path do not count
    // as a change.
    const ox::Path current(node.asPath(), false);
    const ox::Path wanted(named, false);
    if (current.normalized() != wanted.normalized()) {
        node["dir"] = wanted.dir();
        node["file"] = wanted.file(false);
        if (!wanted.ext(false).isEmpty())
            node["ext"] = wanted.ext(true);
    }

    const Rgba border = plugValue(fn, MString("defaultColor"), Rgba(0.5, 0.5, 0.5, 1.0));
    const Rgba held = node["borderColor"].asRgba();
    // One channel off by 1e-12 or more is enough to rewrite the whole colour; smaller differences
    // count as rounding.
    bool borderDiffers = false;
    for (int c = 0; c < 4; ++c)
        borderDiffers = borderDiffers || std::abs(border[c] - held[c]) >= 1e-12;
    if (borderDiffers)
        node["borderColor"] = border;

    // Lower case comes first, so "Raw" also matches and is written as "linear". An empty name
    // leaves the engine's value as it is.
    ox::String space = plugValue(fn, MString("colorSpace"), ox::String()).toLower(true);
    if (!space.isEmpty()) {
        if (space == "raw")
            space = "linear";
        if (node["colorSpace"].asString() != space)
            node["colorSpace"] = space;
    }
    return collectTextures(texture, MString("uvCoord"), out);
}

// Needs no guard, since it follows no inputs and the walk ends here.
MStatus Exporter::exportPlace2dTexture(MObjectHandle texture, ColorInput& out)
{
    if (!texture.isValid())
        return MS::kFailure;
    Node node = textureNode(*this, texture, "mayaTexform");
    appendOnce(out, node);
    MFnDependencyNode fn(texture.object());
    node["coverage"] = plugValue(fn, MString("coverage"), Vec2(1.0, 1.0));
    node["translateFrame"] = plugValue(fn, MString("translateFrame"), Vec2(0.0, 0.0));
    // The host value is in radians and the engine takes degrees: 1.5708 becomes about 90. The same
    // holds for "rotate" below.
    node["rotateFrame"] = plugValue(fn, MString("rotateFrame"), 0.0) * kDegreesPerRadian;
    node["mirrorU"] = plugValue(fn, MString("mirrorU"), false);
    node["mirrorV"] = plugValue(fn, MString("mirrorV"), false);
    node["wrapU"] = plugValue(fn, MString("wrapU"), true);
    node["wrapV"] = plugValue(fn, MString("wrapV"), true);
    node["stagger"] = plugValue(fn, MString("stagger"), false);
    node["repeat"] = plugValue(fn, MString("repeatUV"), Vec2(1.0, 1.0));
    node["offset"] = plugValue(fn, MString("offset"), Vec2(0.0, 0.0));
    node["rotate"] = plugValue(fn, MString("rotateUV"), 0.0) * kDegreesPerRadian;
    return MS::kSuccess;
}

// Exports a node of any supported kind and returns its engine node, or a null node when the kind
// is not handled or the translation fails.
Node Exporter::exportNode(MObjectHandle handle)
{
    if (!handle.isValid())
        return Node();
    const MObject object = handle.object();
    if (object.hasFn(MFn::kTransform))
        return isDirectionTransform(handle) ? exportedTransformNode(handle) : Node();
    if (object.hasFn(MFn::kCamera)) {
        Node camera = exportedNode(handle);
        if (camera.isNull())
            camera = createNode(object, ox::String("camera"));
        // An existing camera is updated as well, so each call brings it up to the host's present
        // state.
        if (!camera.isNull())
            updateCamera(handle, camera);
        return camera;
    }
    // Unlike the texture walk, which only picks up plug-in nodes already exported, this exports
    // the node on the spot.
    if (isPluginNode(handle))
        return exportPluginNode(handle) == MS::kSuccess ? exportedNode(handle) : Node();
    if (isLambert(handle))
        return exportLambert(handle);
    if (isStandardSurface(handle))
        return exportStandardSurface(handle);
    if (isAiStandard(handle))
        return exportAiStandard(handle);

    using Translation = MStatus (Exporter::*)(MObjectHandle, ColorInput&);
    // The four texture translators share one signature, so the kind test only selects one and the
    // handling of the result is written once.
    Translation translation = nullptr;
    if (isFileTexture(handle))
        translation = &Exporter::exportFileTexture;
    else if (isGrid(handle))
        translation = &Exporter::exportGrid;
    else if (isChecker(handle))
        translation = &Exporter::exportChecker;
    else if (isPlace2dTexture(handle))
        translation = &Exporter::exportPlace2dTexture;
    if (!translation)
        return Node();
    ColorInput textures;
    if ((this->*translation)(handle, textures) != MS::kSuccess || textures.nodes.empty())
        return Node();
    chainPlacements(textures.nodes);
    // The list started empty and each translator adds its own node first, so the front is the node
    // for this handle; the rest are its upstream textures and placements.
    return textures.nodes.front();
}

} // namespace ox::tovra_maya
