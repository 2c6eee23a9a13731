#include "engine/orvane/medium_stack.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/render_instance.h"
#include "engine/materials/material.h"
#include "engine/materials/medium_record.h"

namespace ox::tovra::orvane::cpu {

namespace {

constexpr i32 kVolumetricLift = 100000000;
constexpr u16 kCoefficientFlags = kMediumAttenuates | kMediumScatters | kMediumSubsurface;

// The record a material fills, with zero-filled room behind it, so that a
// material writing a longer record cannot run past the storage.
struct alignas(32) MediumRecordStorage {
    MediumRecord record;
    u8 reserve[256] = {};
};
static_assert(offsetof(MediumRecordStorage, record) == 0);

bool refracting(const Material* m) { return m && (m->flags & kMaterialClear) != 0; }

template <typename Entry>
i32 entryPriority(const Entry& e)
{
    return mediumPriority(e.material);
}

template <typename Stack>
u8 allocateIn(Stack& s)
{
    if (s.count < kMediumEntries) {
        const u8 e = static_cast<u8>(s.count++);
        s.entries[e].flags = kMediumInUse;
        return e;
    }
    for (u32 i = 0; i < kMediumEntries; ++i)
        if ((s.entries[i].flags & kMediumInUse) == 0) {
            s.entries[i].flags = kMediumInUse;
            return static_cast<u8>(i);
        }
    return kNoMediumEntry;
}

template <typename Stack>
u8 findIn(const Stack& s, const Instance* instance)
{
    const u32 n = s.count < kMediumEntries ? s.count : kMediumEntries;
    for (u32 i = 0; i < n; ++i)
        if ((s.entries[i].flags & kMediumInUse) != 0 && s.entries[i].instance == instance)
            return static_cast<u8>(i);
    return kNoMediumEntry;
}

template <typename Stack>
u8 bestOtherIn(const Stack& s)
{
    const u32 n = s.count < kMediumEntries ? s.count : kMediumEntries;
    u8 best = 0;
    i32 bestPriority = 0;
    for (u32 i = 1; i < n; ++i) {
        if (i == s.current || (s.entries[i].flags & kMediumInUse) == 0)
            continue;
        const i32 p = entryPriority(s.entries[i]);
        if (best == 0 || p <= bestPriority) { // ties go to the later entry
            best = static_cast<u8>(i);
            bestPriority = p;
        }
    }
    return best;
}

u16 instanceEntryFlags(const Instance* instance)
{
    u16 f = 0;
    if (instance) {
        if (instance->flags & kInstanceNoVolume4)
            f |= kMediumBoundsNoVolume4;
        if (instance->flags & kInstanceNoVolume8)
            f |= kMediumBoundsNoVolume8;
    }
    return f;
}

u32 instanceFlags(const Instance* instance) { return instance ? instance->flags : 0u; }

bool autoBoolean(const Material* m) { return m && (m->flags & kMaterialAutoBoolean) != 0; }

// Outside every medium the current priority is the lowest there is: any hit
// material of a lower one is an interface, and its own value (lifted or not,
// it stays below) needs no look at its kind.
template <typename Entry>
bool interfaceFromOutside(const Entry& current, const Material* hitMaterial)
{
    return current.material == nullptr && hitMaterial != nullptr && hitMaterial->priority != kNoMaterialPriority;
}

// The nested-media precedence rule, shared by path and shadow rays, at a hit
// on an object other than the current medium's: true when the hit surface
// is a real interface (its material takes precedence, or ties with the
// current medium's); false when the ray passes through, having left an
// object nested in a medium of higher precedence or remembered an object of
// lower precedence it entered. fillEntry(e) records the entered object.
template <typename Stack, typename FillEntry>
bool hitTakesPrecedence(Stack& s, const Instance* hit, const Material* hitMaterial, FillEntry fillEntry)
{
    const auto& e = s.entries[s.current];
    if (interfaceFromOutside(e, hitMaterial))
        return true;
    const auto& ne = s.entries[s.next];
    const i32 hitPriority = mediumPriority(hitMaterial);
    const i32 currentPriority = entryPriority(e);
    if (currentPriority > hitPriority)
        return true;
    // The current medium takes precedence.
    const u8 known = s.find(hit);
    if (known != kNoMediumEntry) {
        // Leaving an object nested in a medium of higher precedence.
        s.entries[known].flags &= static_cast<u16>(~kMediumInUse);
        if (known == s.next)
            s.next = s.bestOther();
        return false;
    }
    if ((e.flags & kMediumBoundsNoVolume4) ||
        ((e.flags & kMediumBoundsNoVolume8) && ne.material && !(ne.flags & kMediumInterfaceSet)))
        return false;
    if (currentPriority == hitPriority)
        return true;
    // Entering an object of lower precedence: remember it, no interface.
    const u8 added = s.allocate();
    if (added == kNoMediumEntry)
        return false;
    fillEntry(added);
    if (entryPriority(s.entries[added]) <= entryPriority(s.entries[s.next]))
        s.next = added;
    return false;
}

// At the boundary of the current medium e: whether the medium beyond, ne,
// lends its material to the interface. A volume medium never replaces the
// material of a surface medium.
template <typename Entry>
bool beyondLendsMaterial(const Entry& e, const Entry& ne)
{
    return ne.material && !(entryPriority(e) < kVolumePriorityFloor && entryPriority(ne) >= kVolumePriorityFloor);
}

} // namespace

i32 mediumPriority(const Material* m)
{
    if (!m)
        return kNoMaterialPriority;
    // Volumetric materials may keep their priority lifted already; lifting
    // twice would only move them further up, but keep the scale single.
    if (m->isVolumetric() && m->priority < kVolumePriorityFloor)
        return m->priority + kVolumetricLift;
    return m->priority;
}

// ---- path stack ------------------------------------------------------------------------

u8 MediumStack::allocate() { return allocateIn(*this); }

u8 MediumStack::find(const Instance* instance) const { return findIn(*this, instance); }

u8 MediumStack::bestOther() const { return bestOtherIn(*this); }

void MediumStack::fill(u8 e, const Instance* instance, const Material* material, math::Vec2f uv, i32 prim,
                       bool crossed)
{
    MediumEntry& m = entries[e];
    m.instance = instance;
    m.material = material;
    m.entryUv = uv;
    m.entryPrim = prim;
    m.flags = static_cast<u16>((crossed ? (kMediumInUse | kMediumInterfaceSet) : kMediumInUse) |
                               instanceEntryFlags(instance));
}

bool MediumStack::pushInitial(const Instance* volume, const WavelengthSet& wavelengths)
{
    if (!volume)
        return false;
    const u8 e = allocate();
    if (e == kNoMediumEntry)
        return false;
    MediumEntry& m = entries[e];
    m.instance = volume;
    m.material = volume->material;
    m.entryUv = math::Vec2f{0.0f, 0.0f};
    m.entryPrim = 0;
    m.flags = static_cast<u16>(kMediumInUse | kMediumInterfaceSet | instanceEntryFlags(volume));

    MediumRecordStorage storage;
    MediumRecord& record = storage.record;
    if (volume->material) {
        EvaluateContext context;
        Material* material = volume->material;
        material->fillMediumRecord(&record, &context, &wavelengths);
    }
    m.interface = record.index;
    m.sigmaT = record.extinction;
    m.sigmaS = record.scattering;
    m.albedo = record.albedo;
    m.anisotropy = record.anisotropy;
    if (record.kind & kMediumRecordExtinction) {
        m.flags |= kMediumAttenuates;
        if (record.kind & kMediumRecordScattering) {
            m.flags |= kMediumScatters;
            if ((record.kind & kMediumRecordKindMask) == 1)
                m.flags |= kMediumSubsurface;
        }
    }
    current = e;
    next = 0;
    return true;
}

bool MediumStack::onSurfaceHit(const Instance* hitInstance, const Material*& material, i32& uvEntry)
{
    return onSurfaceHit(hitInstance, material, uvEntry, math::Vec2f{0.0f, 0.0f}, 0);
}

namespace {

// The hit of an object other than the current medium's, past the cases
// onSurfaceHit answers itself. Out of line: nearly every hit is answered
// there, which then needs none of the registers this part takes.
[[gnu::noinline]] bool otherObjectHit(MediumStack& s, const Instance* hitInstance, const Material* material,
                                      math::Vec2f uv, i32 prim)
{
    if (!hitTakesPrecedence(s, hitInstance, material,
                            [&](u8 added) { s.fill(added, hitInstance, material, uv, prim, false); }))
        return false;
    s.interface = nullptr;
    return true;
}

// The boundary of the current medium.
[[gnu::noinline]] bool currentBoundaryHit(MediumStack& s, const Instance* hitInstance, const Material*& material,
                                          i32& uvEntry)
{
    const MediumEntry& e = s.entries[s.current];
    const MediumEntry& ne = s.entries[s.next];
    const u32 hitFlags = instanceFlags(hitInstance);
    if (!(hitFlags & kInstanceNoVolume)) {
        if (autoBoolean(material)) {
            s.interface = &s.entries[0].interface;
            return true;
        }
        if (beyondLendsMaterial(e, ne))
            material = ne.material;
    } else if (!(hitFlags & kInstanceNoVolume4) && ne.material) {
        if (!(hitFlags & kInstanceBoundary2000)) {
            uvEntry = s.next;
            material = ne.material;
        } else if (hitFlags & kInstanceBoundary1000) {
            material = ne.material;
        }
    } else {
        material = s.defaultMaterial;
    }
    s.interface = (ne.flags & kMediumInterfaceSet) ? &ne.interface : nullptr;
    return true;
}

} // namespace

bool MediumStack::onSurfaceHit(const Instance* hitInstance, const Material*& material, i32& uvEntry,
                               math::Vec2f uv, i32 prim)
{
    uvEntry = -1;
    if (pendingMaterial) {
        material = pendingMaterial;
        pendingMaterial = nullptr;
        interface = nullptr;
        return true;
    }
    const MediumEntry& e = entries[current];
    if (hitInstance == e.instance)
        return currentBoundaryHit(*this, hitInstance, material, uvEntry);
    if (instanceFlags(hitInstance) & kInstanceNoVolume) {
        material = defaultMaterial;
        interface = nullptr;
        return true;
    }
    // The first rule of the precedence, asked here for the common case.
    if (interfaceFromOutside(e, material)) {
        interface = nullptr;
        return true;
    }
    return otherObjectHit(*this, hitInstance, material, uv, prim);
}

void MediumStack::onCrossing(const Instance* hitInstance, const Material* hitMaterial, const Lanes8* crossing,
                             const MediumDescription& d, math::Vec2f uv, i32 prim)
{
    // Entry 0, the outside world, is never left.
    if (current != 0 && hitInstance == entries[current].instance) {
        const u8 oldCurrent = current;
        const u8 oldNext = next;
        entries[oldCurrent].flags &= static_cast<u16>(~kMediumInUse);
        current = next;
        if (current != 0)
            next = bestOther();
        MediumEntry& c = entries[current];
        if (c.flags & kMediumInterfaceSet) {
            pendingMaterial = nullptr;
            return;
        }
        if (autoBoolean(hitMaterial)) {
            // The same hit is shaded again with the medium beyond.
            entries[oldCurrent].flags |= kMediumInUse;
            current = oldCurrent;
            next = oldNext;
            pendingMaterial = c.material;
            return;
        }
        if (crossing) {
            c.flags |= kMediumInterfaceSet;
            c.interface = *crossing;
        }
    } else {
        if (crossing == &entries[current].interface)
            return;
        const u8 added = allocate();
        if (added == kNoMediumEntry)
            return;
        next = current;
        current = added;
        fill(added, hitInstance, hitMaterial, uv, prim, true);
        if (crossing)
            entries[added].interface = *crossing;
        else
            entries[added].flags &= static_cast<u16>(~kMediumInterfaceSet);
    }

    MediumEntry& c = entries[current];
    c.flags &= static_cast<u16>(~kCoefficientFlags);
    if (!d.sigmaT)
        return;
    c.flags |= kMediumAttenuates;
    c.sigmaT = *d.sigmaT;
    if (!d.sigmaS)
        return;
    c.flags |= kMediumScatters;
    if (d.kind == 1)
        c.flags |= kMediumSubsurface;
    c.sigmaS = *d.sigmaS;
    for (int k = 0; k < kLaneCount; ++k)
        c.albedo[k] = c.sigmaT[k] > 1e-24f ? c.sigmaS[k] / c.sigmaT[k] : 0.0f;
    c.anisotropy = d.anisotropy;
}

// ---- shadow stack ----------------------------------------------------------------------

void ShadowMediumStack::reset()
{
    count = 0;
    current = next = 0;
    hitInstance = nullptr;
    material = nullptr;
    interface = nullptr;
    refractionFactor = 1.0f;
    crossings = 0;
    thinInstance = -1;
}

u8 ShadowMediumStack::allocate() { return allocateIn(*this); }

u8 ShadowMediumStack::find(const Instance* instance) const { return findIn(*this, instance); }

u8 ShadowMediumStack::bestOther() const { return bestOtherIn(*this); }

void ShadowMediumStack::fill(u8 e, const Instance* instance, const Material* entryMaterial, bool crossed)
{
    ShadowMediumEntry& m = entries[e];
    m.instance = instance;
    m.material = entryMaterial;
    u16 f = static_cast<u16>((crossed ? (kMediumInUse | kMediumInterfaceSet) : kMediumInUse) |
                             instanceEntryFlags(instance));
    if (instanceFlags(instance) & kInstanceBoundary2000)
        f |= kMediumCreator;
    m.flags = f;
}

void ShadowMediumStack::initFromPath(const MediumStack& path, const Instance* slotInstance,
                                     const Material* slotMaterial, bool lightOnTransmissionSide,
                                     EvaluateContext* ctx, const WavelengthSet& wl)
{
    count = path.count < kMediumEntries ? path.count : kMediumEntries;
    for (u32 i = 0; i < count; ++i) {
        const MediumEntry& from = path.entries[i];
        ShadowMediumEntry& to = entries[i];
        to.flags = from.flags;
        if (from.flags & kMediumInUse) {
            to.instance = from.instance;
            to.material = from.material;
            to.interface = from.interface;
            if (from.flags & kMediumAttenuates)
                to.sigmaT = from.sigmaT;
        } else {
            to.instance = nullptr;
            to.material = nullptr;
        }
    }
    current = path.current;
    next = path.next;
    // The path's interface pointer names one of its own entries (or some
    // other record): point at the copy of that entry here.
    interface = path.interface;
    for (u32 i = 0; i < count; ++i)
        if (path.interface == &path.entries[i].interface)
            interface = &entries[i].interface;
    hitInstance = slotInstance;
    material = slotMaterial;

    if (!slotMaterial || !lightOnTransmissionSide)
        return;
    if (!crossTransmissive(ctx, wl, math::Vec3f{0.0f, 0.0f, 0.0f}, 0.0f, 0, true))
        return;
    ShadowMediumEntry& c = entries[current];
    Lanes8 sigmaT{};
    if (const_cast<Material*>(slotMaterial)->interiorAbsorption(sigmaT, ctx, &wl) && sigmaT[0] >= 0.0f) {
        c.sigmaT = sigmaT;
        c.flags |= kMediumAttenuates;
    }
}

bool ShadowMediumStack::onShadowHit(const Instance* hit, const Material* hitMaterial,
                                    const Material* defaultMaterial)
{
    hitInstance = hit;
    if (count == 0) {
        // Not built: nothing to decide against; the hit's own material applies.
        material = hitMaterial;
        interface = nullptr;
        return true;
    }
    const ShadowMediumEntry& e = entries[current];
    const ShadowMediumEntry& ne = entries[next];
    const u32 hitFlags = instanceFlags(hit);

    if (hit != e.instance) {
        if (hitFlags & kInstanceNoVolume) {
            material = defaultMaterial;
            interface = nullptr;
            return true;
        }
        if (!hitTakesPrecedence(*this, hit, hitMaterial, [&](u8 added) { fill(added, hit, hitMaterial, false); }))
            return false;
        material = hitMaterial;
        interface = nullptr;
        return true;
    }

    // The boundary of the current medium.
    if (e.flags & kMediumBoundsNoVolume4) {
        material = defaultMaterial;
    } else if (e.flags & kMediumBoundsNoVolume8) {
        if (ne.material)
            material = (hitFlags & kInstanceBoundary2000) ? hitMaterial : ne.material;
        else
            material = defaultMaterial;
    } else if (beyondLendsMaterial(e, ne)) {
        material = ne.material;
    } else {
        material = hitMaterial;
    }
    interface = (ne.flags & kMediumInterfaceSet) ? &ne.interface : nullptr;
    return true;
}

bool ShadowMediumStack::thinToggle(const Instance* instance)
{
    const bool thin = (instanceFlags(instance) & kInstanceNoVolume) != 0;
    const i32 index = instance ? static_cast<i32>(instance->index) : -1;
    if (thinInstance != -1) {
        if (thin)
            thinInstance = (index == thinInstance) ? -1 : index;
        return false;
    }
    if (thin) {
        thinInstance = index;
        return false;
    }
    return true;
}

bool ShadowMediumStack::crossTransmissive(EvaluateContext* ctx, const WavelengthSet& wl,
                                          const math::Vec3f& direction, float opacity, u8 lane, bool initialising)
{
    if (count == 0)
        return false; // not built
    if (lane >= kLaneCount)
        lane = 0;
    Material* mat = const_cast<Material*>(material);
    float before = 1.0f; // index on the near side, in the hero lane

    if (current != 0 && hitInstance == entries[current].instance) {
        // Leaving the current medium.
        before = entries[current].interface[lane];
        const Lanes8 nearEta = entries[current].interface;
        entries[current].flags &= static_cast<u16>(~kMediumInUse);
        current = next;
        if (current != 0)
            next = bestOther();
        ShadowMediumEntry& c = entries[current];
        if (c.flags & kMediumInterfaceSet) {
            if (initialising)
                return false;
            if (refracting(mat))
                updateRefractionFactor(direction, before, c.interface[lane]);
            return true;
        }
        c.flags |= kMediumInterfaceSet;
        if (!initialising) {
            Lanes8 record{};
            if (!mat || !mat->interiorIor(record, nearEta, ctx, &wl, lane))
                return false;
            c.interface = record;
        }
    } else {
        // Entering the hit object.
        before = entries[current].interface[lane];
        Lanes8 record{};
        if (!initialising) {
            if (!mat || !mat->interiorIor(record, entries[current].interface, ctx, &wl, lane))
                return true; // no interior: the medium does not change
        }
        const u8 added = allocate();
        if (added == kNoMediumEntry)
            return false;
        next = current;
        current = added;
        fill(added, hitInstance, material, true);
        if (!initialising)
            entries[added].interface = record;
    }

    ShadowMediumEntry& c = entries[current];
    c.flags &= static_cast<u16>(~kMediumAttenuates);
    if (initialising)
        return true;
    Lanes8 sigmaT{};
    if (!mat || !mat->interiorAbsorption(sigmaT, ctx, &wl))
        return false;
    if (sigmaT[0] >= 0.0f) {
        c.sigmaT = sigmaT * opacity;
        c.flags |= kMediumAttenuates;
    }
    if (refracting(mat))
        updateRefractionFactor(direction, before, c.interface[lane]);
    return true;
}

void ShadowMediumStack::updateRefractionFactor(const math::Vec3f& direction, float a, float b)
{
    // Indices that are not positive describe no refraction (and would divide
    // by zero).
    if (!(a > 0.0f) || !(b > 0.0f))
        return;
    if (b <= a) {
        const float r = b / a;
        if (crossings == 0) {
            refractionFactor = -r;
        } else {
            float f = std::fmin(1.0f, 1000.0f * std::fabs(math::dot(direction, crossDirection)));
            if (r > 0.98039216f) {
                const float c = (r - 0.98039216f) * 51.000004f;
                f = (1.0f - c) * f + c;
            }
            if (refractionFactor >= 0.0f)
                f *= refractionFactor;
            refractionFactor = f;
        }
    } else {
        if (crossings == 0)
            refractionFactor = -a / b;
        else if (refractionFactor < 0.0f)
            refractionFactor = 1.0f;
    }
    ++crossings;
    crossDirection = direction;
}

float ShadowMediumStack::refractionFactorFor(const math::Vec3f& direction) const
{
    if (refractionFactor >= 0.0f)
        return refractionFactor;
    const float r = -refractionFactor;
    float f = std::fabs(math::dot(direction, crossDirection));
    if (r > 0.98039216f) {
        const float c = (r - 0.98039216f) * 51.000004f;
        f = (1.0f - c) * f + c;
    }
    return f;
}

} // namespace ox::tovra::orvane::cpu
