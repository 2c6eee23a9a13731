// UV channels: default wiring of texture coordinates and tangent frames, and
// the per-transform assignment of named mesh channels through namedUV nodes.

#include "engine/scene/uv_channels.h"

#include <cstdio>
#include <cstring>

#include <ox/log.h>

#include "textures/uv_nodes.h"

namespace ox::tovra {

namespace sdk = ox::tovra_sdk;
using sdk::AttrType;

namespace {

using ull = unsigned long long;

// Connections cannot form cycles; this bound only stops a damaged graph.
constexpr int kMaxWalk = 1024;

// An empty handle stands for a missing node and for a missing input alike, so callers test one
// result instead of asking hasInput before each lookup.
sdk::Input inputOf(const sdk::Node& node, const char* name)
{
    if (!node || !node.hasInput(String(name)))
        return sdk::Input();
    return node.input(String(name));
}

sdk::Input memberOf(const sdk::Input& parent, const char* name)
{
    if (!parent || !parent.hasInput(String(name)))
        return sdk::Input();
    return parent.input(String(name));
}

// The node feeding an input, empty when it is not connected.
sdk::Node sourceNode(const sdk::Input& input)
{
    if (!input || !input.connected())
        return sdk::Node();
    return input.output().node();
}

// The type test has to precede the cast, which is unchecked. data() gives const access, hence the
// const_cast: callers clear and assign through the result. A null result covers both a node of
// another type and a namedUV without data.
nodes::NamedUvRecord* recordOf(const sdk::Node& node)
{
    if (!node || !node.isTypeOf(String("namedUV")))
        return nullptr;
    return static_cast<nodes::NamedUvRecord*>(const_cast<void*>(node.data()));
}

// The record keeps no removal of single entries: keep the entries of the
// transform nodes of the scene that are not being reassigned and drop the
// rest (the entries of removed transforms go with them).
void dropEntries(nodes::NamedUvRecord& record, const sdk::NodeVector& xforms, const std::vector<const void*>& drop)
{
    // Channel numbers are copied out because the record is emptied before it is refilled. With
    // entries A to 2 and B to 5 and A in `drop`, only B to 5 is kept; an entry whose transform is
    // absent from `xforms` is not visited here and disappears too.
    std::vector<std::pair<const sdk::interfaces::INode*, u64>> kept;
    for (const sdk::Node& y : xforms) {
        const sdk::interfaces::INode* key = y.impl();
        bool dropped = false;
        for (const void* d : drop)
            dropped = dropped || d == key;
        if (dropped)
            continue;
        if (const u64* channel = record.find(key))
            kept.emplace_back(key, *channel);
    }
    record.clear();
    for (const auto& [key, channel] : kept)
        record.assign(key, channel);
}

} // namespace

namespace uv_channels {

bool connectIfFree(sdk::Node target, const char* inputName, const sdk::Node& source, const char* outputName,
                   AttrType type)
{
    if (!target || !source || !target.hasInput(String(inputName), type) ||
        !source.hasOutput(String(outputName), type))
        return false;
    sdk::Input input = target.input(String(inputName));
    // An existing connection wins over the default, so repeating the setup leaves wiring that is
    // already in place untouched.
    if (input.connected())
        return false;
    return input.connect(source.output(String(outputName)));
}

bool connectSameName(sdk::Node target, const char* name, const sdk::Node& source, AttrType type)
{
    return connectIfFree(target, name, source, name, type);
}

sdk::Node findUvNode(sdk::Node node)
{
    // The order matters: the first connected name decides the branch, so with both xAxis and yAxis
    // connected only xAxis is followed.
    static const char* const passThrough[] = {"map", "xAxis", "yAxis", "zAxis", "vec2", "vec3", "vec4"};
    for (int step = 0; step < kMaxWalk && node; ++step) {
        if (node.hasInput(String("uvCoord")))
            return node;
        sdk::Node next;
        bool qualified = false;
        for (const char* name : passThrough) {
            const sdk::Input input = inputOf(node, name);
            if (input && input.connected()) {
                next = input.output().node();
                qualified = true;
                break;
            }
        }
        // A dead end returns the node reached, which then has no uvCoord. That is why findUvSource
        // checks for the input again.
        if (!qualified || !next)
            return node;
        node = next;
    }
    return node;
}

// Follows uvCoord connections upstream and returns the last node before the channel source. For a
// bitmap fed by a texform that reads uv3 of defaultUVs, the result is the texform with index 3, so
// rewiring happens behind the texform and keeps its effect.
sdk::Node findUvSource(const sdk::Node& texture, i64& index)
{
    index = -1;
    sdk::Node current = findUvNode(texture);
    sdk::Input input = inputOf(current, "uvCoord");
    if (!input)
        return sdk::Node();
    for (int step = 0; step < kMaxWalk; ++step) {
        if (!input)
            return sdk::Node();
        if (!input.connected())
            return current;
        const sdk::Output output = input.output();
        const sdk::Node source = output.node();
        if (source.isTypeOf(String("defaultUVs"))) {
            // The channel number is recovered by comparing the connected output with each named
            // one. If none matches, index stays -1 and the node is still returned as one that can
            // be rewired.
            for (u64 k = 0; k < kMaxUvChannels; ++k) {
                char name[8];
                std::snprintf(name, sizeof name, "uv%llu", (ull)k);
                if (source.hasOutput(String(name)) && source.output(String(name)).impl() == output.impl()) {
                    index = static_cast<i64>(k);
                    break;
                }
            }
            return current;
        }
        if (source.isTypeOf(String("namedUV"))) {
            index = -2;
            return current;
        }
        current = source;
        // A source without a uvCoord leaves `input` empty, and the next step returns an empty
        // node: such a chain has no input to redirect.
        input = inputOf(source, "uvCoord");
    }
    return sdk::Node();
}

u64 collectTextureChannels(const sdk::Node& xform, std::vector<TextureChannel>& out)
{
    out.clear();
    const sdk::Input channels = inputOf(xform, "channels");
    if (!channels)
        return 0;
    for (u64 i = 0; i < channels.inputCount(); ++i) {
        const sdk::Input element = channels.input(i);
        const sdk::Input textureInput = memberOf(element, "texture");
        const sdk::Node texture = textureInput ? textureInput.asNode(false) : sdk::Node();
        TextureChannel entry;
        entry.uvSource = findUvSource(texture, entry.index);
        // Entries without a node to rewire are dropped, so the returned number can be smaller than
        // the length of the transform's list.
        if (!entry.uvSource)
            continue;
        const sdk::Input channel = memberOf(element, "channel");
        entry.name = channel ? channel.asString(true) : String();
        entry.texture = texture;
        out.push_back(entry);
    }
    return out.size();
}

void assignNamedUvChannels(sdk::Scene scene, const sdk::NodeVector& nodes)
{
    if (!scene.findNode(String("defaultUVs")))
        return;
    std::vector<sdk::Node> dirtyXforms;
    for (const sdk::Node& n : nodes)
        if (n && n.dirty(true) && n.isTypeOf(String("xform")))
            dirtyXforms.push_back(n);

    // Stale assignments of the dirty transforms go first.
    if (!dirtyXforms.empty()) {
        std::vector<const void*> drop;
        for (const sdk::Node& x : dirtyXforms)
            drop.push_back(x.impl());
        // Taken from the whole scene, not from `nodes`: dropEntries keeps only entries of
        // transforms in this list, and those of clean transforms must survive.
        sdk::NodeVector xforms;
        for (const sdk::Node& n : scene.nodes())
            if (n.isTypeOf(String("xform")))
                xforms.push_back(n);
        for (const sdk::Node& u : scene.nodes(String("namedUV"))) {
            nodes::NamedUvRecord* record = recordOf(u);
            if (!record)
                continue;
            dropEntries(*record, xforms, drop);
            // A namedUV that no transform uses any more goes away. This pass has to stay ahead of
            // the createNode below, or a new node still without entries could be removed with the
            // stale ones.
            if (record->size() == 0)
                scene.removeNode(u);
        }
    }

    std::vector<NamedUvAssignment> assignments;
    std::vector<TextureChannel> entries;
    for (const sdk::Node& x : dirtyXforms) {
        const sdk::Input children = inputOf(x, "children");
        if (!children || children.inputCount() == 0 || collectTextureChannels(x, entries) == 0)
            continue;
        for (u64 ci = 0; ci < children.inputCount(); ++ci) {
            const sdk::Node child = children.input(ci).asNode(false);
            const sdk::Input names = inputOf(child, "channels");
            if (!names || !names.isArray(AttrType::String))
                continue;
            u64 n = names.inputCount();
            if (n > kMaxUvChannels) {
                logWarning("Too many UV channels on '%s', clamping to maximum of 16.", child.name().buf());
                n = kMaxUvChannels;
            }
            for (TextureChannel& e : entries) {
                // The position of the name in the mesh's list is the channel number: with "base"
                // and "detail" listed, an entry named "detail" gets 1. The first of two equal
                // names wins, and j == n means no match.
                u64 j = 0;
                while (j < n && names.input(j).asString(true) != e.name)
                    ++j;
                if (j == n)
                    continue;
                assignments.push_back(NamedUvAssignment{x, e.texture, e.uvSource, j});
                // A texture already fed by a namedUV needs only a new entry in that record, and
                // one already reading output j of defaultUVs needs nothing. Other textures get a
                // namedUV of their own.
                if (e.index == -2 || e.index == static_cast<i64>(j))
                    continue;
                sdk::Node named = scene.createNode(String("namedUV"));
                sdk::Input uvCoord = inputOf(e.uvSource, "uvCoord");
                if (named && uvCoord && named.hasOutput(String("uv")))
                    uvCoord.connect(named.output(String("uv")));
                // Remembered so that the next child mesh listing the name at the same position
                // does not create another node.
                e.index = static_cast<i64>(j);
            }
        }
    }

    // Entries are written after all rewiring, looking up the feeding node afresh, so they land in
    // the record that now supplies the texture. Textures left on defaultUVs are passed over.
    for (const NamedUvAssignment& a : assignments) {
        const sdk::Node v = sourceNode(inputOf(a.uvSource, "uvCoord"));
        if (!v || !v.isTypeOf(String("namedUV")))
            continue;
        nodes::NamedUvRecord* record = recordOf(v);
        if (!record) {
            logError("Null data on named UV for assignment %s -> %s (index %llu).", a.xform.name().buf(),
                     a.uvSource.name().buf(), (ull)a.channel);
            continue;
        }
        record->assign(a.xform.impl(), a.channel);
    }
}

void setupUvDefaults(sdk::Scene scene, const sdk::NodeVector& nodes)
{
    sdk::Node defaultUvs = scene.findNode(String("defaultUVs"));
    if (!defaultUvs)
        defaultUvs = scene.createNode(String("defaultUVs"));
    sdk::Node impactInfo = scene.findNode(String("impactInfo"));
    if (!impactInfo)
        impactInfo = scene.createNode(String("impactInfo"));

    // Needs defaultUVs to exist, as it returns at once otherwise. It also runs before the default
    // wiring: free uvCoord inputs still count as index -1 and can receive a namedUV, after which
    // connectIfFree finds them taken.
    assignNamedUvChannels(scene, nodes);

    for (const sdk::Node& n : nodes) {
        if (!n)
            continue;
        if (n.isTypeOf(String("texform")))
            connectIfFree(n, "uvCoord", defaultUvs, "uv0", AttrType::Vec2);
        if (n.isTypeOf(String("texture3d"))) {
            connectSameName(n, "tangentFrame", impactInfo, AttrType::Mat3);
            connectSameName(n, "localPosition", impactInfo, AttrType::Pos3);
        }
    }
}

} // namespace uv_channels

i64 resolveUvChannel(const sdk::Node& uvNode, const sdk::Node& xform)
{
    if (!uvNode)
        return -1;
    const nodes::NamedUvRecord* record = recordOf(uvNode);
    // Accepts either the namedUV itself or a node directly fed by one; longer chains are not
    // followed.
    if (!record)
        record = recordOf(sourceNode(inputOf(uvNode, "uvCoord")));
    if (!record || !xform)
        return -1;
    const u64* channel = record->find(xform.impl());
    return channel ? static_cast<i64>(*channel) : -1;
}

} // namespace ox::tovra
