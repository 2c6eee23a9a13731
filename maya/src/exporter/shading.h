#pragma once
// What the material, texture and shading-group exporters share beside the
// Exporter's own operations: the record of one host colour attribute with the
// texture nodes found upstream of it, and the few helpers that need no
// exporter state.

#include <maya/MColor.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MIntArray.h>
#include <maya/MObjectHandle.h>

#include <ox/ds/vector.h>
#include <tovra_sdk/handles.h>

namespace ox::tovra_maya {

// One host colour attribute: its value and the engine nodes found upstream of
// its plug, in discovery order. The first node is the one a material input
// connects to.
struct ColorInput {
    MColor color{0.0f, 0.0f, 0.0f, 1.0f};
    ox::ds::Vector<ox::tovra_sdk::Node> nodes;
    // Host texture nodes whose translation is under way in this walk. A node
    // met again while it is still being translated is not descended into, so a
    // texture fed (directly or through others) by its own output ends the walk
    // instead of recursing without end.
    ox::ds::Vector<MObjectHandle> walking;
};

// The shader a shading group feeds to its members: the source of its
// "surfaceShader", else of its "miMaterialShader"; null for an invalid group.
MObjectHandle surfaceShaderOf(MObjectHandle shadingGroup);

// The coat node held by the material's "layer" input, created (named after the
// material with "_layer") when it has none.
ox::tovra_sdk::Node getOrCreateLayer(ox::tovra_sdk::Scene scene, ox::tovra_sdk::Node material);

// Connects each node that produces "outUV" to the "uvCoord" of the closest
// node before it in the list that has one: the placements of a texture network
// feed the textures they were found on.
void chainPlacements(const ox::ds::Vector<ox::tovra_sdk::Node>& nodes);

// True when the list holds that very node.
bool holdsNode(const ox::ds::Vector<ox::tovra_sdk::Node>& nodes, const ox::tovra_sdk::Node& node);

} // namespace ox::tovra_maya
