#pragma once
// UV channels and texture-coordinate defaults: the scene-preparation steps
// that wire textures to the UV channels of the shading point, and the lookup
// of the channel a texture uses under a given transform.
//
// Three engine-made node types stand between textures and the shading point:
// "defaultUVs" (outputs "uv0" to "uv15"), "namedUV" (output "uv", its channel
// chosen per transform node) and "impactInfo" (the tangent frame and bounds of
// the shading point). Unconnected texture transforms read channel 0; a
// transform node may name, per texture, a mesh channel ("channels" of the
// transform: texture and channel name) that its direct child meshes list in
// their own "channels".

#include <vector>

#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/attr_type.h>
#include <tovra_sdk/handles.h>

namespace ox::tovra {

// Most UV channels a mesh or a shading point carries.
inline constexpr u64 kMaxUvChannels = 16;

// One entry of a transform's "channels" list, resolved.
struct TextureChannel {
    // Empty when the entry's "channel" evaluates empty.
    String name;
    tovra_sdk::Node texture;
    // The node whose "uvCoord" input gets rewired.
    tovra_sdk::Node uvSource;
    // 0-15: fed by that output of defaultUVs; -2: fed by a namedUV; -1 otherwise.
    i64 index = -1;
};

// One match of a texture channel entry with a mesh channel.
struct NamedUvAssignment {
    tovra_sdk::Node xform;
    tovra_sdk::Node texture;
    tovra_sdk::Node uvSource;
    u64 channel = 0;
};

namespace uv_channels {

// Creates the defaultUVs and impactInfo nodes when missing, assigns the named
// channels, then connects every free "uvCoord" of a texform of `nodes` to
// channel 0 and the "tangentFrame" (and "localPosition") of every 3D texture
// to impactInfo.
void setupUvDefaults(tovra_sdk::Scene scene, const tovra_sdk::NodeVector& nodes);

// The named-channel assignment of the dirty transforms among `nodes`.
void assignNamedUvChannels(tovra_sdk::Scene scene, const tovra_sdk::NodeVector& nodes);

// Connects target's input to source's output when both exist with that type
// and the input is not connected yet; true when it connected.
bool connectIfFree(tovra_sdk::Node target, const char* inputName, const tovra_sdk::Node& source,
                   const char* outputName, tovra_sdk::AttrType type);
// The same with the output named like the input.
bool connectSameName(tovra_sdk::Node target, const char* name, const tovra_sdk::Node& source,
                     tovra_sdk::AttrType type);

// Descends through wrapper nodes (bump, normal and displacement maps,
// triplanar, vector-to-scalar ...) to the node that owns a "uvCoord" input.
tovra_sdk::Node findUvNode(tovra_sdk::Node node);

// The node whose "uvCoord" is to be rewired for a texture and its current
// channel index (as TextureChannel::index); empty when there is none.
tovra_sdk::Node findUvSource(const tovra_sdk::Node& texture, i64& index);

// The resolved "channels" entries of a transform node; their number.
u64 collectTextureChannels(const tovra_sdk::Node& xform, std::vector<TextureChannel>& out);

} // namespace uv_channels

// The channel that the namedUV node (or the namedUV feeding uvNode's
// "uvCoord") gives to xform; -1 when there is none.
i64 resolveUvChannel(const tovra_sdk::Node& uvNode, const tovra_sdk::Node& xform);

} // namespace ox::tovra
