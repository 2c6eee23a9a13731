#pragma once
// Built-in spectra the node library offers as presets: tabulated complex
// indices of refraction of named materials and spectral power distributions
// of named lamps. The tables are constants of the module, built in memory on
// the first lookup of their kind and kept until the module unloads.

#include <ox/ds/vector.h>
#include <ox/export.h>
#include <ox/math.h>
#include <ox/string.h>

namespace ox::tovra {

// A copy of the refractive-index table n(wavelength) of the named material:
// {wavelength in nm, n} samples in increasing wavelength, capacity equal to
// the count. The name must match exactly (byte for byte, case-sensitive); any
// other text, the empty text among them, gives the empty vector. The caller
// owns the result; the built-in tables themselves never change.
OX_API ds::Vector<math::VecT<2, double>> namedIorN(String name);

// The same for the extinction coefficient k; materials without a k table
// (clear glasses, plastics and crystals given by a dispersion formula alone)
// give the empty vector.
OX_API ds::Vector<math::VecT<2, double>> namedIorK(String name);

// A copy of the named lamp's spectrum: 101 {wavelength in nm, value} samples
// from 380 to 780 nm in 4 nm steps, in absolute radiance units. The name is
// matched ignoring the case of ASCII letters, nothing else; an unknown name
// gives the empty vector.
OX_API ds::Vector<math::VecT<2, double>> namedLampSpectrum(String name);

// The unit of the lamp spectra: "radiance", for every name (known or not).
OX_API String namedLampUnit(String name);

} // namespace ox::tovra
