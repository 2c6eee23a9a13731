/*
 * Keeps the working storage of a path in buffers sized by one resize call: a vertex pool, a list
 * of the materials the path is inside, a stack of saved copies of that list, and a scratch area.
 * Vertices and scratch bytes are handed out by raising a counter, so starting a new sample rewinds
 * counters and frees nothing. The inside-list functions decide at a surface hit which material and
 * interface apply, using the list together with one pending index. Separate helpers track caustic
 * chains and fill photon arrays.
 */
#include "engine/tiki/tiki_path.h"

#include <algorithm>
#include <new>

#include "engine/materials/material.h"

namespace ox::tovra {

namespace {

// A null material ranks as priority 0, so the comparisons below need no null checks.
i32 priorityOf(const Material* m)
{
    return m != nullptr ? m->priority : 0;
}

} // namespace

void TikiVertex::reset()
{
    *this = TikiVertex{};
    for (u32& c : children)
        c = kTikiNone;
}

// ---- caustic track ----

float causticRamp(float specularity)
{
    // Rises linearly from 0 at 0.55 to 1 at about 0.85; 0.70 gives about 0.5. The clamp also turns
    // negative specularities into 0.
    return std::clamp((specularity - 0.55f) * 3.3333333f, 0.0f, 1.0f);
}

// State 0 waits for a first lobe above 0.55, 1 follows the chain, 2 gathers the tail, and 3 is
// final. Specularities 0.9, 0.7, 0.5 give weight 1, then weight 0.5 with tail -1, then tail -0.5.
void TikiCausticTrack::advance(float specularity, double length)
{
    if (state == 3 || specularity == -1.0f)
        return;
    switch (state) {
    case 0:
        if (specularity > 0.55f) {
            state = 1;
            weight = causticRamp(specularity);
            distance += length;
        } else {
            state = 3;
        }
        break;
    case 1:
        // Added before the threshold test, so the segment that ends the chain still counts; state
        // 2 adds no length.
        distance += length;
        if (specularity < 0.85f) {
            state = 2;
            weight *= 1.0f - causticRamp(specularity);
            tail = -1.0f;
        }
        break;
    case 2:
        // Skipping negative values keeps the tail from changing sign.
        if (specularity >= 0.0f)
            tail *= specularity;
        break;
    default:
        break;
    }
}

// ---- inside list ----

u32 TikiInsideList::find(const Material* material, const Material* interface) const
{
    for (u32 i = 0; i < count; ++i)
        if (entries[i].material == material && entries[i].interface == interface)
            return i;
    return kTikiNone;
}

bool TikiInsideList::append(const Material* material, const Material* interface)
{
    if (count >= capacity)
        return false;
    entries[count++] = TikiInsideEntry{material, interface};
    return true;
}

void TikiInsideList::removeAt(u32 i)
{
    if (i >= count)
        return;
    // The last entry fills the hole, so order is not kept and an index held for the last entry
    // goes stale.
    entries[i] = entries[count - 1];
    --count;
}

// Two toggles of the same pair cancel out. False means the pair was absent and the list was full.
bool TikiInsideList::toggle(const Material* material, const Material* interface)
{
    const u32 i = find(material, interface);
    if (i != kTikiNone) {
        removeAt(i);
        return true;
    }
    return append(material, interface);
}

const TikiInterface* insideListCross(TikiInsideList& list, const Material* const* sceneMaterials, u32 sceneCount,
                                     const Material* currentMaterial, const TikiInterface* current,
                                     const TikiInterface* other, u32 index, u32 hitId, const void* hitObject)
{
    if (index < list.count) {
        // Leaving an entry of the list: its material is being crossed.
        const Material* m = list.entries[index].material;
        // Read before removeAt, which may overwrite this slot with the last entry.
        list.pending = m != nullptr && m->index >= 0 ? static_cast<u32>(m->index) : kTikiNone;
        list.removeAt(index);
        return nullptr;
    }
    // Tested before the current object, in the same order as insideListMedium.
    if (hitId == list.pending) {
        list.pending = kTikiNone;
        return other;
    }
    if (current != nullptr && hitObject == current->object)
        return current;
    const bool noInside = currentMaterial != nullptr && (currentMaterial->flags & kTikiMaterialNoInside) != 0;
    // Only a pending index that names a scene material has a pair to record.
    if (!noInside && list.pending < sceneCount && sceneMaterials != nullptr)
        list.append(sceneMaterials[list.pending], currentMaterial);
    // The hit itself only becomes pending; what was appended is the previous pending material.
    // With 4 pending and a hit on 7, material 4 is recorded and 7 waits.
    list.pending = hitId;
    return nullptr;
}

// Looks up the two media without changing the list or its pending index; out is written only when
// true is returned.
bool insideListMedium(const MediumRecord* out[2], const TikiInsideList& list, const TikiInterface* current,
                      const TikiInterface* other, u32 index, u32 hitId, const void* hitObject)
{
    if (index != kTikiNone)
        return false;
    const TikiInterface* from = nullptr;
    if (hitId == list.pending)
        from = other;
    else if (current != nullptr && hitObject == current->object)
        from = current;
    if (from == nullptr)
        return false;
    out[0] = from->media[0];
    out[1] = from->media[1];
    return true;
}

TikiInsidePick insideListPick(TikiInsideList& list, u32 hitIndex, const Material* hitMaterial,
                              const Material* hitInterface, const Material* currentMaterial)
{
    TikiInsidePick pick;
    if (hitIndex != list.pending) {
        // Strictly lower priority is ignored, but the toggle still records the crossing. Against a
        // current priority of 2, a hit of 1 is skipped and a hit of 2 is taken.
        if (priorityOf(hitMaterial) < priorityOf(currentMaterial)) {
            list.toggle(hitMaterial, hitInterface);
            pick.ignored = true;
            return pick;
        }
        pick.material = hitMaterial;
        pick.interface = hitInterface;
        return pick;
    }
    // With nothing else in the list, the hit's own pair is used and pick.index keeps its default.
    if (list.count == 0) {
        pick.material = hitMaterial;
        pick.interface = hitInterface;
        return pick;
    }
    u32 best = 0;
    for (u32 i = 1; i < list.count; ++i)
        if (priorityOf(list.entries[i].material) < priorityOf(list.entries[best].material))
            best = i;
    pick.index = best;
    pick.material = list.entries[best].material;
    pick.interface = list.entries[best].interface;
    return pick;
}

void insideListToggleChain(TikiInsideList& list, const TikiInsideEntry* chain, u32 count)
{
    for (u32 i = 0; chain != nullptr && i < count; ++i)
        list.toggle(chain[i].material, chain[i].interface);
}

void copyPathState(TikiPathState& destination, const TikiPathState& source)
{
    destination = source;
}

// ---- the path ----

bool TikiPath::create(bool camera)
{
    // Drops any earlier storage first; the buffers come from resize, and only a camera path gets a
    // lens.
    destroy();
    if (camera) {
        lens.reset(new (std::nothrow) TikiLens());
        if (!lens)
            return false;
    }
    return true;
}

void TikiPath::destroy()
{
    vertices.release();
    insideStorage.release();
    for (TikiBranch& b : branches) {
        b.entries.release();
        b.count = 0;
        b.pending = kTikiNone;
    }
    scratchBuffer.release();
    contexts.clear();
    contexts.shrink_to_fit();
    // The list points into insideStorage, released above, so its pointer and capacity must go too.
    inside = TikiInsideList{};
    poolTop = 0;
    vertexCount = 0;
    branchTop = 0;
    scratchFill = 0;
    lens.reset();
}

bool TikiPath::resize(u32 count, float scale)
{
    // destroy frees the lens, so it is moved out and put back; it survives a failed resize as
    // well.
    std::unique_ptr<TikiLens> keptLens = std::move(lens);
    destroy();
    lens = std::move(keptLens);
    laneScale = scale;
    bool ok = vertices.create(count) && insideStorage.create(count) &&
              scratchBuffer.create(u64(count) * kTikiScratchBytesPerVertex);
    // Once one allocation has failed, the short circuit skips the remaining ones.
    for (TikiBranch& b : branches)
        ok = ok && b.entries.create(count);
    if (ok) {
        // This vector reports failure by throwing, unlike the buffers above, so it is turned into
        // the same flag.
        try {
            contexts.resize(count);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (!ok) {
        std::unique_ptr<TikiLens> lensAgain = std::move(lens);
        destroy();
        lens = std::move(lensAgain);
        return false;
    }
    inside.entries = insideStorage.data();
    inside.capacity = count;
    for (TikiVertex& v : vertices)
        v.reset();
    resetSample();
    return true;
}

void TikiPath::resetSample()
{
    // Old vertices keep their contents here; newVertex clears each slot as it hands it out.
    poolTop = 0;
    vertexCount = 0;
    inside.count = 0;
    inside.pending = kTikiNone;
    scratchFill = 0;
    firstBounceDepth = kTikiNone;
    secondDepth = kTikiNone;
    unfinished = nullptr;
}

TikiVertex* TikiPath::newVertex()
{
    if (vertices.size() == 0)
        return nullptr;
    u32 slot = poolTop;
    if (poolTop < vertices.size()) {
        ++poolTop;
        ++vertexCount;
    } else {
        // A full pool hands out its last slot again: with 4 vertices, the fifth call returns slot
        // 3, clearing what an earlier pointer to it sees, and vertexCount stays 4.
        slot = static_cast<u32>(vertices.size() - 1);
    }
    TikiVertex& v = vertices[slot];
    v.reset();
    // Must follow the reset, which overwrites the whole vertex.
    if (slot < contexts.size())
        v.context = &contexts[slot];
    return &v;
}

void* TikiPath::scratch(u64 bytes)
{
    // Rounds the offset up to a multiple of 32: a fill of 40 gives 64.
    const u64 at = (scratchFill + 31) & ~u64(31);
    // The first test keeps the subtraction from wrapping; on failure the fill level is unchanged.
    if (at > scratchBuffer.size() || bytes > scratchBuffer.size() - at)
        return nullptr;
    scratchFill = at + bytes;
    return scratchBuffer.data() + at;
}

bool TikiPath::pushBranch()
{
    if (branchTop >= kTikiBranchRecords)
        return false;
    TikiBranch& b = branches[branchTop];
    // Checked before copying, so a refused push leaves the stack untouched.
    if (b.entries.size() < inside.count)
        return false;
    for (u32 i = 0; i < inside.count; ++i)
        b.entries[i] = inside.entries[i];
    b.count = inside.count;
    b.pending = inside.pending;
    ++branchTop;
    return true;
}

void TikiPath::restoreBranch()
{
    if (branchTop == 0)
        return;
    // Reads the top record without dropping it, so the same saved list can be restored repeatedly
    // until popBranch.
    const TikiBranch& b = branches[branchTop - 1];
    const u32 n = b.count <= inside.capacity ? b.count : inside.capacity;
    for (u32 i = 0; i < n; ++i)
        inside.entries[i] = b.entries[i];
    inside.count = n;
    inside.pending = b.pending;
}

bool TikiPath::popBranch()
{
    if (branchTop == 0)
        return false;
    restoreBranch();
    --branchTop;
    return true;
}

// ---- photons ----

bool allocatePhotonArray(Vector<TikiPhoton>& out, u64 n)
{
    // One element more than asked is allocated, so the largest u64 is refused before n + 1 wraps
    // to 0.
    if (n == ~u64(0) || !out.create(n + 1)) {
        out.release();
        return false;
    }
    return true;
}

bool copyPhotons(Vector<TikiPhoton>& mapPhotons, Vector<math::Vec3f>& mapPositions, u64 first,
                 const TikiPhoton* photons, u64 count)
{
    // Both ranges are checked before anything is written, by subtraction so that first + count
    // cannot overflow. A null source is accepted when count is 0.
    if (first > mapPhotons.size() || count > mapPhotons.size() - first || first > mapPositions.size() ||
        count > mapPositions.size() - first || (count > 0 && photons == nullptr))
        return false;
    for (u64 i = 0; i < count; ++i) {
        mapPhotons[first + i] = photons[i];
        // Positions are mirrored at the same index as their photons.
        mapPositions[first + i] = photons[i].position;
    }
    return true;
}

} // namespace ox::tovra
