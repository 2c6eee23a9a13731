#pragma once
// Change classification: each queued change of a batch is replayed into the
// render scene's SDK scene (the mirror) and raises the update flags that
// say which parts of the render scene must be rebuilt. The rules are fixed
// lists of node types and input names; they decide whether an edit costs a
// camera move, a material rebuild or a geometry rebuild.
//
// A change that would leave the mirror as it is (an equal value, the same
// connection, a node already gone) is skipped: it raises nothing, so a host
// that sets what is already there never restarts the render.

#include <vector>

#include <tovra_sdk/handles.h>

#include "engine/facade/change_queue.h"
#include "engine/scene/update_flags.h"

namespace ox::tovra_sdk::ipr {

// Raises the flags a change of input `in` concerning node `n` needs, by the
// rules in order (a rule whose flag is set already is skipped). `n` is the
// node judged, `in` may be empty; `in.node()` is usually `n`, except when a
// node-valued input now refers to `n`. Flags are only ever raised.
void raiseUpdateFlags(Scene S, const NodeVector& cameraDeps, const Path& cameraPath, const Node& n, const Input& in,
                      tovra::UpdateFlags& flags);

class ChangeClassifier {
public:
    // The context of one batch: the mirror, its camera's dependencies and
    // camera path as they were before the batch.
    explicit ChangeClassifier(Scene mirror);

    // True when replaying the record would change nothing in the mirror. The
    // mirror is only read.
    bool isNoOp(const ChangeRecord& record) const;

    // Replays the record into the mirror and raises its flags; a record whose
    // node or input has no counterpart (and cannot have one) is skipped.
    void classify(const ChangeRecord& record);

    tovra::UpdateFlags flags;
    u64 replayed = 0; // records that changed the mirror
    u64 skipped = 0;  // records that would have changed nothing

private:
    void raise(const Node& n, const Input& in);
    void inputChanged(const ChangeRecord& record);
    void applyValueRules(const ChangeRecord& record, Input t);
    void markDirty(Node mesh);
    // The meshes of the mirror with a connected "displacement" or a "grass"
    // node, in scene order: read once per batch.
    const std::vector<Node>& modifiedMeshes();

    Scene S;
    NodeVector cameraDeps;
    Path cameraPath;
    std::vector<Node> modifiedMeshes_;
    bool modifiedMeshesRead_ = false;
};

// Replays one record with the context of the batch (the classifier the
// batch keeps).
inline void classifyChange(const ChangeRecord& record, ChangeClassifier& batch) { batch.classify(record); }

} // namespace ox::tovra_sdk::ipr
