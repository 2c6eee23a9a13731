#pragma once
// Nested media of an orvane path. A path can be inside several overlapping
// closed objects at once (glass in water, a bubble in glass, a fog volume
// around the camera). The path's MediumStack records them, ordered by material
// priority (smaller takes precedence), and decides at every surface hit
// whether the surface is a real interface, which material the interface
// uses, and which extinction and scattering apply along the next segment.
// Its lighter sibling, ShadowMediumStack, is rebuilt from it for each shadow
// ray; it also remembers how the shadow ray crossed refractive interfaces and
// thin objects.
//
// Schmidt and Budge 2002, "Simple Nested Dielectrics in Ray Traced Images", Journal of Graphics Tools 7(2).
//
// Entry 0 stands for the outside world (no instance, no material). A stack
// holds at most eight entries; a full stack silently ignores further objects
// (entering one does not change the medium). Both stacks live in a sample
// slot and hold pointers to their own entries: they are not to be copied
// while in use.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/spectral/lanes.h"

namespace ox::tovra {
class EvaluateContext;
class Material;
struct Instance;
struct WavelengthSet;
} // namespace ox::tovra

namespace ox::tovra::orvane::cpu {

inline constexpr u32 kMediumEntries = 8;
inline constexpr u8 kNoMediumEntry = 255;
// Priorities from here up belong to volume media, which never replace the
// interface material of a surface medium.
inline constexpr i32 kVolumePriorityFloor = 90000000;
// The priority of no material at all: below every other in precedence.
inline constexpr i32 kNoMaterialPriority = 2147483647;

// Bits of MediumEntry::flags and ShadowMediumEntry::flags.
enum MediumEntryFlag : u16 {
    kMediumInUse = 0x1,
    kMediumInterfaceSet = 0x2,   // the entry's interface record is set
    kMediumBoundsNoVolume4 = 0x4, // the enclosing instance has flag 0x400
    kMediumBoundsNoVolume8 = 0x8, // ... flag 0x800
    kMediumCreator = 0x10,        // shadow stack: the instance has flag 0x2000
    kMediumAttenuates = 0x80,     // sigmaT known
    kMediumScatters = 0x100,      // sigmaS known
    kMediumSubsurface = 0x200,    // a subsurface medium: no light sampling inside
};

// Raw bits of Instance::flags used by the stacks.
inline constexpr u32 kInstanceNoVolume4 = 0x400;
inline constexpr u32 kInstanceNoVolume8 = 0x800;
inline constexpr u32 kInstanceNoVolume = 0xc00; // objects that bound no volume
inline constexpr u32 kInstanceBoundary1000 = 0x1000;
inline constexpr u32 kInstanceBoundary2000 = 0x2000;

// The priority of a medium's material: its priority, lifted by 100,000,000
// for volumetric materials (unless the material already keeps it lifted);
// a missing material counts as 2,147,483,647.
i32 mediumPriority(const Material* m);

// The medium a lobe describes when it crosses a surface: optional extinction
// and scattering lanes, the phase anisotropy and the kind (1 subsurface).
struct MediumDescription {
    const Lanes8* sigmaT = nullptr;
    const Lanes8* sigmaS = nullptr;
    float anisotropy = 0;
    u8 kind = 0;
};

// The scalars come first: every stage asks an entry for its flags, and in
// a stack's first cache line they sit beside the stack's own fields.
struct MediumEntry {
    const Instance* instance = nullptr; // the enclosing object
    const Material* material = nullptr; // whose priority and interface apply
    u16 flags = 0;                      // MediumEntryFlag bits
    float anisotropy = 0;               // Henyey-Greenstein g
    i32 entryPrim = 0;                  // primitive entered
    math::Vec2f entryUv{0.0f, 0.0f};    // hit u, v where the object was entered
    Lanes8 interface{};                 // index of refraction inside, per lane
    Lanes8 sigmaT{}, sigmaS{}, albedo{}; // extinction, scattering, sigmaS / sigmaT
};

// Line-aligned so that the current medium's test (`current`, then that
// entry's flags) reads one cache line for a path in the outside world.
struct alignas(64) MediumStack {
    u32 count = 0;     // entries in use or once used
    u8 current = 0;    // the medium the path is in
    u8 next = 0;       // the medium that becomes current when it is left
    const Lanes8* interface = nullptr;         // the current interface record
    const Material* defaultMaterial = nullptr; // the scene's default material
    const Material* pendingMaterial = nullptr; // applies at the next hit
    MediumEntry entries[kMediumEntries];

    // One entry, the outside world: no instance or material, index 1.0 on
    // every lane, in use with its interface set; current = next = 0.
    // Inline: every camera path starts with it.
    void reset(const Material* defaultMaterial);

    // A free entry marked in use: the next unused one while fewer than eight
    // were used, then the first whose in-use bit is clear; 255 when full.
    u8 allocate();
    // The first in-use entry of `instance`; 255 when none.
    u8 find(const Instance* instance) const;
    // The in-use entry of entries 1 .. count - 1 other than current with the
    // smallest priority (the later one on equal priority); 0 when none.
    u8 bestOther() const;
    // Sets an entry's object, material, entry point and flags: in use
    // (with its interface set when `crossed`), plus 0x4 / 0x8 for the
    // instance's flags 0x400 / 0x800.
    void fill(u8 e, const Instance* instance, const Material* material, math::Vec2f uv, i32 prim, bool crossed);

    // Puts the path inside an enclosing volume (the camera sits in it): a new
    // entry of the volume and its default material, with the coefficients
    // the material fills for a default evaluation context, made current with
    // the outside world as next. False when the stack is full or there is
    // no volume.
    bool pushInitial(const Instance* volume, const WavelengthSet& wavelengths);

    // A path hits a surface of `hitInstance` whose material is `material`.
    // Returns true when the surface is a real interface, which the path then
    // shades with `material` as changed here; false when the path passes
    // straight through. uvEntry becomes the entry whose entry point gives
    // the hit's UVs, or -1. The overload with the hit's u, v and primitive
    // records them for objects entered here.
    bool onSurfaceHit(const Instance* hitInstance, const Material*& material, i32& uvEntry);
    bool onSurfaceHit(const Instance* hitInstance, const Material*& material, i32& uvEntry, math::Vec2f uv,
                      i32 prim);
    // onSurfaceHit's most common answer, asked inline by the material stage
    // before it makes the call: a path in the outside world, with nothing
    // pending, meets an object that bounds a volume under a material of some
    // priority. True when that is the case: the surface is a real interface
    // with no interface record, the material and uvEntry (-1) stay as they
    // are. A template only so that this header needs neither type complete.
    template <typename InstanceType, typename MaterialType>
    bool plainOutsideHit(const InstanceType* hitInstance, const MaterialType* material)
    {
        const MediumEntry& e = entries[current];
        if (pendingMaterial != nullptr || hitInstance == e.instance || (hitInstance->flags & kInstanceNoVolume) != 0 ||
            e.material != nullptr || material == nullptr || material->priority == kNoMaterialPriority)
            return false;
        interface = nullptr;
        return true;
    }

    // The sampled lobe crossed the surface of `hitInstance`: leave the current
    // medium or enter the object. `crossing` is the lobe's crossing record
    // (index lanes of the far side), d its medium description.
    void onCrossing(const Instance* hitInstance, const Material* hitMaterial, const Lanes8* crossing,
                    const MediumDescription& d, math::Vec2f uv, i32 prim);

    const MediumEntry& currentEntry() const { return entries[current]; }
    bool attenuates() const { return (entries[current].flags & kMediumAttenuates) != 0; }
    bool scatters() const { return (entries[current].flags & kMediumScatters) != 0; }
    bool subsurface() const { return (entries[current].flags & kMediumSubsurface) != 0; }
};

inline void MediumStack::reset(const Material* sceneDefault)
{
    MediumEntry& outside = entries[0];
    outside.instance = nullptr;
    outside.material = nullptr;
    outside.interface = Lanes8::splat(1.0f);
    // The coefficient lanes are read only under their flags, cleared below:
    // they are left as they are, so that a path in the outside world never
    // touches the two cache lines they fill.
    outside.entryUv = math::Vec2f{0.0f, 0.0f};
    outside.anisotropy = 0;
    outside.entryPrim = 0;
    outside.flags = kMediumInUse | kMediumInterfaceSet;
    count = 1;
    current = next = 0;
    interface = nullptr;
    defaultMaterial = sceneDefault;
    pendingMaterial = nullptr;
}

struct ShadowMediumEntry {
    const Instance* instance = nullptr;
    const Material* material = nullptr;
    u16 flags = 0; // in use, interface set, 0x4, 0x8, 0x10 (instance flag 0x2000), attenuating
    Lanes8 interface{};
    Lanes8 sigmaT{};
};

struct alignas(64) ShadowMediumStack {
    u32 count = 0; // 0: not built yet for this shadow ray
    u8 current = 0;
    u8 next = 0;
    const Instance* hitInstance = nullptr;
    const Material* material = nullptr; // whose transmission applies at the current shadow hit
    const Lanes8* interface = nullptr;
    math::Vec3f crossDirection{0.0f, 0.0f, 0.0f};
    float refractionFactor = 1.0f; // negative: -(index ratio) of a first crossing, still to be resolved
    u32 crossings = 0;
    i32 thinInstance = -1; // index of the thin object the ray is inside; -1 none
    ShadowMediumEntry entries[kMediumEntries];

    // Not built, no refraction recorded, outside any thin object.
    void reset();

    u8 allocate();
    u8 find(const Instance* instance) const;
    u8 bestOther() const;
    // As MediumStack::fill, plus 0x10 for the instance's flag 0x2000.
    void fill(u8 e, const Instance* instance, const Material* material, bool crossed);

    // Builds the stack from the path's stack when the shadow ray first meets
    // a surface that matters. slotInstance and slotMaterial are the vertex's
    // (slotMaterial null at a scattering point). Pass lightOnTransmissionSide
    // true when the light sample's flag 0x20 (light in front of the surface)
    // is clear: the shadow ray then starts by crossing the vertex's own
    // surface, which enters or leaves the medium here and, on success,
    // takes the material's interior absorption for the new current medium.
    void initFromPath(const MediumStack& path, const Instance* slotInstance, const Material* slotMaterial,
                      bool lightOnTransmissionSide, EvaluateContext* ctx, const WavelengthSet& wl);

    // The shadow ray hit a surface of hitInstance (material hitMaterial):
    // true when it is a real interface, whose transmitting material is then
    // `material`; false when the ray passes straight through.
    bool onShadowHit(const Instance* hitInstance, const Material* hitMaterial, const Material* defaultMaterial);

    // Thin objects (instance flags 0x400 / 0x800) along a shadow ray: false
    // when the hit is to be ignored. Entering a thin object ignores its hit
    // and every later hit until its surface (or another thin object) is met
    // again, which toggles the state.
    bool thinToggle(const Instance* instance);

    // The shadow ray crosses the transmissive interface at the current hit
    // (factor O = the surface's opacity, lane = the hero lane): enters the
    // object or leaves the current medium, records the new medium's
    // absorption (scaled by O) and the refraction factor. False when the
    // shadow ray is blocked. In initialising mode no interface record or
    // absorption is fetched and leaving into a known medium fails.
    bool crossTransmissive(EvaluateContext* ctx, const WavelengthSet& wl, const math::Vec3f& direction, float opacity,
                           u8 lane, bool initialising);

    // Records a crossing from index a into index b along direction.
    void updateRefractionFactor(const math::Vec3f& direction, float a, float b);
    // The factor the light of a shadow ray along direction is scaled by.
    float refractionFactorFor(const math::Vec3f& direction) const;
    bool attenuates() const { return count > 0 && (entries[current].flags & kMediumAttenuates) != 0; }
    const ShadowMediumEntry& currentEntry() const { return entries[current]; }
};

} // namespace ox::tovra::orvane::cpu
