#pragma once
// WorldData: what the world build leaves for the solvers (light records,
// scene bounds, centre and radius). The render scene holds one; the world
// build fills it before every render.

#include <ox/math.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include <vector>

#include "engine/geometry/disk_emitters.h"
#include "engine/geometry/intersector.h"
#include "engine/runtime/vector.h"

namespace ox::tovra {

// An axis-aligned float box that contains nothing (min +FLT_MAX, max -FLT_MAX).
math::AabbT<float> emptyBox();
// True when the box is empty on any axis (max < min).
bool isEmptyBox(const math::AabbT<float>& box);

// An owned array of light records. `reserve(n)` frees the old records and
// allocates n + 1 default records (one spare past the end) of which n are in
// use; a failed allocation leaves it empty.
class LightRecordArray {
public:
    LightRecordArray() = default;
    ~LightRecordArray();
    LightRecordArray(const LightRecordArray&) = delete;
    LightRecordArray& operator=(const LightRecordArray&) = delete;

    bool reserve(u64 count);
    void release();

    LightRecord* data() { return records_; }
    const LightRecord* data() const { return records_; }
    u64 size() const { return size_; }
    u64 capacity() const { return capacity_; }
    LightRecord& operator[](u64 i) { return records_[i]; }
    const LightRecord& operator[](u64 i) const { return records_[i]; }

private:
    LightRecord* records_ = nullptr;
    u64 size_ = 0;
    u64 capacity_ = 0;
};

struct WorldData {
    Vector<u8> scratch;                 // not used by the world build
    LightRecordArray sampledLights;     // emitting instances the solvers sample directly
    LightRecordArray otherLights;       // emitting instances not sampled directly
    math::AabbT<float> bounds = emptyBox();         // every visible instance in the world
    math::AabbT<float> geometryBounds = emptyBox(); // the same without the sampled lights
    math::Vec3d centre;                 // centre of geometryBounds
    double radius = 0.0;                // half the diagonal of geometryBounds, times 1.001
    double inverseRadius = 0.0;
    u32 liveLightGroupCount = 0;
    tovra_sdk::Scene scene{static_cast<tovra_sdk::interfaces::IScene*>(nullptr)}; // live-light groups are read here
    u8 spectralEmitters = 0;
    // The visible distant-light disks the world's ray tracing scene leaves
    // out (the environments' suns are reached through their environments).
    std::vector<const Instance*> diskEmitters;

    DiskEmitterList diskEmitterList() const { return {diskEmitters.data(), diskEmitters.size()}; }
};

} // namespace ox::tovra
