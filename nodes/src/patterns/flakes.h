#pragma once
// The flakes pattern: in each cell of a lattice a disc-shaped flake of
// random radius may cover the point; of the covering flakes the one with the
// smallest priority number wins, and its random tilt is the result. Pure
// functions of the point in lattice units and the settings; the cells are
// hashed as the Voronoi cells are, so any float coordinate is valid.

#include "patterns/voronoi.h"

namespace ox::nodes {

struct FlakeHit {
    bool covered = false;
    // Tangent-space tilt of the chosen flake: (D n.x, D n.y, D n.z + 1 - D)
    // for its unit random direction n and the deviation D.
    float tx = 0.f, ty = 0.f, tz = 1.f;
};

// p in lattice units (the frequency already applied); density and
// variation set the radius: r^2 = (1 - u variation) density^2.
FlakeHit flakes3D(float x, float y, float z, float density, float variation, float deviation);
FlakeHit flakes2D(float x, float y, float density, float variation, float deviation);

// The lattice frequency of a flake size and density: 5000 / max(size, 1e-4)
// times the density (a NaN size counts as the smallest).
double flakesFrequency(double size, double density);

} // namespace ox::nodes
