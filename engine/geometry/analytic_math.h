#pragma once
// Small numeric helpers of the solver that the analytic surfaces share: real
// roots of quadratics and the local point of a rectangle sample.

#include <ox/types.h>

namespace ox::tovra {

struct SurfaceSample;

// Real roots of a·t² + b·t + c (coefficients passed constant first). With
// |a| >= 1e-24 and D = b² - 4ac >= 0: two roots, (sqrt(D) - b)/(2a) and
// (-b - sqrt(D))/(2a), also when D = 0; with |a| < 1e-24 and |b| >= 1e-24:
// one root -c/b; otherwise none. Returns the count.
int solveQuadratic(float c, float b, float a, float roots[2]);
// The same in double precision with the threshold 1e-75.
int solveQuadraticDouble(double c, double b, double a, double roots[2]);

// The local point (w·u1 - w/2, h·u2 - h/2, 0) of a rectangle of width w and
// height h into the sample's position, and (u1, u2) as its (u, v).
void quadLocalPoint(float width, float height, SurfaceSample& sample, double u1, double u2);

} // namespace ox::tovra
