/*
 * Builds change records and holds them in arrival order until a batch takes them. A record and its
 * hole flag share one index, and the map points a changed input at that index, so the three must
 * be updated together. Nothing here locks, so callers serialise access.
 */
#include "engine/facade/change_queue.h"

#include <utility>

namespace ox::tovra_sdk::ipr {

ChangeRecord inputRecord(ChangeKind kind, const tovra_sdk::Input& input)
{
    ChangeRecord r;
    r.kind = kind;
    r.node = input.node();
    r.input = input;
    r.path = input.path();
    r.name = input.name();
    // An input directly on its node keeps the defaults: empty parentPath, zero parentCount,
    // ParentKind::node.
    const tovra_sdk::Input parent = input.parent();
    if (parent) {
        r.parentPath = parent.path();
        r.parentCount = parent.inputCount();
        r.parent = parent.isArray() ? ParentKind::array : parent.isObject() ? ParentKind::object : ParentKind::node;
    }
    return r;
}

ChangeRecord nodeRecord(ChangeKind kind, const tovra_sdk::Node& node)
{
    ChangeRecord r;
    r.kind = kind;
    r.node = node;
    return r;
}

void ChangeQueue::push(const ChangeRecord& record)
{
    if (record.kind == ChangeKind::InputChanged && record.input) {
        const void* key = record.input.impl();
        auto it = changedAt_.find(key);
        if (it != changedAt_.end()) {
            const u64 at = it->second;
            // Blanking the slot instead of erasing it keeps every position stored in changedAt_
            // valid.
            records_[at] = ChangeRecord();
            holes_[at] = 1;
            --live_;
        }
        // Read before the push_back below, so the size is the new record's index.
        changedAt_[key] = records_.size();
    }
    records_.push_back(record);
    holes_.push_back(0);
    ++live_;
    // Holes never outnumber the records by much: a long drag of one value
    // keeps the queue at a few entries.
    if (records_.size() > 32 && records_.size() > 2 * live_)
        compact();
}

// With 33 records and 16 live, 33 exceeds both 32 and 2 * 16, so push calls this.
void ChangeQueue::compact()
{
    std::vector<ChangeRecord> kept;
    std::vector<u8> keptHoles;
    kept.reserve(live_);
    keptHoles.reserve(live_);
    // Survivors move to lower indices, so the map is rebuilt from their new positions.
    changedAt_.clear();
    for (u64 i = 0; i < records_.size(); ++i) {
        if (holes_[i])
            continue;
        if (records_[i].kind == ChangeKind::InputChanged && records_[i].input)
            changedAt_[records_[i].input.impl()] = kept.size();
        kept.push_back(std::move(records_[i]));
        keptHoles.push_back(0);
    }
    records_.swap(kept);
    holes_.swap(keptHoles);
}

std::vector<ChangeRecord> ChangeQueue::take()
{
    std::vector<ChangeRecord> out;
    out.reserve(live_);
    for (u64 i = 0; i < records_.size(); ++i)
        if (!holes_[i])
            out.push_back(std::move(records_[i]));
    // Also drops the moved-from records and map positions, which a later push would otherwise
    // follow.
    clear();
    return out;
}

void ChangeQueue::clear()
{
    // Emptied for good: the storage goes too.
    std::vector<ChangeRecord>().swap(records_);
    std::vector<u8>().swap(holes_);
    std::unordered_map<const void*, u64>().swap(changedAt_);
    live_ = 0;
}

} // namespace ox::tovra_sdk::ipr
