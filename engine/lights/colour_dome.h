#pragma once
// ColorDome: the environment of a `colorDome` node, a dome whose colour
// blends from the horizon colour to the zenith colour with the elevation,
// scaled to a luminance in cd/m², with a Hosek-Wilkie sun disc. Parsed from
// an empty node (or any other node type) it is the black environment of a
// scene without one.

#include <tovra_sdk/handles.h>

#include "engine/lights/environment.h"

namespace ox::tovra {

class ColorDome : public Environment {
public:
    ColorDome();
    ~ColorDome() override;

    // Reads the node's "luminance", "multiplier", "horizon", "zenith",
    // "altitude" and "hemispherical"; a node that is not a `colorDome`
    // (possibly empty) gives a black dome.
    void parseNode(const tovra_sdk::Node& node);

    bool isAnalytic() const override;
    // Cooks the 256 states for turbidity 3 and a 0.2 grey ground.
    void prepare(EngineScene& scene) override;
    // The blended dome colour; always -1 (no importance cell).
    i32 radiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& direction,
                 const math::Vec2f& filmPosition, EnvironmentRole role) const override;
    // The model's solar radiance towards `direction` times `scale`; zero
    // below the horizon.
    void sunRadiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& direction,
                     float scale) const override;

    // Cooks the states without a scene (what `prepare` does).
    void prepareStates();

    float luminanceScale = 0.0f;
    float blendPoint = 0.0f;
    float blendExponent = 1.0f;
    float whiteLuminance = 0.0f;
    math::Vec3f horizonColour{0.0f, 0.0f, 0.0f};
    math::Vec3f zenithColour{0.0f, 0.0f, 0.0f};
    math::Vec3f horizonRadiance{0.0f, 0.0f, 0.0f};
    math::Vec3f zenithRadiance{0.0f, 0.0f, 0.0f};
    bool hemispherical = false;
    // Both radiances zero (to the components' tolerance): set with them.
    bool black = true;

private:
    // `radiance` of a dome that is not black, for a direction it lights.
    i32 blendRadiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& direction) const;
};

} // namespace ox::tovra
