#pragma once
// The common ground of the smart materials: nodes that, when the scene is
// prepared, build a small graph of the engine's own material nodes in their
// scene and name its top node through `outNode`.
//
// The generated nodes are ordinary scene nodes, named after their parent with
// a fixed suffix, found again by name at every Prep and never removed here.
// Every write a Prep makes to them is skipped when the input already holds
// that value or that connection: a Prep that finds its graph up to date must
// leave the scene without a single change event, or an interactive render
// that re-prepares on every event would never settle.

#include "framework/node_lib.h"

namespace ox::nodes {

// The scene's node of that name, whatever its type; else a new node of the
// type under that name (empty when it cannot be made).
sdk::Node findOrCreateNode(sdk::Scene scene, String name, String type);

// Gives `to` the stored value and the connection of every input of `from`
// that `to` has under the same name and type; arrays and objects are passed
// over, and nothing happens when both are the same node.
void copyInputs(sdk::Node from, sdk::Node to);

// The node's input of that name, or an empty handle (never made ad hoc).
sdk::Input inputOf(const sdk::Node& node, const char* name);

// Guarded writes: each leaves an input that already holds the value alone.
// An empty handle takes nothing. NaN counts as equal to NaN.
void writeReal(sdk::Input input, double value);
void writeRgba(sdk::Input input, const Rgba& value);
void writeNode(sdk::Input input, const sdk::Node& value);
// The stored value of `source`, in its own type, into `input`.
void writeValueOf(sdk::Input input, const sdk::Input& source);
// Connects `input` to `output`, or disconnects it when `output` is empty.
void follow(sdk::Input input, const sdk::Output& output);
// `input` takes the stored value of `source` and follows its connection.
void mirror(sdk::Input input, const sdk::Input& source);

// min(max(x, lo), hi); a NaN gives lo.
double clampValue(double x, double lo, double hi);

// The colour of the scattering medium under a urethane coat: the colour's hue
// and saturation, its value raised by the translucence t, less for colours
// that are already bright or light. Alpha 1.
Rgba urethaneScatteringColor(const Rgba& color, double t);

} // namespace ox::nodes
