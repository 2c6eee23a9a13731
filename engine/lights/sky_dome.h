#pragma once
// HosekSky: the environment of a `skyDome` node, a physically based clear
// sky computed with the Hosek-Wilkie model at the path's eight wavelengths.
// The sun's direction, size and strength come from the environment's sun
// record; the node gives the turbidity, the ground albedo and how the lower
// hemisphere looks.

#include <ox/math.h>
#include <ox/string.h>

#include <tovra_sdk/handles.h>

#include "engine/lights/environment.h"
#include "engine/spectral/spectrum_table.h"

namespace ox::tovra {

// What the sky shows below the horizon band (z < 0.025).
enum LowerDome : i32 {
    kLowerDomeBlack = 0,   // nothing below the horizon
    kLowerDomeGround = 1,  // the horizon, darkened and greyed towards a ground
    kLowerDomeExtend = 2,  // the horizon colour carried down, fading out
    kLowerDomeReflect = 3, // the sky mirrored in the horizon plane
};

class HosekSky : public Environment {
public:
    HosekSky();
    ~HosekSky() override;

    // Reads "turbidity" (clamped to [1, 10]), "groundAlbedo" and "lowerDome"
    // of a `skyDome` node; another node (or none) gives turbidity 3 and a
    // 0.2 grey ground with the lower dome black. Always true.
    bool parseNode(const tovra_sdk::Node& node);

    bool isAnalytic() const override;
    // Cooks the 256 model states from the sun record: state i uses sample i
    // of the ground albedo.
    void prepare(EngineScene& scene) override;
    // Sky radiance times the sun record's sky scale, with the lower-dome
    // treatment; always -1 (no importance cell).
    i32 radiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& direction,
                 const math::Vec2f& filmPosition, EnvironmentRole role) const override;
    // Solar radiance towards `direction` times `scale`, faded as the sun
    // sinks below the horizon; zero below the horizon with the black lower
    // dome.
    void sunRadiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& direction,
                     float scale) const override;

    // Cooks the states without a scene (what `prepare` does).
    void prepareStates();

    SpectrumTable groundAlbedo; // 256 samples over 380-725 nm, each in [0, 1]
    float turbidity = 3.0f;
    i32 lowerDome = kLowerDomeBlack;

private:
    // `radiance` for a direction in the horizon band or below it (z <
    // 0.025), where the lower dome's treatment applies.
    i32 bandRadiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& direction) const;
};

// The world axis a camera's image up lies along when a physical sky, whose
// zenith is world +z, would lie on its side in its picture: "+x", "-x", "+y",
// "-y" or "-z" when the image up (-y of the camera's world matrix, whose
// rows are its axes) is more than 60 degrees from +z; empty otherwise, and
// for a matrix that gives no direction. A camera that looks steeply down
// world -z (more than about 53 degrees below the horizon) is judged so too,
// and fromAbove, when given, says it: the commonest camera of a scene built
// +y up, level and looking along -z, has the very matrix of a top view of a
// scene built +z up, so only its scene can tell the two apart.
String sidewaysSkyAxis(const math::MatT<4, double>& cameraWorld, bool* fromAbove = nullptr);

} // namespace ox::tovra
