#pragma once
// CameraOptics: what a solver's post-process knows of the active camera. It
// keeps the SDK scene and answers exposure queries (effective f-number,
// shutter, ISO) straight from the camera's inputs, builds the straight-blade
// aperture outline, multiplies the lens's ND filters into one transmission
// factor, and holds the lens-effect flags and images. Every query reads the
// scene's current active camera; only the members below are cached.

#include <vector>

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/image/float_image.h"

namespace ox::tovra {

class CameraOptics {
public:
    CameraOptics() = default;

    // Stores the scene, builds the aperture polygon, then updateFilters.
    void setScene(const tovra_sdk::Scene& scene);
    // Re-reads the lens-effect flags and the ND factor.
    void updateFilters();

    tovra_sdk::Node camera() const;
    tovra_sdk::Node lensNode() const;
    tovra_sdk::Node sensorNode() const;
    tovra_sdk::Input apertureInput() const;
    // 0 for "curved", 1 for "straight", 2 for anything else.
    int apertureShape() const;
    tovra_sdk::Input filtersInput() const;
    // The first "gratingFilter" node of the lens's filters, else a null node.
    tovra_sdk::Node gratingFilterNode() const;
    tovra_sdk::Input bloomInput() const;
    float bloomUniform() const;   // clamped to [0, 10]
    float bloomVertical() const;  // clamped to [0, 1]
    // The camera's "resolution", each side rounded to the closest integer.
    math::Vec2u resolution() const;
    math::Vec2f sensorSize() const; // metres
    float focalLength() const;      // metres
    float fStop() const;            // the lens f-number, at least 0.01
    // In exposure mode "shutter" the f-number that reaches EV at the shutter
    // input; otherwise the lens f-number.
    float effectiveFStop() const;
    float shutterInput() const;
    // In mode "aperture" the shutter that reaches EV at the lens f-number;
    // otherwise the shutter input.
    float shutter() const;
    // In mode "both" the ISO that reaches EV at shutter input and lens
    // f-number; otherwise the sensor's "iso".
    float iso() const;
    float ndFactor() const { return ndFactor_; }
    bool diffractionEnabled() const { return diffraction != 0; }
    bool bloomEnabled() const { return bloom != 0; }
    bool dirtEnabled() const { return dirt != 0; }
    bool hasLensEffects() const { return diffraction != 0 || bloom != 0 || dirt != 0; }
    bool bloomEachLevel() const { return bloomAtEachLevel != 0; }

    const std::vector<math::Vec2f>& aperturePolygon() const { return aperturePolygon_; }
    const tovra_sdk::Scene& scene() const { return scene_; }

    // Lens-effect state, filled by the lens effects.
    float gratingRotation = 0; // radians; 0 without a grating filter
    ImageFloat gratingMask;    // grey transmission of the grating filter
    ImageFloat dirtImage;      // sensor dirt transmission
    // Once-flags of diffraction, bloom and dirt: done, and succeeded.
    u8 diffractionDone = 0, diffractionOk = 0;
    u8 bloomDone = 0, bloomOk = 0;
    u8 dirtDone = 0, dirtOk = 0;

private:
    String exposureModeText() const;
    double evInput() const;

    tovra_sdk::Scene scene_{static_cast<tovra_sdk::interfaces::IScene*>(nullptr)};
    std::vector<math::Vec2f> aperturePolygon_;
    float ndFactor_ = 1;
    u8 diffraction = 0;
    u8 bloom = 0;
    u8 dirt = 0;
    u8 bloomAtEachLevel = 0;
};

} // namespace ox::tovra
