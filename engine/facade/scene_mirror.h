#pragma once
// The mirror of a scene: the render scene never reads the live scene the host
// edits but a copy of it, and every edit reaches that copy by name. A node's
// counterpart is the mirror's node of the same name and type, an input's the
// input at the same path in the counterpart, an output's the output of the
// same path. The functions below only read their source and only write their
// mirror; which scene is the mirror is always passed (or taken from the
// target input), so the same functions keep the engine's snapshot of the live
// scene and the render scene's copy in step.

#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra_sdk::ipr {

// The counterpart of `source` in `mirror`, or an empty node. A node of the
// name but of another type is no counterpart and is left alone (a scene
// never gives a used name to a second node, so none can be made either). A
// node removed from the mirror earlier is
// restored and takes the source's inputs again (a node created anew under an
// old name must not inherit the old node's values). With `create`, a missing
// counterpart is created with every input copied (the nodes its node-valued
// inputs refer to are mirrored in turn).
Node mirrorNode(Scene mirror, const Node& source, bool create);

// The input of `mirror` at `path` (an input path, node name first) of the
// counterpart of `sourceNode`; empty when either is missing.
Input mirrorInputAt(Scene mirror, const Node& sourceNode, const String& path, bool create);
Input mirrorInput(Scene mirror, const Input& source, bool create);
Output mirrorOutput(Scene mirror, const Output& source, bool create);

// Copies value, structure and connection of `source` onto `target`. Inputs of
// different types are left alone. Arrays gain elements up to the source's
// count (a longer target keeps its extra elements) and objects gain the
// members they lack when `create`. A mesh's "polygons" first clear the
// tangents of every step of the target (they belong to the old polygons).
void copyInputTo(const Input& source, Input target, bool create);

// Copies every input of `source` onto `target`, by position; missing inputs
// are created when `create`.
void copyNodeInputs(Scene mirror, const Node& source, Node target, bool create);

// True when copyInputTo(source, target, ...) would change nothing: equal
// types and values (vectors and matrices within the setters' own tolerance,
// buffers byte for byte, node values by name), every source element and
// member equal in the target, and a connected source connected to the
// counterpart of its output. A target's extra elements or members, and a
// connection of a target whose source has none, do not count: the copy
// leaves them as they are.
bool sameAsCopy(const Input& source, const Input& target);

// True when the target is connected exactly as the source is: to the
// counterpart of the source's output, or (for a source without one) to
// nothing.
bool sameConnection(const Input& source, const Input& target);

// The connection of `target` made like the source's: connected to the
// counterpart of its output (created when `create`), or disconnected.
void copyConnection(const Input& source, Input target, bool create);

// ---- exact copies --------------------------------------------------------
// The engine's snapshot of the live scene must equal it, not merely hold
// what a copy carries across: these make exact copies (arrays cut back to
// the source's count, members the source lacks removed, every connection or
// its absence copied).

// Makes `target` an exact copy of `source`; nodes it refers to are found or
// made with stageNode.
void syncInputTo(const Input& source, Input target);

// The node of `mirror` named like `source`, made an exact copy of it when it
// is new or restored (a node already there is kept as it is: the snapshot
// follows it change by change). A node of the name but of another type is
// no counterpart.
Node stageNode(Scene mirror, const Node& source);

// Every input of `source` copied exactly onto `target` by name; inputs the
// source lacks are removed.
void syncNodeInputs(const Node& source, Node target);

} // namespace ox::tovra_sdk::ipr
