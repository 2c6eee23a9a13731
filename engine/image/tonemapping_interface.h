#pragma once
// The tonemapping interface: an operator maps one sensor colour to one
// display colour, both CIE XYZ. The sensor owns one object of every kind
// (TonemappingSet, tonemapping.h) and the post-process calls the active one
// for every pixel, from many threads at once.

#include "engine/spectral/colour.h"

namespace ox::tovra {

class Tonemapping {
public:
    // Virtual operations in slot order: destructor, apply.
    virtual ~Tonemapping() = default;

    // Writes the mapped XYZ colour into `out` and returns it. Reads only the
    // operator's configuration; `out` may be `in`. `in` is not const because
    // one operator (Aces2) leaves the exposure-scaled colour in it.
    virtual Triple& apply(Triple& out, Triple& in) const = 0;

protected:
    Tonemapping() = default;
    Tonemapping(const Tonemapping&) = default;
    Tonemapping& operator=(const Tonemapping&) = default;
};

} // namespace ox::tovra
