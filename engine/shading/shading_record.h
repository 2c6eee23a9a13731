#pragma once
// The records a solver and a material exchange at a path vertex:
//   - ShadingRecord: per-hit, per-sample state that beginShading starts; a
//     material kind appends its own part by deriving from it;
//   - BsdfSample / BsdfSampleD: one sampled continuation (float and double
//     families);
//   - EvaluationList / EvaluationListD: the lobes' contributions for a given
//     direction (light samples, bidirectional connections).
// The lists have fixed room: an entry past the room is refused and counted,
// never written past the end.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/geometry/shading_frame.h"
#include "engine/spectral/lanes.h"

namespace ox::tovra {

class EvaluateContext;
class RandomManager;
struct Instance;
struct WavelengthSet;

// `lobe` of a sample that is valid for every lane.
inline constexpr u8 kAllLanes = 255;

// Bits of ShadingRecord::recordFlags.
enum RecordFlag : u32 {
    kRecordHitDetails = 0x02,     // hit details valid (solver)
    kRecordNoFarSideIndex = 0x04, // beginShading was given no far-side index
    kRecordNormalBent = 0x08,     // the normal was bent towards wo
    kRecordInteriorWalk = 0x10,   // the hit hands an interior walk to the solver
    kRecordSolverPath = 0x20,     // solver path flag
};

// Interior medium kinds (ShadingRecord::mediumKind).
enum MediumKind : u8 {
    kMediumNone = 0,
    kMediumRandomWalk = 1,  // random-walk subsurface
    kMediumMicrofacet = 2,  // medium behind a microfacet interface
    kMediumVolumetric = 3,  // volumetric material
};

struct alignas(32) ShadingRecord {
    const Lanes8* etaNear = nullptr;  // index lanes of the medium the path travels in
    const Lanes8* etaAfter = nullptr; // index lanes beyond the surface (etaNear when none given)
    ShadingFrame frame;               // shading frame (the solver's; beginShading may replace it)
    math::Vec3f woLocal;              // outgoing direction in `frame`
    EvaluateContext* context = nullptr;
    const Instance* instance = nullptr;
    // The path's wavelengths; a blend sets it to null in a sub-record to mark
    // that sub-material inactive for the hit.
    const WavelengthSet* wavelengths = nullptr;
    float pathSmoothness = 0.0f;
    // In [0, 1]: the normal input and the normal bend apply only above 0.
    float detailWeight = 0.0f;
    float coverage = 1.0f;            // opacity at this hit
    const Lanes8* absorptionLanes = nullptr;
    const Lanes8* scatteringLanes = nullptr;
    float phaseAnisotropy = 0.0f;
    u8 mediumKind = kMediumNone;
    u32 recordFlags = 0;

    // The two sides' index lanes of a hit; without a far side the near one
    // stands for both and the record says so.
    void setIndices(const Lanes8* near, const Lanes8* after)
    {
        etaNear = near;
        if (after) {
            etaAfter = after;
            recordFlags &= ~u32(kRecordNoFarSideIndex);
        } else {
            etaAfter = near;
            recordFlags |= kRecordNoFarSideIndex;
        }
    }
};

// One sampled continuation (float family). `weight` is the BSDF value times
// the cosine divided by `pdf`; `pdf` 0 means that no sample was made.
struct BsdfSample {
    float pdf = 0.0f;
    Lanes8 weight{};
    math::Vec3f direction;                // in the record's frame
    const Lanes8* enteredSide = nullptr;  // index lanes of the medium entered; null when unchanged
    float specularity = 0.0f;             // smoothness of the producing lobe; -1 straight on
    u8 lobe = kAllLanes;                  // the one lane the sample is valid for, or all
    ShadingRecord* record = nullptr;
};

// One sampled continuation of the double family, with the reverse values.
struct BsdfSampleEntryD {
    double pdf;
    double reversePdf;     // pdf of the opposite direction (towards woLocal)
    Lanes8 weight;
    Lanes8 reverseWeight;
    math::Vec3d direction; // in the record's frame
    const Lanes8* enteredSide;
    float specularity;
    u16 lobe;
    ShadingRecord* record;
};

struct BsdfSampleD {
    static constexpr u32 capacity = 1;

    BsdfSampleEntryD entry{};
    u32 count = 0;                       // entries written (the caller sets 0)
    double random[2] = {0.0, 0.0};       // drawn by the caller before the call
    RandomManager* randomManager = nullptr;
    u8 frontOnly = 0;                    // draw nothing when woLocal.z < 1e-6
    u8 flagged = 0;
    u32 refused = 0;                     // entries refused for want of room

    // Writes the entry and counts it; false (counted in `refused`) when the
    // entry is already taken.
    bool append(const BsdfSampleEntryD& e)
    {
        if (count >= capacity) {
            ++refused;
            return false;
        }
        entry = e;
        ++count;
        return true;
    }
};

// One lobe's contribution for a direction (float family): `pdf` of sampling
// that direction through the lobe and `weight` = BSDF value times cosine
// divided by `pdf`, so pdf times weight is the contribution.
struct EvaluationEntry {
    float pdf;
    Lanes8 weight;
    ShadingRecord* record;
    float specularity;
};

struct EvaluationList {
    static constexpr u32 capacity = 16;

    // The counts come first: a reader's first line then holds them beside
    // the first entry. Entries past `count` are not initialised.
    u32 count = 0;
    u32 refused = 0; // entries refused for want of room
    EvaluationEntry entries[capacity];

    // Appends an entry; false, writing nothing and counting the refusal, when
    // the list is full.
    bool append(const EvaluationEntry& e)
    {
        if (count >= capacity) {
            ++refused;
            return false;
        }
        entries[count++] = e;
        return true;
    }
};

// One contribution of the double family, with the reverse values.
struct EvaluationEntryD {
    double pdf;
    double reversePdf;
    Lanes8 weight;
    Lanes8 reverseWeight;
    ShadingRecord* record;
    float specularity;
};

struct EvaluationListD {
    static constexpr u32 capacity = 16;

    EvaluationEntryD entries[capacity];
    u32 count = 0;
    // When set, kinds test the signed woLocal.z against 1e-6; when clear, its
    // absolute value.
    u8 frontOnly = 0;
    u8 flagged = 0;
    u32 refused = 0;

    bool append(const EvaluationEntryD& e)
    {
        if (count >= capacity) {
            ++refused;
            return false;
        }
        entries[count++] = e;
        return true;
    }
};

} // namespace ox::tovra
