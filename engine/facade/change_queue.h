#pragma once
// The queue of live-scene changes waiting for the next batch of an
// interactive render.
//
// Records are kept in arrival order and replayed in it. One exception keeps
// the queue bounded while a host drags a value: a second InputChanged of an
// input already queued replaces the earlier record, which leaves its place
// (the record then stands where the latest change arrived). Nothing is lost
// by that: a replay reads the input's value as it is at replay time, so the
// earlier record would only copy the same value once more.

#include <unordered_map>
#include <vector>

#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra_sdk::ipr {

// One queued change of the live scene.
enum class ChangeKind : u32 {
    NodeAdded = 1,
    NodeRemoved = 2,
    InputAdded = 4,
    InputRemoved = 5,
    InputChanged = 6,
    InputConnected = 7,
};

// Where an input sits: directly on its node, or inside an array or object.
enum class ParentKind : u8 { node = 0, array = 1, object = 2 };

struct ChangeRecord {
    ChangeKind kind = ChangeKind::NodeAdded;
    // The node concerned (for input changes, the node that owns the input)
    // and the input (empty for node changes). The handles belong to the
    // engine's snapshot of the live scene, never to the live scene itself:
    // the batch reads them on its own thread while the host edits.
    tovra_sdk::Node node;
    tovra_sdk::Input input;
    // Taken when the change arrived. An input's path changes when an
    // element before it leaves its array; the batch replays each change
    // where it happened, so later structure changes land in the same order.
    String path;       // the input's path, node name first
    String name;       // the input's name
    String parentPath; // the path of the containing array or object
    ParentKind parent = ParentKind::node;
    u64 parentCount = 0; // the containing array's element count
};

// A record of a change of `input` (or of `node`) with the places taken from
// it as it is now.
ChangeRecord inputRecord(ChangeKind kind, const tovra_sdk::Input& input);
ChangeRecord nodeRecord(ChangeKind kind, const tovra_sdk::Node& node);

class ChangeQueue {
public:
    // Appends a copy of the record (see above for InputChanged).
    void push(const ChangeRecord& record);
    // The records in order; the queue is left empty.
    std::vector<ChangeRecord> take();
    void clear();
    // Records waiting (replaced ones not counted).
    u64 size() const { return live_; }
    bool empty() const { return live_ == 0; }

private:
    void compact();

    // Replaced records leave a hole (an empty node and input) until the
    // next compaction.
    std::vector<ChangeRecord> records_;
    std::vector<u8> holes_;
    std::unordered_map<const void*, u64> changedAt_; // input object -> position of its InputChanged
    u64 live_ = 0;
};

} // namespace ox::tovra_sdk::ipr
