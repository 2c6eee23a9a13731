#pragma once
// MediumRecord: what a material tells a path about the medium behind its
// surface when the path enters it (Material::fillMediumRecord). The solver
// pushes the record's coefficients on the path's medium stack.
//
// Coefficients are per scene unit, on the path's eight wavelengths. `kind`
// holds the medium kind in its low bits plus the validity bits: the
// extinction lanes are only meaningful with kMediumRecordExtinction, the
// scattering and albedo lanes only with kMediumRecordScattering.

#include <ox/types.h>

#include "engine/spectral/lanes.h"

namespace ox::tovra {

// Medium kind of a participating medium (the low bits of MediumRecord::kind).
inline constexpr u16 kMediumRecordVolume = 3;
// The extinction lanes are valid.
inline constexpr u16 kMediumRecordExtinction = 0x80;
// The scattering and albedo lanes are valid.
inline constexpr u16 kMediumRecordScattering = 0x100;
// The low bits of `kind` that name the medium kind.
inline constexpr u16 kMediumRecordKindMask = 0x7f;

struct alignas(32) MediumRecord {
    Lanes8 index = Lanes8::splat(1.0f); // index of refraction inside
    Lanes8 extinction{};                 // sigma_t
    Lanes8 scattering{};                 // sigma_s
    Lanes8 albedo{};                     // sigma_s / sigma_t (0 where sigma_t is negligible)
    float anisotropy = 0.0f;             // Henyey-Greenstein g
    u16 kind = 0;
};

} // namespace ox::tovra
