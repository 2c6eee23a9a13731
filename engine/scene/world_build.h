#pragma once
// Helpers of the world build (EngineScene::buildWorld, world_build.cpp): the
// identification-colour generators, the padding of degenerate boxes and a few
// double-precision matrix and vector operations shared with the frame drawing.

#include <ox/math.h>
#include <ox/pcg_rng.h>
#include <ox/types.h>

namespace ox::tovra {

class Material;

// PCG32 (XSH-RR output) with a fixed start, so that two builds of the same
// scene hand out the same colours.
class ColourGenerator {
public:
    constexpr ColourGenerator(u64 state, u64 increment) : state_(state), increment_(increment) {}

    u32 next() { return pcg32Step(state_, increment_); }

    // The next colour: three outputs o0, o1, o2 give (o2, o1, o0) as
    // channels in [0.15, 0.9], with the given alpha.
    math::Vec4f colour(float alpha);

    u64 state() const { return state_; }

private:
    u64 state_;
    u64 increment_;
};

inline constexpr u64 kInstanceColourSeed = 1051662753500445600ull;
inline constexpr u64 kInstanceColourIncrement = 1646965269ull;
inline constexpr u64 kMaterialColourSeed = 18398104252544904192ull;
inline constexpr u64 kMaterialColourIncrement = 1974529869ull;

// One colour channel from a generator output: 0.15 + output · s, s the
// largest float below 0.75 · 2^-32.
float colourChannel(u32 output);

// True when an identification colour still waits for its random colour:
// red, green and blue exactly 0 (NaN counts as 0) and alpha above 0.
bool needsIdColour(const math::Vec4f& c);

// Widens a degenerate box: an axis thinner than 1e-16 grows on both sides by
// a step that doubles until the box has thickness on every axis (large
// coordinates absorb small steps).
void padBounds(math::AabbT<float>& box);

// True for emitters of distant lights (the directional emitter kind).
bool isDistantEmitter(const Material* material);

// ---- double-precision helpers -------------------------------------------------
math::MatT<4, double> multiplyMatrix(const math::MatT<4, double>& a, const math::MatT<4, double>& b); // a · b
math::MatT<4, double> transposeMatrix(const math::MatT<4, double>& m);
math::Vec3d cross(const math::Vec3d& a, const math::Vec3d& b);
math::Vec3d normalize(const math::Vec3d& v); // no guard against zero length
bool nearlyEqual3(const math::Vec3d& a, const math::Vec3d& b); // every component within 1e-12

} // namespace ox::tovra
