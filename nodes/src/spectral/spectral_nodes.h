#pragma once
// Spectral power for emitters: the spd node's reader of two-column spectral
// text, and the black body of the temperature node (its spectrum and the
// approximate colour its texture outputs show).

#include <ox/path.h>
#include <ox/string.h>

#include "framework/material_records.h"

namespace ox::nodes {

// Spectral files and data texts larger than this are refused unread: real
// measurements are a few kilobytes, and a runaway file must not be loaded
// whole into memory.
inline constexpr u64 kMaxSpdTextBytes = u64(4) << 20;

// Reads "wavelength value" lines into spectrum (pairs as written: no unit
// conversion). A line "wl <unit>" names the unit, which otherwise stays
// "radiance". Lines of other than two blank-separated fields, or whose fields
// do not parse, are skipped. A text whose pairs hold a non-finite number, or
// whose wavelengths do not strictly increase, or that is over the size limit,
// is refused as a whole: spectrum empty, false, and the reason in *problem
// when it is given. True when at least one pair was read.
bool readSpdText(const String& text, SpectrumSamples& spectrum, String& unit, String* problem = nullptr);

// The same for the content of a file. A path that does not name an existing
// file gives false without a problem; a file that cannot be read, is over the
// size limit or is refused by the text reader gives false and a problem.
bool readSpdFile(const Path& path, SpectrumSamples& spectrum, String& unit, String* problem = nullptr);

// The approximate black-body colour of a temperature in kelvin, in 1/255
// steps: pure white at 6500 K, warmer below, bluer above; alpha 1.
Rgba kelvinToRgb(u16 kelvin);

// A fitted channel as a byte: 255 from 254.4 up, 0 for anything not above 0
// (the fits' logarithms give minus infinity or NaN there), else ceil(x + 0.5).
int fitToByte(double x);

// Replaces spectrum by the black body at kelvin, clamped to [1, 20000] (NaN
// counts as 1): 401 pairs, one per whole nanometre from 380 to 780, of
// Planck's spectral radiance without its factor 2, in W / (m^2 sr m).
void blackBodySpectrum(double kelvin, SpectrumSamples& spectrum);

} // namespace ox::nodes
