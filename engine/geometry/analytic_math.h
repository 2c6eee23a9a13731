#pragma once
// Small numeric helpers of the solver that the analytic surfaces share: real
// roots of quadratics and the local point of a rectangle sample.

#include <ox/types.h>

namespace ox::tovra {

// Real roots of a·t² + b·t + c, the coefficients given constant first as
// (c, b, a). With |a| >= 1e-24 and D = b² - 4ac >= 0: two roots,
// (sqrt(D) - b)/(2a) then (-b - sqrt(D))/(2a), also when D = 0; a negative
// D gives none (a tiny a is not retried as linear). With |a| < 1e-24 and
// |b| >= 1e-24: the one root -c/b; otherwise none. Returns the count of
// roots written.
int solveQuadratic(float roots[2], const float coefficients[3]);
// The same in double precision with the threshold 1e-75.
int solveQuadraticD(double roots[2], const double coefficients[3]);

// The local point (w·u - w/2, h·v - h/2, 0) of a rectangle of size (w, h)
// for the sample (u, v), and (u, v) narrowed to floats as its UV.
void quadLocalPoint(const float size[2], double point[3], float uvOut[2], const double uv[2]);

} // namespace ox::tovra
