#pragma once
// The scratches pattern: one straight groove per cell of a lattice in
// texture space, placed, turned, sized and deepened by a hash of the cell;
// a point keeps the deepest groove of the 7 x 7 cells around it that covers
// it. A pure function of (u, v) and the settings.

#include "patterns/voronoi.h"

namespace ox::nodes {

struct ScratchSettings {
    double scale = 0.5;
    double width = 0.25;
    double depth = 0.5;
    double anisotropy = 0;
    double rotation = 0; // in turns
};

struct ScratchHit {
    bool present = false;
    float depth = 0.f;     // of the accepted groove
    float d = 0.f;         // signed distance from its centre line, in cells
    float sn = 0.f, cs = 1.f; // its direction angle
    double halfWidth = 0;
};

// Whether the settings draw nothing at all (a zero scale, width or depth).
bool scratchesDegenerate(const ScratchSettings& s);

ScratchHit scratchAt(double u, double v, const ScratchSettings& s);

// The tangent-space normal of a hit: tilted towards the groove's centre line
// in proportion to the distance from it, up to the groove's depth at its
// edge. mirrored flips the bitangent component.
void scratchNormal(const ScratchHit& hit, bool mirrored, double& nx, double& ny, double& nz);

} // namespace ox::nodes
