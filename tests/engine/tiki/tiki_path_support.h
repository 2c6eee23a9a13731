#pragma once
// Pieces the Tiki path-step tests share: a random source that plays back a
// script of numbers (and counts what was drawn), a scene of one plane z = h
// facing up, and a camera that shoots every ray straight down from a point.

#include <memory>

#include <gtest/gtest.h>

#include "engine/geometry/render_instance.h"
#include "engine/materials/material.h"
#include "engine/sampling/random_manager.h"
#include "engine/tiki/tiki_camera_path.h"
#include "engine/tiki/tiki_segment.h"
#include "scripted_random_support.h"

namespace tiki_test {

using ox::u32;
using ox::math::Vec2d;
using ox::math::Vec2f;
using ox::math::Vec3d;
using ox::math::Vec3f;
namespace tv = ox::tovra;

// Every draw takes the next scripted number; past the script, `fallback`.
using random_test::ScriptedRandom;

// One infinite plane z = height with normal +z, of one material. Every ray
// that does not meet it leaves the scene; environment slot `skySlot`
// (when set) gives `sky` lanes.
class PlaneScene final : public tv::TikiScene {
public:
    bool intersect(tv::TikiSceneHit& out, const tv::TikiRay& ray, double tnear, double tfar, bool) const override
    {
        ++queries;
        if (std::fabs(ray.direction.z) < 1e-12)
            return false;
        const double t = (height - ray.origin.z) / ray.direction.z;
        if (!(t > tnear && t < tfar))
            return false;
        out = tv::TikiSceneHit{};
        out.distance = t;
        out.instance = instance;
        out.material = material;
        out.primitive = 0;
        out.normal = Vec3f(0.0f, 0.0f, 1.0f);
        out.shadingNormal = out.normal;
        out.instanceFlags = instance->flags;
        return true;
    }
    bool environment(tv::Lanes8& out, u32 slot, const tv::WavelengthSet&, const Vec3d&, const Vec2f&) const override
    {
        if (!hasSky || slot != skySlot)
            return false;
        out = sky;
        return true;
    }

    double height = 0.0;
    const tv::Material* material = nullptr;
    tv::Instance ownInstance;
    tv::Instance* instance = &ownInstance;
    bool hasSky = false;
    u32 skySlot = 1; // the slot of rays after a diffuse choice
    tv::Lanes8 sky{};
    mutable u32 queries = 0;
};

// Rays from `origin` straight down, weight `weight` on every lane, density `pdf`.
class DownCamera final : public tv::TikiCameraAccess {
public:
    double sampleRay(Vec3d& o, Vec3d& d, float weights[8], const float*, Vec2f, Vec2d, u32) const override
    {
        o = origin;
        d = Vec3d(0.0, 0.0, -1.0);
        for (int k = 0; k < 8; ++k)
            weights[k] = weight;
        return pdf;
    }

    Vec3d origin{0.0, 0.0, 1.0};
    float weight = 1.0f;
    double pdf = 1.0;
};

// Instance flags of an ordinary visible object: the render flags of a node
// (0x7C) plus `visible`.
inline constexpr u32 kVisibleObject = 0x7C | 0x100;

} // namespace tiki_test
