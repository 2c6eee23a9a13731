#pragma once
// Node preparation: the first step of every scene update. It brings the SDK
// scene into the state the translation expects, in this order: smart nodes
// build their internal networks, dirty meshes get tangents, geometry
// modifiers run on the dirty leaves, textures get their UV sources, and every
// node the render state depends on has its node-library Prep called.
//
// Modifiers are repeatable: before a leaf's modifiers run, the inputs they
// change are put back to their base values (kept in "<input>_stash" inputs
// of the leaf), so running an update twice gives the same geometry.

#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/scene/update_flags.h"

namespace ox::tovra {

// The whole step. A camera-only change returns true at once. Sets
// flags.materials when the scene has smart nodes and flags.geometry when a
// modifier changed a node. False (logged) when a mesh cannot be prepared or a
// Prep function fails; the Prep pass then stops at the failing node.
bool prepareNodes(tovra_sdk::Scene scene, UpdateFlags& flags, const tovra_sdk::PathVector& paths);

// Smart nodes: each builds its network (a "pbr" without a connected
// "uvCoord" first gets a "<name>__deftexform__" texform) and the node its
// "outNode" names is appended to `out`, followed by that node's
// dependencies. A missing output node is logged and skipped.
void expandSmartNodes(tovra_sdk::Scene scene, UpdateFlags& flags, tovra_sdk::NodeVector& out);

// True when the modifier's "modifies" list names "points" or "uvs" (the
// changes after which a mesh needs new tangents).
bool modifiesMeshData(const tovra_sdk::Node& modifier);

// Tangent preparation of the mesh nodes of `nodes` (others are skipped) on a
// temporary worker pool, each node by one worker. False when a mesh fails.
bool preprocessMeshes(const tovra_sdk::NodeVector& nodes);

} // namespace ox::tovra

namespace ox::tovra_sdk {

// Runs the modifiers of every node of `nodes` in parallel, each node by one
// task and starting from its base values. A node a modifier changed is marked
// dirty and sets flags.geometry; its tangents are made again when the
// modifier changes points or UVs. Nodes may share modifiers: a modifier only
// ever writes to the target it is given. Nodes must be distinct. `out` is not
// filled. False when a re-prepared mesh fails; the remaining nodes are then
// skipped.
bool executeGeoModifiers(const NodeVector& nodes, ox::tovra::UpdateFlags& flags, NodeVector& out);

} // namespace ox::tovra_sdk
