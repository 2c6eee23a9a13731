#pragma once
// The constant samples behind the built-in spectra (generated sources
// ior_tables.cpp and lamp_tables.cpp; their generators sit in ior/ and lamps/).

#include <ox/types.h>

namespace ox::tovra::builtin {

// One tabulated spectrum: count wavelengths (nm, increasing) and values.
struct IorTable {
    const char* name;
    const double* wavelengths;
    const double* values;
    u32 count;
};

inline constexpr u32 kIorNTableCount = 37;
inline constexpr u32 kIorKTableCount = 25;
extern const IorTable kIorNTables[kIorNTableCount];
extern const IorTable kIorKTables[kIorKTableCount];

// Every lamp shares one grid: kLampFirstWavelength + kLampStep * i nm.
inline constexpr u32 kLampTableCount = 70;
inline constexpr u32 kLampSampleCount = 101;
inline constexpr double kLampFirstWavelength = 380.0;
inline constexpr double kLampStep = 4.0;

struct LampTable {
    const char* name;
    const double* values; // kLampSampleCount values
};

extern const LampTable kLampTables[kLampTableCount];

} // namespace ox::tovra::builtin
