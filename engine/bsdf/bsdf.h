#pragma once
// ox::tovra::Bsdf: the interface of a material's scattering lobe, and the head
// of the per-sample lobe state (LobeContext) that every lobe kind writes into
// the shading record.
//
// Kinds: BsdfMSA (microfacet interface), BssdfRW (random-walk subsurface),
// BsdfOrenNayar. Materials own their lobes as members; the lobes are never
// deleted through this interface, so the destructor is protected and not
// virtual. The slot order below is part of the contract; keep it.

#include <ox/types.h>

#include "engine/spectral/lanes.h"

namespace ox::tovra {

struct ShadingRecord;

// The head every kind's lobe context begins with. The kind's own fields follow
// it (MsaLobeContext, RwLobeContext, ...); the material reserves room for the
// largest (Bsdf::lobeContextSize) inside its part of the record.
struct LobeContext {
    const Lanes8* outerEta = nullptr; // index lanes of the medium on the outer side
    const Lanes8* innerEta = nullptr; // index lanes on the inner side
    ShadingRecord* record = nullptr;  // the record this context belongs to
    const Lanes8* kappaRef = nullptr; // extinction lanes of the inner side, or null
};

class Bsdf {
public:
    // True when the lobe scatters at the surface itself (false for a lobe that
    // only hands the path to an interior walk).
    virtual bool scattersAtSurface() const = 0;
    // True when light can pass to the inner side.
    virtual bool transmits() const = 0;
    // True for a transmitting lobe that has no scalar index of its own.
    virtual bool transmitsWithoutOwnIndex() const = 0;
    // True when the lobe carries a scalar index of its own.
    virtual bool hasOwnIndex() const = 0;
    // Smallest and largest smoothness (1 - roughness) the lobe can show;
    // 0 and 1 when the roughness varies over the surface.
    virtual float minSmoothness() const = 0;
    virtual float maxSmoothness() const = 0;
    // True when the lobe's colour varies over the surface.
    virtual bool colourConnected() const = 0;
    // Size in bytes of the kind's lobe context.
    virtual u32 lobeContextSize() const = 0;
    // Fills the kind's lobe context (out points at room of lobeContextSize()
    // bytes) for one hit and sample, and writes the record's interior medium
    // fields. innerEta may be null (the kind then picks its inner side). The
    // result is the kind's: non-zero on success for the microfacet lobe, the
    // interior anisotropy for the random walk.
    virtual float setupLobe(LobeContext* out, ShadingRecord* record, const Lanes8* outerEta,
                            const Lanes8* innerEta, i32 lane, u8 withMedium) const = 0;
    // Reserved slots; every kind answers 0 / does nothing.
    virtual float spareA() const { return 0.0f; }
    virtual float spareB() const { return 0.0f; }
    virtual void spareC() const {}

protected:
    Bsdf() = default;
    Bsdf(const Bsdf&) = default;
    Bsdf& operator=(const Bsdf&) = default;
    ~Bsdf() = default;
};

} // namespace ox::tovra
